// The feed against its state folder and the local HTTPS server of scripts/https-server.sh.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "storage/build.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/support/failures.h"
#include "tests/support/update_signing.h"
#include "tests/support/wine.h"
#include "tests/update/feed_fixtures.h"
#include "update/feed.h"
#include "update/package.h"

namespace purrnote {
namespace {

using testing::configurationJson;
using testing::failureOf;
using testing::hostPath;
using testing::payloadJson;
using testing::readAll;
using testing::ScratchFolder;
using testing::signedManifest;

// Two texts for two kinds of refusal: the first for contents that are expired or wrong, the second
// when the order of manifests cannot be vouched for. The tests rely on the difference to tell
// which check refused.
constexpr char invalidData[] = "Манифест Purrnote просрочен или содержит неверные данные.";
constexpr char unconfirmed[] = "Не удалось подтвердить последовательность манифестов Purrnote.";

// The feed as a table of paths: what a server would answer, and how often it was asked.
struct FakeServer {
  std::map<std::string, std::string> bodies;
  int fetches = 0;
  feed::Fetch fetch() {
    // The function keeps a pointer to this server, which must outlive it, and looks the path up at
    // each call, so a body replaced later is served next time. The package flag and the size limit
    // are ignored here; FeedServer tests them.
    return [this](const std::string& path, bool, std::uint32_t) {
      ++fetches;
      const auto found = bodies.find(path);
      if (found == bodies.end())
        throw std::runtime_error("Сервер обновлений Purrnote вернул неподдерживаемый ответ.");
      return found->second;
    };
  }
};

// Runs feed::target on signed payloads against a state folder of the test's own. The state lives
// on disk between calls to check(), so within one test the order of the calls matters.
class FeedState : public ::testing::Test {
 protected:
  // Signs the payload, serves it and returns the error text, or an empty string if it was
  // accepted. When feed::target throws, the assignment does not happen and offered keeps its
  // earlier value.
  std::string check(const nlohmann::json& payload) {
    server.bodies[config.manifestPath] = signedManifest(payload.dump());
    return failureOf([&] { offered = feed::target(config, folder.path(), server.fetch()); });
  }
  // The name is derived from the origin together with the manifest path, so another channel has a
  // sequence of its own.
  std::filesystem::path statePath() const {
    return folder / (L"feed-" + utf16(hashBytes(config.origin + config.manifestPath)) + L".json");
  }
  nlohmann::json state() const { return nlohmann::json::parse(readAll(statePath())); }
  nlohmann::json withSequence(std::uint64_t sequence) {
    nlohmann::json payload = base;
    payload["sequence"] = sequence;
    return payload;
  }

  ScratchFolder folder;
  feed::Config config = feed::configuration(configurationJson().dump());
  // Built once per test, so withSequence(7) gives the same bytes each time and hence the same
  // digest.
  nlohmann::json base = payloadJson();
  FakeServer server;
  std::optional<UpdateTarget> offered;
};

TEST_F(FeedState, RemembersTheSequenceAndRefusesRollbackAndReplacedPayloads) {
  ASSERT_EQ(check(withSequence(7)), "");
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->build, buildNumber + 1);
  // The digest covers the payload's bytes, not the signed envelope around them.
  EXPECT_EQ(state(), (nlohmann::json{{"digest", hashBytes(withSequence(7).dump())}, {"sequence", 7}}));
  EXPECT_EQ(readAll(statePath()), state().dump());
  // Identity rather than content: a file replaced by an equal copy would have the same bytes but
  // would be a different file.
  const FileIdentity accepted = testing::identityOf(statePath());

  EXPECT_EQ(check(withSequence(6)), unconfirmed);
  // The same sequence number with other contents. The number alone would pass; the stored digest
  // is what gives the replacement away.
  nlohmann::json other = withSequence(7);
  other["targets"] = nlohmann::json::array();
  EXPECT_EQ(check(other), unconfirmed);
  EXPECT_EQ(state()["sequence"], 7);
  // The same manifest again is accepted and the state file stays the very same file.
  ASSERT_EQ(check(withSequence(7)), "");
  EXPECT_EQ(testing::identityOf(statePath()), accepted);

  // A newer manifest without a target moves the sequence on all the same.
  other = withSequence(9);
  other["targets"] = nlohmann::json::array();
  ASSERT_EQ(check(other), "");
  EXPECT_FALSE(offered);
  EXPECT_EQ(state()["sequence"], 9);
  // 8 is above the 7 accepted first but below the 9 that offered nothing, so the refusal shows
  // that 9 became the new floor.
  EXPECT_EQ(check(withSequence(8)), unconfirmed);
  // Only the state and its lock are in the folder: no staging file stayed behind.
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename());
  // A directory iterator promises no order. Sorted, the state file comes first, its name being the
  // beginning of the lock's.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::filesystem::path>{statePath().filename(),
                                                       statePath().filename().wstring() + L".lock"}));
}

