// The feed's rules on their own: paths, times, versions, the configuration and the manifest.
#include <gtest/gtest.h>

#include "storage/build.h"
#include "tests/support/failures.h"
#include "tests/update/feed_fixtures.h"
#include "tests/support/update_signing.h"
#include "update/base64.h"
#include "update/feed.h"
#include "update/strict_json.h"

namespace purrnote {
namespace {

using testing::configurationJson;
using testing::failureOf;
using testing::isoTime;
using testing::payloadJson;
using testing::targetJson;

// Runs the feed's checks on tables of accepted and refused input, with no folder or server
// involved. Where a failure is thrown, its text is compared with the message constants, which
// tells a manifest refused for its signature from one refused for its contents; an empty text
// means success. The configuration and manifest cases mostly spoil one value of a valid fixture.
// Altered payloads are signed after the change, unless the signature is what the case tests.
constexpr char invalidData[] = "Манифест Purrnote просрочен или содержит неверные данные.";
constexpr char invalidConfiguration[] = "Неверная конфигурация канала Purrnote.";
constexpr char badSignature[] = "Подпись манифеста Purrnote не подтверждена.";
constexpr char origin[] = "https://updates.purrnote.test";

// A path starts with a slash and has at least one segment; empty and dot segments, queries, braces
// and non-ASCII letters are refused. Because of the braces, a package template passes only once
// its placeholders are filled in.
TEST(FeedRules, SafePaths) {
  const std::pair<const char*, bool> cases[] = {
      {"/v1/channels/windows-preview/manifest.json", true},
      {"/a", true},
      {"/", false},
      {"", false},
      {"v1/manifest.json", false},
      {"/v1//manifest.json", false},
      {"/v1/../manifest.json", false},
      {"/v1/./manifest.json", false},
      {"/v1/manifest.json?x=1", false},
      {"/v1/{sha256}", false},
      {"/v1/маникюр", false},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(feed::safePath(path), safe) << path;
  std::string longest(1024, 'a');
  // The slash replaces the first letter, so the text stays at 1024 bytes, the longest accepted;
  // one more letter makes 1025.
  longest[0] = '/';
  EXPECT_TRUE(feed::safePath(longest));
  EXPECT_FALSE(feed::safePath(longest + 'a'));
}

// The form is strict: T in the middle, Z at the end, no numeric offset, and one to nine fraction
// digits once a dot is written. February 29 passes in 2000, which is divisible by 400, and fails
// in 1900. Second 60 is refused even where a leap second could fall.
TEST(FeedRules, UtcTimes) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1970-01-01T00:00:00Z", 0.0},
      {"2024-02-29T00:00:00Z", 1709164800.0},
      {"2000-02-29T12:30:15.5Z", 951827415.5},
      {"2024-12-31T23:59:59.123456789Z", 1735689599.123456789},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"1900-02-29T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T00:60:00Z", std::nullopt},
      {"2024-12-31T23:59:60Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-01-00T00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00", std::nullopt},
      {"2024-01-01 00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00.Z", std::nullopt},
      {"2024-01-01T00:00:00.1234567890Z", std::nullopt},
      {"2024-01-01T00:00:00+00:00", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text);
    const std::optional<double> parsed = feed::utc(text);
    ASSERT_EQ(parsed.has_value(), seconds.has_value());
    if (seconds) {
      EXPECT_DOUBLE_EQ(*parsed, *seconds);
    }
  }
}

