#include <gtest/gtest.h>

#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "foundation/text.h"

namespace purrnote {
namespace {

TEST(MicrophoneLabel, NamesTheConfiguredEndpoint) {
  const std::vector<Device> connected = {{L"", L"Системный микрофон"},
                                         {L"{0.0.1.00000000}.{a}", L"Гарнитура"},
                                         {L"{0.0.1.00000000}.{b}", L"Веб-камера"}};
  const struct {
    const wchar_t* id;
    std::vector<Device> devices;
    const wchar_t* label;
  } cases[] = {
      {L"", connected, L"Системный микрофон"},
      {L"{0.0.1.00000000}.{b}", connected, L"Веб-камера"},
      // Not plugged in at start: the identifier is kept, the label says only that one was chosen.
      {L"{0.0.1.00000000}.{c}", connected, L"Выбранный микрофон"},
      {L"{0.0.1.00000000}.{a}", {}, L"Выбранный микрофон"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(utf8(row.id));
    EXPECT_EQ(microphoneLabelFor(row.id, row.devices), row.label);
  }
}

TEST(MicrophoneLabel, TheSystemDefaultComesFirst) {
  const std::vector<Device> choices = microphoneChoices({{L"{0.0.1.00000000}.{a}", L"Гарнитура"}});
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].id, L"");
  EXPECT_EQ(choices[0].name, L"Системный микрофон");
  EXPECT_EQ(choices[1].name, L"Гарнитура");
}

TEST(MicrophoneLabel, TheCaptureEngineGetsTheConfiguredEndpoint) {
  App app;
  AppSeam(app).settings().microphone = L"{0.0.1.00000000}.{missing}";
  AppSeam(app).useConfiguredMicrophone();
  EXPECT_EQ(AppSeam(app).recorder().capture().wantedMicrophone(), L"{0.0.1.00000000}.{missing}");
  EXPECT_EQ(AppSeam(app).window().state().microphoneLabel, L"Выбранный микрофон");
}

}  // namespace
}  // namespace purrnote