TEST_F(FeedState, ATargetThatIsNotOfferedStillAdvancesTheSequence) {
  nlohmann::json payload = withSequence(3);
  // The running build itself is nothing to update to, so no target is offered, yet the manifest is
  // valid and counts.
  payload["targets"][0]["build"] = buildNumber;
  ASSERT_EQ(check(payload), "");
  EXPECT_FALSE(offered);
  EXPECT_EQ(state()["sequence"], 3);
}

TEST_F(FeedState, ARefusedManifestWritesNoState) {
  // A manifest signed with the publisher's seed instead of the default one is refused.
  server.bodies[config.manifestPath] = signedManifest(base.dump(), testing::publisherSeed());
  EXPECT_EQ(failureOf([&] { feed::target(config, folder.path(), server.fetch()); }),
            "Подпись манифеста Purrnote не подтверждена.");
  nlohmann::json stale = base;
  // Expired one second ago, with a good signature.
  stale["expires_at"] = testing::isoTime(testing::secondsNow() - 1);
  EXPECT_EQ(check(stale), invalidData);
  EXPECT_FALSE(std::filesystem::exists(statePath()));
}

TEST_F(FeedState, AnUnusableStateFileStopsTheCheck) {
  // A sequence must be a whole number above zero and a digest lowercase hex. The 257 spaces are no
  // more JSON than the first row, yet they give the other text, as the empty file does.
  const std::pair<std::string, const char*> cases[] = {
      {"not json", invalidData},
      {R"({"digest":")" + std::string(64, 'a') + R"(","sequence":0})", invalidData},
      {R"({"digest":")" + std::string(64, 'a') + R"(","sequence":1.5})", invalidData},
      {R"({"digest":")" + std::string(64, 'A') + R"(","sequence":1})", unconfirmed},
      {R"({"sequence":1})", unconfirmed},
      {std::string(257, ' '), unconfirmed},
      {"", unconfirmed},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    testing::writeAll(statePath(), bytes);
    EXPECT_EQ(check(withSequence(7)), expected);
    // The unusable file is left byte for byte. Starting afresh instead would forget the sequence
    // and let an older manifest in.
    EXPECT_EQ(readAll(statePath()), bytes);
  }
  std::filesystem::remove(statePath());
  // A folder now has the state file's name, so there is something at the path that cannot be read
  // as a file.
  std::filesystem::create_directory(statePath());
  EXPECT_EQ(check(withSequence(7)), unconfirmed);
}