TEST(FeedRules, VersionsAndWhatIsOffered) {
  EXPECT_EQ(feed::versionParts("0.7.0-preview.44", true), (feed::VersionParts{0, 7, 0, 44}));
  // A release gets the largest signed 32-bit number as its preview part. Compared part by part,
  // 0.7.0 thus ranks above 0.7.0-preview.44, as 2147483647 is greater than 44.
  EXPECT_EQ(feed::versionParts("0.7.0", true), (feed::VersionParts{0, 7, 0, 2147483647}));
  EXPECT_EQ(feed::versionParts("10.0.19045", false), (feed::VersionParts{10, 0, 19045, 2147483647}));
  // The flag says whether a preview suffix is allowed, so 0.7.0-preview.1 fails because of false.
  // The others are malformed: two or four parts, ten digits, another suffix, a leading v.
  for (const char* bad :
       {"0.7.0-preview.1", "0.7", "0.7.0.1", "1234567890.0.0", "0.7.0-beta.1", "v0.7.0", ""})
    EXPECT_EQ(feed::versionParts(bad, false), std::nullopt) << bad;
  EXPECT_EQ(feed::versionParts("1.2.3-preview.4", true), (feed::VersionParts{1, 2, 3, 4}));

  // A target is offered when its version is newer than the running one, its build is above
  // buildNumber and its minimum system is not above the given Windows version. Each refused row
  // breaks just one of the three: 0.8.0-preview.1 is newer, but fails with a build equal to
  // buildNumber.
  struct Case {
    const char* version;
    std::uint32_t build;
    const char* minOS;
    bool offered;
  };
  const std::array<std::uint32_t, 3> windows{10, 0, 19045};
  const Case cases[] = {
      {"0.7.0-preview.45", buildNumber + 1, "10.0.0", true},
      {"0.7.0-preview.44", buildNumber + 1, "10.0.0", false},
      {"0.7.0-preview.43", buildNumber + 1, "10.0.0", false},
      {"0.7.0", buildNumber + 1, "10.0.0", true},
      {"0.8.0-preview.1", buildNumber, "10.0.0", false},
      {"0.8.0-preview.1", buildNumber + 1, "10.0.19045", true},
      {"0.8.0-preview.1", buildNumber + 1, "10.0.99999", false},
      {"0.8.0-preview.1", buildNumber + 1, "11.0.0", false},
      {"0.6.99", buildNumber + 1, "6.1.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.minOS);
    UpdateTarget target{c.version, c.minOS, std::string(64, '0'), c.build, 100};
    EXPECT_EQ(feed::offered(target, windows), c.offered);
  }
}

// Whole numbers pass up to 2^64 - 1, which is 18446744073709551615; one more fails. A fraction or
// exponent is refused even when the value is whole, as with 1.0 and 1e3. Repeated keys are refused
// in nested objects too, where a lenient parser would quietly keep one of the values.
TEST(FeedRules, StrictJson) {
  EXPECT_TRUE(strictJson(R"({"a":[1,{"b":"c"}],"d":18446744073709551615})"));
  const char* refused[] = {R"({"a":1,"a":1})",
                           R"({"a":{"b":1,"b":2}})",
                           R"({"a":1.0})",
                           R"({"a":1e3})",
                           R"({"a":18446744073709551616})",
                           R"({"a":1)",
                           ""};
  for (const char* text : refused) EXPECT_EQ(strictJson(text), std::nullopt) << text;
  // The same key in two objects is no repetition.
  EXPECT_TRUE(strictJson(R"([{"a":1},{"a":2}])"));
  // Sixteen nested arrays are the limit. Both texts have matching brackets, so the second, with
  // seventeen, can fail on depth alone.
  std::string deep(16, '[');
  EXPECT_TRUE(strictJson(deep + std::string(16, ']')));
  EXPECT_FALSE(strictJson(deep + "[" + std::string(17, ']')));
}

TEST(FeedRules, Configuration) {
  EXPECT_EQ(failureOf([] { feed::configuration(""); }),
            "Канал обновлений для этой сборки ещё не настроен. Выберите «Из файла…».");
  const feed::Config config = feed::configuration(configurationJson().dump());
  EXPECT_EQ(config.origin, origin);
  EXPECT_EQ(config.manifestPublicKey, *strictBase64(testing::publicKeyText(testing::manifestSeed())));
  EXPECT_EQ(feed::packagePath(config, UpdateTarget{"0.8.0", "10.0.0", std::string(64, 'b'), 70, 1}),
            "/v1/packages/" + std::string(64, 'b') + "/Purrnote-0.8.0-windows-x64.purrnoteupdate");

  // Each entry replaces one value of a valid configuration. An origin needs https and a lower-case
  // host, with no trailing slash, port 0 or six-digit port. The minimum sequence refuses 0 and
  // 2^53, from where a double no longer tells neighbouring whole numbers apart. The publisher key
  // is refused as the manifest key, which keeps the two signing roles apart. The package template
  // must hold {sha256} exactly once and end in .purrnoteupdate.
  const std::pair<const char*, nlohmann::json> changes[] = {
      {"origin", "http://updates.purrnote.test"},
      {"origin", "https://localhost"},
      {"origin", "https://Updates.purrnote.test"},
      {"origin", "https://updates.purrnote.test/"},
      {"origin", "https://updates.purrnote.test:0"},
      {"origin", "https://updates.purrnote.test:123456"},
      {"origin", "https://-a.purrnote.test"},
      {"origin", "https://" + std::string(243, 'a') + ".test"},
      {"manifestPath", "/v1/../manifest.json"},
      {"channel", ""},
      {"channel", std::string(81, 'c')},
      {"manifestPublicKey", "AAAA"},
      {"manifestPublicKey", testing::publicKeyText(testing::publisherSeed())},
      {"minimumSequence", 0},
      {"minimumSequence", 9007199254740992ull},
      {"minimumSequence", 1.0},
      {"minimumSequence", "1"},
      {"packagePath", "/v1/packages/{sha256}/{sha256}-{version}.purrnoteupdate"},
      {"packagePath", "/v1/packages/{version}.purrnoteupdate"},
      {"packagePath", "/v1/packages/{sha256}-{version}.exe"},
  };
  for (const auto& [key, value] : changes) {
    SCOPED_TRACE(std::string(key) + " = " + value.dump());
    nlohmann::json changed = configurationJson();
    changed[key] = value;
    EXPECT_EQ(failureOf([&] { feed::configuration(changed.dump()); }), invalidConfiguration);
  }
  nlohmann::json missing = configurationJson();
  missing.erase("channel");
  EXPECT_EQ(failureOf([&] { feed::configuration(missing.dump()); }), invalidConfiguration);
  EXPECT_EQ(failureOf([&] { feed::configuration(R"({"origin":"https://a.b","origin":"https://a.b"})"); }),
            invalidConfiguration);
  // 255 bytes and a port are still an origin; 256 bytes are not (above).
  for (const std::string& accepted :
       {std::string("https://127.0.0.1:65535"), "https://" + std::string(242, 'a') + ".test"}) {
    nlohmann::json changed = configurationJson();
    changed["origin"] = accepted;
    EXPECT_EQ(failureOf([&] { feed::configuration(changed.dump()); }), "") << accepted;
  }
}

TEST(FeedRules, ManifestChecks) {
  const feed::Config config = feed::configuration(configurationJson().dump());
  const double time = testing::secondsNow();
  // The length is given because the constructor would otherwise stop at the zero byte: 14
  // characters plus that byte make 15. The signature covers this context as well as the payload.
  const std::string context("PurrnoteFeedV1\0", 15);
  const auto signedPayload = [](const nlohmann::json& payload) {
    return testing::signedManifest(payload.dump());
  };
  const auto changed = [](const char* key, nlohmann::json value) {
    nlohmann::json payload = payloadJson();
    payload[key] = std::move(value);
    return payload;
  };
  const auto changedTarget = [](const char* key, nlohmann::json value) {
    nlohmann::json payload = payloadJson();
    payload["targets"][0][key] = std::move(value);
    return payload;
  };
  // isoTime drops fractions, and both times have the same fraction, so the duration survives
  // exactly: 2592000 seconds are 30 days and pass, 2592001 do not.
  const auto validFor = [&](double issued, double seconds) {
    nlohmann::json payload = payloadJson(issued);
    payload["expires_at"] = isoTime(issued + seconds);
    return payload;
  };
  const std::string payload = payloadJson().dump();
  // A JSON object cannot hold a key twice, so the second sequence goes into the text right after
  // the opening brace. The result is signed as it is, which leaves the repetition as the reason
  // for the refusal.
  std::string twoSevens = payload;
  twoSevens.insert(1, "\"sequence\":7,");
  struct Case {
    const char* name;
    std::string envelope;
    const char* expected;
  };
  // A broken envelope or a payload in loose Base64 gives invalidData, not badSignature, so the
  // form counts before the signature. The issue times leave room for the test's own running time:
  // 295 seconds ahead is just under five minutes, 360 well beyond. Upper bounds are tested one
  // step above: build 2^32, size 64 MiB plus one byte, an envelope of 65537 bytes. The list may
  // hold no target or one.
  const Case cases[] = {
      {"fresh", signedPayload(payloadJson()), ""},
      {"no target", signedPayload(changed("targets", nlohmann::json::array())), ""},
      {"issued five minutes ahead", signedPayload(payloadJson(time + 295)), ""},
      {"issued six minutes ahead", signedPayload(payloadJson(time + 360)), invalidData},
      {"valid for exactly 30 days", signedPayload(validFor(time - 60, 2592000)), ""},
      {"valid for 30 days and a second", signedPayload(validFor(time - 60, 2592001)), invalidData},
      {"expired", signedPayload(validFor(time - 7200, 3600)), invalidData},
      {"expires when issued", signedPayload(validFor(time - 60, 0)), invalidData},
      {"signed without the context", testing::signedManifest(payload, testing::manifestSeed(), ""),
       badSignature},
      {"context without its zero byte",
       testing::signedManifest(payload, testing::manifestSeed(), context.substr(0, 14)), badSignature},
      {"signed with the publisher key", testing::signedManifest(payload, testing::publisherSeed()),
       badSignature},
      {"signature of 63 bytes",
       R"({"payload":")" + base64(payload) + R"(","signature":")" + base64(std::string(63, 'x')) + R"("})",
       badSignature},
      {"payload changed after signing",
       [&] {
         nlohmann::json envelope = nlohmann::json::parse(signedPayload(payloadJson()));
         envelope["payload"] = base64(changed("sequence", 8).dump());
         return envelope.dump();
       }(),
       badSignature},
      {"payload not canonical Base64",
       [&] {
         nlohmann::json envelope = nlohmann::json::parse(signedPayload(payloadJson()));
         // A decoder that skips line breaks would give back the signed bytes, and the signature
         // would match; the strict one refuses the text.
         envelope["payload"] = envelope["payload"].get<std::string>() + "\r\n";
         return envelope.dump();
       }(),
       invalidData},
      {"envelope key twice", R"({"payload":"YQ==","payload":"YQ==","signature":"YQ=="})", invalidData},
      {"envelope too large", std::string(65537, ' '), invalidData},
      {"empty envelope", "", invalidData},
      {"wrong channel", signedPayload(changed("channel", "windows-stable")), invalidData},
      {"wrong product", signedPayload(changed("product", "purrnote-mac")), invalidData},
      {"wrong origin", signedPayload(changed("origin", "https://mirror.purrnote.test")), invalidData},
      {"schema 2", signedPayload(changed("schema", 2)), invalidData},
      {"schema as text", signedPayload(changed("schema", "1")), invalidData},
      {"sequence 0", signedPayload(changed("sequence", 0)), invalidData},
      {"sequence 1.0", signedPayload(changed("sequence", 1.0)), invalidData},
      {"sequence 2^53", signedPayload(changed("sequence", 9007199254740992ull)), invalidData},
      {"sequence twice", testing::signedManifest(twoSevens), invalidData},
      {"two targets", signedPayload(changed("targets", {targetJson(), targetJson()})), invalidData},
      {"targets not an array", signedPayload(changed("targets", targetJson())), invalidData},
      {"February 29 of 2023", signedPayload(changed("issued_at", "2023-02-29T00:00:00Z")), invalidData},
      {"build 0", signedPayload(changedTarget("build", 0)), invalidData},
      {"build above 32 bits", signedPayload(changedTarget("build", 4294967296ull)), invalidData},
      {"size 0", signedPayload(changedTarget("size", 0)), invalidData},
      {"size above 64 MiB", signedPayload(changedTarget("size", 67108865)), invalidData},
      {"platform", signedPayload(changedTarget("platform", "linux")), invalidData},
      {"arch", signedPayload(changedTarget("arch", "arm64")), invalidData},
      {"upper-case digest", signedPayload(changedTarget("sha256", std::string(64, 'A'))), invalidData},
      {"short digest", signedPayload(changedTarget("sha256", std::string(63, 'a'))), invalidData},
      {"min_os with a preview", signedPayload(changedTarget("min_os", "10.0.0-preview.1")), invalidData},
      {"version not a version", signedPayload(changedTarget("version", "next")), invalidData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { feed::readManifest(config, c.envelope, time); }), c.expected);
  }

  const feed::Manifest manifest = feed::readManifest(config, signedPayload(payloadJson()), time);
  EXPECT_EQ(manifest.sequence, 7u);
  EXPECT_EQ(manifest.payload, payload);
  ASSERT_TRUE(manifest.target);
  // 68 is targetJson's buildNumber + 1 written out, so a new buildNumber means changing this line.
  EXPECT_EQ(*manifest.target, (UpdateTarget{"0.7.0-preview.45", "10.0.0", std::string(64, 'a'), 68, 4096}));

  feed::Config raised = config;
  // The payload's sequence is 7, so a minimum of 8 refuses what passed just before under a minimum
  // of 1.
  raised.minimumSequence = 8;
  EXPECT_EQ(failureOf([&] { feed::readManifest(raised, signedPayload(payloadJson()), time); }), invalidData);
}

}  // namespace
}  // namespace purrnote
