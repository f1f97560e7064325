#include <gtest/gtest.h>

#include <cmath>

#include "transcription/speech_packing.h"

namespace purrnote {
namespace {

constexpr std::size_t second = 16000;

// A stretch whose sample i carries its own index, so a window shows where each sample came from.
std::vector<float> numbered(std::size_t count, std::size_t first) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(first + i);
  return samples;
}

struct Stretch {
  double offset;
  std::size_t samples;
  std::vector<SpeechRegion> regions;
};

struct Piece {
  std::size_t packStart, length;
  double sourceStart;
};

TEST(SpeechPacker, CollectsSpeechIntoWindows) {
  struct Case {
    const char* name;
    std::size_t window;
    std::vector<Stretch> stretches;
    // Each window given out, by its pieces; the last one comes from the final flush.
    std::vector<std::vector<Piece>> windows;
    double speech;
  };
  const std::size_t gap = packGapSamples;
  const Case cases[] = {
      {"two regions of one stretch, a short silence between them", 10 * second,
       {{0, 4 * second, {{second / 2, second}, {2 * second, 3 * second}}}},
       {{{0, second / 2, 0.5}, {second / 2 + gap, second, 2.0}}},
       1.5},
      {"speech cut only by a chunk boundary stays one piece", 10 * second,
       {{0, 2 * second, {{second, 2 * second}}}, {2, 2 * second, {{0, second / 2}}}},
       {{{0, second + second / 2, 1.0}}},
       1.5},
      {"a region that does not fit starts the next window", 4 * second,
       {{0, 3 * second, {{0, 2 * second}}}, {3, 3 * second, {{0, 2 * second}}}},
       {{{0, 2 * second, 0.0}}, {{0, 2 * second, 3.0}}},
       4.0},
      {"a window with less than a second of room goes out at once", 4 * second,
       {{10, 4 * second, {{0, 3 * second + second / 2}}}},
       {{{0, 3 * second + second / 2, 10.0}}},
       3.5},
      {"speech longer than a window is cut at the window's end", 2 * second,
       {{5, 5 * second, {{0, 5 * second}}}},
       {{{0, 2 * second, 5.0}}, {{0, 2 * second, 7.0}}, {{0, second, 9.0}}},
       5.0},
      {"regions beyond the stretch are clipped, empty ones dropped", 10 * second,
       {{1, 2 * second, {{second, 3 * second}, {5, 5}, {3 * second, 4 * second}}}},
       {{{0, second, 2.0}}},
       1.0},
      {"no speech, no window", 10 * second, {{0, 28 * second, {}}, {28, 28 * second, {}}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpeechPacker packer(c.window);
    std::vector<SpeechPack> packs;
    for (const Stretch& stretch : c.stretches) {
      const std::vector<float> samples =
          numbered(stretch.samples, static_cast<std::size_t>(stretch.offset * second));
      for (SpeechPack& pack : packer.add(samples, stretch.offset, stretch.regions)) packs.push_back(std::move(pack));
    }
    for (SpeechPack& pack : packer.flush()) packs.push_back(std::move(pack));
    EXPECT_FALSE(packer.pending());
    EXPECT_DOUBLE_EQ(packer.speechSeconds(), c.speech);
    ASSERT_EQ(packs.size(), c.windows.size());
    for (std::size_t w = 0; w < packs.size(); ++w) {
      const SpeechPack& pack = packs[w];
      ASSERT_EQ(pack.pieces.size(), c.windows[w].size()) << "window " << w;
      EXPECT_LE(pack.samples.size(), c.window);
      for (std::size_t p = 0; p < pack.pieces.size(); ++p) {
        const PackPiece& piece = pack.pieces[p];
        const Piece& expected = c.windows[w][p];
        EXPECT_EQ(piece.packStart, expected.packStart) << "window " << w << " piece " << p;
        EXPECT_EQ(piece.length, expected.length) << "window " << w << " piece " << p;
        EXPECT_DOUBLE_EQ(piece.sourceStart, expected.sourceStart) << "window " << w << " piece " << p;
        // The samples really are the source's: each carries its source index.
        const auto source = static_cast<std::size_t>(std::llround(piece.sourceStart * second));
        EXPECT_EQ(pack.samples[piece.packStart], static_cast<float>(source));
        EXPECT_EQ(pack.samples[piece.packStart + piece.length - 1], static_cast<float>(source + piece.length - 1));
      }
      EXPECT_EQ(pack.samples.size(), pack.pieces.back().packStart + pack.pieces.back().length);
    }
  }
}

TEST(SpeechPacker, SettlesAudioAsItsSpeechLeaves) {
  SpeechPacker packer(10 * second);
  const std::vector<float> stretch(28 * second, 0.5f);
  EXPECT_TRUE(packer.add(stretch, 0, {}).empty());
  EXPECT_FALSE(packer.pending());
  EXPECT_DOUBLE_EQ(packer.settled(), 28);

  EXPECT_TRUE(packer.add(stretch, 28, {{3 * second, 5 * second}}).empty());
  ASSERT_TRUE(packer.pending());
  EXPECT_DOUBLE_EQ(packer.oldestPending(), 31);
  EXPECT_DOUBLE_EQ(packer.settled(), 31);

  // The next window begins with speech of the third stretch: all before it is settled.
  EXPECT_EQ(packer.add(stretch, 56, {{second, 9 * second}}).size(), 1u);
  EXPECT_DOUBLE_EQ(packer.settled(), 57);
  EXPECT_EQ(packer.flush().size(), 1u);
  EXPECT_DOUBLE_EQ(packer.settled(), 84);
  EXPECT_TRUE(packer.flush().empty());
}

TEST(SpeechPacker, WindowTimesMapBackToTheSource) {
  // Window: [0, 1 s) from 10 s, gap, [1.1 s, 3.1 s) from 40 s.
  const std::vector<PackPiece> pieces = {{0, second, 10.0}, {second + packGapSamples, 2 * second, 40.0}};
  struct Case {
    double at;
    bool isEnd;
    double source;
  };
  const Case cases[] = {
      {0.0, false, 10.0},  {0.25, false, 10.25}, {0.25, true, 10.25}, {1.0, true, 11.0},
      {1.0, false, 40.0},  {1.05, false, 40.0},  {1.05, true, 11.0},  {1.1, false, 40.0},
      {2.6, true, 41.5},   {3.1, true, 42.0},    {3.5, true, 42.0},   {3.5, false, 42.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(sourceTime(pieces, c.at, c.isEnd), c.source, 1e-9) << c.at << (c.isEnd ? " end" : " start");

  std::vector<Segment> segments = {{0.2, 0.9, "один", "microphone"},
                                   {0.5, 2.0, "через шов", "microphone"},
                                   {1.01, 1.09, "в тишине", "microphone"},
                                   {1.2, 3.1, "два", "microphone"}};
  mapToSource(pieces, segments);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_NEAR(segments[0].start, 10.2, 1e-9);
  EXPECT_NEAR(segments[0].end, 10.9, 1e-9);
  EXPECT_NEAR(segments[1].start, 10.5, 1e-9);
  EXPECT_NEAR(segments[1].end, 40.9, 1e-9);
  EXPECT_EQ(segments[2].text, "два");
  EXPECT_NEAR(segments[2].start, 40.1, 1e-9);
  EXPECT_NEAR(segments[2].end, 42.0, 1e-9);
}

}  // namespace
}  // namespace purrnote