TEST_F(FeedState, ASecondCheckerWaitsForTheLock) {
  const std::filesystem::path lockPath = statePath().wstring() + L".lock";
  // Sharing mode 0 keeps other handles out for as long as this one is open. The open handle is the
  // lock, not the file: it stays on disk after the reset, and the check still gets through.
  File held(CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(held);
  std::thread release([&] {
    Sleep(500);
    held.reset();
  });
  // This has to be an EXPECT: an ASSERT would return before the join, and destroying a thread that
  // is still joinable ends the whole process.
  EXPECT_EQ(check(withSequence(7)), "");
  release.join();
  EXPECT_EQ(state()["sequence"], 7);
}

// The executable of the download tests: a program whose version resource says 0.8.0-preview.1,
// build 68 (tests/update/version_fixture.rc).
std::string versionedExecutable() {
  return readAll(hostPath("PURRNOTE_TEST_BINARIES") / L"tests" / L"update" / L"update_version_fixture.exe");
}

// The steps share one state folder, so each new manifest needs a higher sequence than the last.
// Otherwise it would be refused for its order before the rule under test is reached.
TEST_F(FeedState, DownloadsOnlyThePackageTheManifestStillNames) {
  const std::string executable = versionedExecutable();
  ASSERT_FALSE(executable.empty());
  const std::string package = testing::signedPackage(68, executable);
  UpdateTarget target{"0.8.0-preview.1", "10.0.0", hashBytes(package), 68,
                      static_cast<std::uint32_t>(package.size())};
  // The package is built during the test, so its hash and size are put into the manifest here.
  // Build 68 agrees with the executable's version resource.
  base["targets"][0] = {{"version", target.version},
                        {"min_os", target.minOS},
                        {"sha256", target.sha256},
                        {"build", target.build},
                        {"size", target.size},
                        {"platform", "windows"},
                        {"arch", "x64"}};
  ASSERT_EQ(check(base), "");
  ASSERT_EQ(offered, target);
  server.bodies[feed::packagePath(config, target)] = package;
  EXPECT_EQ(feed::download(config, folder.path(), server.fetch(), target), package);

  // The executable reports a release while the manifest names a preview.
  UpdateTarget release = target;
  release.version = "0.8.0";
  nlohmann::json releasePayload = base;
  releasePayload["targets"][0]["version"] = "0.8.0";
  releasePayload["sequence"] = 8;
  ASSERT_EQ(check(releasePayload), "");
  // The path is worked out from the target, so the same package is served again for the changed
  // one.
  server.bodies[feed::packagePath(config, release)] = package;
  EXPECT_EQ(failureOf([&] { feed::download(config, folder.path(), server.fetch(), release); }),
            "Версия приложения в пакете не совпадает с манифестом Purrnote.");

  // A manifest that changed between the check and the download.
  nlohmann::json changed = base;
  changed["sequence"] = 9;
  changed["targets"][0]["min_os"] = "10.0.1";
  // Put on the server directly and not through check(), so the download is the first to see
  // sequence 9. The manifest is properly signed and newer; the changed min_os is what makes the
  // target differ.
  server.bodies[config.manifestPath] = signedManifest(changed.dump());
  EXPECT_EQ(failureOf([&] { feed::download(config, folder.path(), server.fetch(), target); }),
            "Состав обновления изменился. Проверьте обновления ещё раз.");

  // Bytes that differ from the target never reach the version check.
  std::string forged = package;
  // Flipping one bit keeps the size the same, so a size check cannot be what refuses it. The
  // server still gives the changed manifest, yet the signature's text is expected: the package's
  // bytes are judged before the manifest is compared again.
  forged[200] ^= 1;
  server.bodies[feed::packagePath(config, target)] = forged;
  EXPECT_EQ(failureOf([&] { feed::download(config, folder.path(), server.fetch(), target); }),
            "Подпись издателя Purrnote не прошла проверку.");
}

// feed::get against the local HTTPS server (tests/support/model_server.py, /feed/…).
class FeedServer : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running, so the tests may take origin and files as set.
  // The port is read from a file in the server's folder.
  void SetUp() override {
    const std::filesystem::path server = hostPath("PURRNOTE_HTTPS_DIR");
    if (server.empty()) GTEST_SKIP() << "no test HTTPS server (PURRNOTE_HTTPS_DIR)";
    origin = "https://127.0.0.1:" + readAll(server / L"port");
    files = server / L"files";
  }
  // Writes into the folder the server reads from and returns the path to ask for, to which a test
  // can add a query that bends the answer.
  std::string put(const std::string& name, const std::string& bytes) {
    testing::writeAll(files / utf16(name), bytes);
    return "/feed/" + name;
  }
  // Returns the error text, or an empty string on success. The body is filled in on success alone,
  // so after a refusal it still holds what it held before.
  std::string get(const std::string& path, bool package, std::uint32_t limit, std::string* body = nullptr) {
    return failureOf([&] {
      const std::string got = feed::get(origin, path, package, limit, {});
      if (body) *body = got;
    });
  }

  std::string origin;
  std::filesystem::path files;
};

TEST_F(FeedServer, AnswersThatAreNotExactlyWhatWasAskedForAreRefused) {
  const std::string manifest = put("manifest.json", R"({"payload":"YQ==","signature":"YQ=="})");
  const std::string package = put("update.purrnoteupdate", std::string(5000, 'p'));
  std::string body;
  ASSERT_EQ(get(manifest, false, 65536, &body), "");
  EXPECT_EQ(body, readAll(files / L"manifest.json"));
  ASSERT_EQ(get(package, true, 5000, &body), "");
  EXPECT_EQ(body.size(), 5000u);

  constexpr char unsupported[] = "Сервер обновлений Purrnote вернул неподдерживаемый ответ.";
  constexpr char badLength[] = "Некорректный размер ответа Purrnote.";
  struct Case {
    std::string path;
    bool package;
    // For a manifest this is an upper bound: 65536 accepts a far smaller one. For a package it is
    // the exact size: with 5000 bytes served, both 4999 and 5001 are refused, with different
    // texts.
    std::uint32_t limit;
    const char* expected;
  };
  // Content types are compared without regard to case and may carry parameters. Redirects are
  // refused even when they lead to a good file. With length=none there is no declared size to
  // check beforehand, so the limit of 10 has to be kept while reading, which is why that row has a
  // text of its own.
  const Case cases[] = {
      {manifest + "?type=text/html", false, 65536, unsupported},
      {manifest + "?type=application/json;%20charset=utf-8", false, 65536, ""},
      {manifest + "?type=APPLICATION/JSON", false, 65536, ""},
      {manifest + "?encoding=gzip", false, 65536, unsupported},
      {manifest + "?encoding=identity", false, 65536, ""},
      {manifest + "?status=404", false, 65536, unsupported},
      {manifest + "?status=301&location=/feed/manifest.json", false, 65536, unsupported},
      {manifest + "?status=302&location=/feed/manifest.json", false, 65536, unsupported},
      {manifest + "?length=0", false, 65536, badLength},
      {manifest + "?length=12a", false, 65536, badLength},
      {manifest + "?length=99999999999999999999999", false, 65536, badLength},
      {manifest, false, 10, badLength},
      {manifest + "?length=none", false, 10, "Превышен размер ответа Purrnote."},
      {manifest + "?length=none", false, 65536, ""},
      {manifest + "?cut=5", false, 65536, "Ответ сервера обновлений неполон."},
      {"/feed/?length=none", false, 65536, "Ответ сервера обновлений неполон."},
      {package, false, 65536, unsupported},
      {manifest, true, 65536, unsupported},
      {package, true, 4999, badLength},
      {package, true, 5001, "Размер пакета не совпадает с манифестом."},
      {package + "?length=none", true, 5000, "Размер пакета не совпадает с манифестом."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(get(c.path, c.package, c.limit), c.expected);
  }
}

TEST_F(FeedServer, RefusesOriginsThatAreNoHttpsAddressAndStopsWhenCancelled) {
  const std::string manifest = put("manifest.json", "{}");
  std::string plain = origin;
  // Replaces the five letters of "https", leaving the same host and port with a plain scheme.
  plain.replace(0, 5, "http");
  EXPECT_EQ(failureOf([&] { feed::get(plain, manifest, false, 65536, {}); }),
            "Некорректный адрес канала Purrnote.");
  EXPECT_EQ(failureOf([&] { feed::get("", manifest, false, 65536, {}); }),
            "Некорректный адрес канала Purrnote.");
  // A well-formed address where nothing is expected to listen: the failure is one of connecting,
  // not of the address.
  EXPECT_EQ(failureOf([&] { feed::get("https://127.0.0.1:1", manifest, false, 65536, {}); }),
            "Сервер обновлений Purrnote недоступен.");
  EXPECT_EQ(failureOf([&] { feed::get(origin, manifest, false, 65536, [] { return true; }); }),
            "Обновление отменено.");
}

// /slow.bin sends 600 000 bytes in 30 pieces 0.2 s apart: every piece arrives within the network
// time-outs, so only the whole transfer's deadline can stop it.
TEST_F(FeedServer, ATransferThatOutlastsItsDeadlineStops) {
  // The pieces take about 30 * 0.2 = 6 s, so a deadline of 2 s falls in the middle of the
  // transfer.
  EXPECT_EQ(failureOf([&] { feed::get(origin, "/slow.bin", true, 600000, {}, std::chrono::seconds(2)); }),
            "Истекло время загрузки обновления.");
  std::string body;
  // The same transfer without a deadline given: the default must leave room for those 6 s.
  EXPECT_EQ(failureOf([&] { body = feed::get(origin, "/slow.bin", true, 600000, {}); }), "");
  EXPECT_EQ(body.size(), 600000u);
}

// The whole check through the HTTPS client: a fresh manifest is accepted, and every refused
// one leaves the state as it was.
TEST_F(FeedServer, ChecksTheFeedThroughTheClient) {
  ScratchFolder state;
  const feed::Config config = feed::configuration(configurationJson(origin).dump());
  // A copy with another path, because the server gives out the test's files under /feed/.
  feed::Config served = config;
  served.manifestPath = "/feed/manifest.json";
  const feed::Fetch fetch = [&](const std::string& path, bool package, std::uint32_t limit) {
    return feed::get(origin, path, package, limit, {});
  };
  nlohmann::json payload = payloadJson(testing::secondsNow() - 60, origin);
  put("manifest.json", signedManifest(payload.dump()));
  std::optional<UpdateTarget> offered;
  ASSERT_EQ(failureOf([&] { offered = feed::target(served, state.path(), fetch); }), "");
  EXPECT_TRUE(offered);
  // Signed and fresh, but made without this server's origin. The expected text is the one for
  // wrong data, not the one for the sequence, although a manifest was accepted just before.
  put("manifest.json", signedManifest(payloadJson(testing::secondsNow() - 60).dump()));
  EXPECT_EQ(failureOf([&] { feed::target(served, state.path(), fetch); }), invalidData);
}

}  // namespace
}  // namespace purrnote
