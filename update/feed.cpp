#include "update/feed.h"

#include <windows.h>

#include <chrono>
#include <regex>
#include <thread>

#include "storage/access.h"
#include "storage/build.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "foundation/text.h"
#include "update/base64.h"
#include "update/deployment.h"
#include "update/ed25519.h"
#include "update/package.h"
#include "update/strict_json.h"

namespace purrnote {

namespace feed {

namespace {

constexpr char invalidData[] = "Манифест Purrnote просрочен или содержит неверные данные.";
constexpr char invalidConfiguration[] = "Неверная конфигурация канала Purrnote.";
constexpr char unconfirmedSequence[] = "Не удалось подтвердить последовательность манифестов Purrnote.";
constexpr double longestValidity = 2592000;  // 30 days
constexpr double clockSkew = 300;

nlohmann::json readStrict(std::string_view text) {
  std::optional<nlohmann::json> document = strictJson(text);
  if (!document) fail(invalidData);
  return std::move(*document);
}

std::string decode64(std::string_view text) {
  std::optional<std::string> bytes = strictBase64(text);
  if (!bytes) fail(invalidData);
  return std::move(*bytes);
}

const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) fail(invalidData);
  const auto found = object.find(key);
  if (found == object.end()) fail(invalidData);
  return *found;
}

std::string text(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = member(object, key);
  if (!value.is_string()) fail(invalidData);
  return value.get<std::string>();
}

std::uint64_t unsignedNumber(const nlohmann::json& object, const char* key, std::uint64_t lowest,
                             std::uint64_t highest) {
  const nlohmann::json& value = member(object, key);
  if (!value.is_number_unsigned()) fail(invalidData);
  const auto number = value.get<std::uint64_t>();
  if (number < lowest || number > highest) fail(invalidData);
  return number;
}

bool lowerHex(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool leapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t daysSinceEpoch(int year, int month, int day) {
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

UpdateTarget readTarget(const nlohmann::json& object) {
  UpdateTarget target;
  target.version = text(object, "version");
  target.minOS = text(object, "min_os");
  target.sha256 = text(object, "sha256");
  target.build = static_cast<std::uint32_t>(unsignedNumber(object, "build", 1, 4294967295u));
  target.size = static_cast<std::uint32_t>(unsignedNumber(object, "size", 1, largestPackage));
  if (text(object, "platform") != "windows" || text(object, "arch") != "x64" || !lowerHex(target.sha256))
    fail(invalidData);
  if (!versionParts(target.version, true) || !versionParts(target.minOS, false)) fail(invalidData);
  return target;
}

std::array<std::uint32_t, 3> windowsVersion() {
  using Query = LONG(WINAPI*)(OSVERSIONINFOW*);
  constexpr char unknown[] = "Не удалось проверить версию Windows.";
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) fail(unknown);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!query || query(&version) != 0) fail(unknown);
  return {version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber};
}

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The exclusive lock of one channel's state; a second checker waits a few seconds for it.
File lockState(const std::filesystem::path& path) {
  Access access;
  for (int attempt = 0;; ++attempt) {
    File lock(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, access.attributes(), OPEN_ALWAYS,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (lock) {
      BY_HANDLE_FILE_INFORMATION information{};
      if (!GetFileInformationByHandle(lock.get(), &information) ||
          (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        fail(unconfirmedSequence);
      return lock;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION || attempt == 100) failWithLastError(unconfirmedSequence);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

struct StoredState {
  std::uint64_t sequence = 0;
  std::string digest;
};

std::optional<StoredState> readState(const std::filesystem::path& path) {
  const File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
    failWithLastError(unconfirmedSequence);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  if (!GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      !GetFileSizeEx(file.get(), &size) || size.QuadPart < 1 || size.QuadPart > 256)
    fail(unconfirmedSequence);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size())
    fail(unconfirmedSequence);
  const nlohmann::json state = readStrict(bytes);
  StoredState stored;
  stored.sequence = unsignedNumber(state, "sequence", 1, largestSequence);
  const auto digest = state.is_object() ? state.find("digest") : state.end();
  if (digest == state.end() || !digest->is_string() || !lowerHex(digest->get<std::string>()))
    fail(unconfirmedSequence);
  stored.digest = digest->get<std::string>();
  return stored;
}

void writeState(const std::filesystem::path& folder, const std::filesystem::path& path,
                const Manifest& manifest) {
  const std::string bytes =
      nlohmann::json{{"digest", hashBytes(manifest.payload)}, {"sequence", manifest.sequence}}.dump();
  const std::filesystem::path staging = folder / uniqueText();
  try {
    File file = newPrivateFile(staging, 0);
    writeAll(file.get(), bytes);
    if (!FlushFileBuffers(file.get())) fail(unconfirmedSequence);
  } catch (const std::exception& error) {
    DeleteFileW(staging.c_str());
    fail(unconfirmedSequence, failureCode(error));
  }
  if (!MoveFileExW(staging.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(staging.c_str());
    fail(unconfirmedSequence, static_cast<long>(error));
  }
}

// Refuses a manifest older than the last accepted one, or another payload at the same
// sequence, and remembers a newer one.
void checkSequence(const std::filesystem::path& folder, const Config& config, const Manifest& manifest) {
  const std::wstring name = L"feed-" + utf16(hashBytes(config.origin + config.manifestPath)) + L".json";
  const File lock = lockState(folder / (name + L".lock"));
  const std::optional<StoredState> stored = readState(folder / name);
  if (stored) {
    if (stored->sequence > manifest.sequence) fail(unconfirmedSequence);
    if (stored->sequence == manifest.sequence) {
      if (stored->digest != hashBytes(manifest.payload)) fail(unconfirmedSequence);
      return;
    }
  }
  writeState(folder, folder / name, manifest);
}

}  // namespace

bool safePath(std::string_view path) {
  return path.size() >= 2 && path.size() <= 1024 && path.front() == '/' &&
         path.find("//") == std::string_view::npos && path.find("..") == std::string_view::npos &&
         path.find("/./") == std::string_view::npos &&
         path.find_first_not_of("/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
             std::string_view::npos;
}

std::optional<double> utc(std::string_view text) {
  static const std::regex form(
      "([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?Z");
  std::match_results<std::string_view::const_iterator> parts;
  if (!std::regex_match(text.begin(), text.end(), parts, form)) return std::nullopt;
  const auto number = [&](int index) { return std::stoi(parts[index].str()); };
  const int year = number(1), month = number(2), day = number(3);
  const int hour = number(4), minute = number(5), second = number(6);
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const int days = monthDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
  if (day < 1 || day > days) return std::nullopt;
  double seconds =
      static_cast<double>(daysSinceEpoch(year, month, day)) * 86400 + hour * 3600 + minute * 60 + second;
  if (parts[7].matched) seconds += std::stod("0." + parts[7].str());
  return seconds;
}

std::optional<VersionParts> versionParts(std::string_view text, bool previewAllowed) {
  static const std::regex form("([0-9]{1,9})\\.([0-9]{1,9})\\.([0-9]{1,9})(?:-preview\\.([0-9]{1,9}))?");
  std::match_results<std::string_view::const_iterator> parts;
  if (text.size() > 50 || !std::regex_match(text.begin(), text.end(), parts, form)) return std::nullopt;
  if (parts[4].matched && !previewAllowed) return std::nullopt;
  VersionParts result{};
  for (int i = 0; i < 3; ++i) result[i] = static_cast<std::uint32_t>(std::stoul(parts[i + 1].str()));
  result[3] = parts[4].matched ? static_cast<std::uint32_t>(std::stoul(parts[4].str())) : 2147483647u;
  return result;
}

bool offered(const UpdateTarget& target, const std::array<std::uint32_t, 3>& windows) {
  const std::optional<VersionParts> version = versionParts(target.version, true);
  const std::optional<VersionParts> running = versionParts(applicationVersion, true);
  const std::optional<VersionParts> lowest = versionParts(target.minOS, false);
  if (!version || !running || !lowest) fail(invalidData);
  const std::array<std::uint32_t, 3> required{(*lowest)[0], (*lowest)[1], (*lowest)[2]};
  return *version > *running && target.build > buildNumber && windows >= required;
}

std::string packagePath(const Config& config, const UpdateTarget& target) {
  std::string path = config.packagePath;
  const std::size_t digest = path.find("{sha256}");
  if (digest == std::string::npos) fail("Некорректный шаблон пути пакета Purrnote.");
  path.replace(digest, 8, target.sha256);
  const std::size_t version = path.find("{version}");
  if (version == std::string::npos) fail("Некорректный шаблон пути пакета Purrnote.");
  path.replace(version, 9, target.version);
  if (!safePath(path) || !path.ends_with(".purrnoteupdate")) fail("Некорректный путь пакета Purrnote.");
  return path;
}

Config configuration(std::string_view configurationText) {
  if (configurationText.empty())
    fail("Канал обновлений для этой сборки ещё не настроен. Выберите «Из файла…».");
  Config config;
  try {
    const nlohmann::json document = readStrict(configurationText);
    config.origin = text(document, "origin");
    config.manifestPath = text(document, "manifestPath");
    config.channel = text(document, "channel");
    config.packagePath = text(document, "packagePath");
    config.manifestPublicKey = decode64(text(document, "manifestPublicKey"));
    config.minimumSequence = unsignedNumber(document, "minimumSequence", 1, largestSequence);
  } catch (const std::exception&) {
    fail(invalidConfiguration);
  }
  static const std::regex origin(
      "https://[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)+(?::[1-9][0-9]{0,4})?");
  const std::optional<std::string> publisherKey = strictBase64(packagePublisherKey());
  bool valid = config.origin.size() < 256 && std::regex_match(config.origin, origin) &&
               safePath(config.manifestPath) && !config.channel.empty() && config.channel.size() <= 80 &&
               config.manifestPublicKey.size() == 32 && config.manifestPublicKey != publisherKey;
  try {
    packagePath(config, UpdateTarget{"10.0.0", "", std::string(64, '0'), 1, 1});
  } catch (const std::exception&) {
    valid = false;
  }
  if (!valid) fail(invalidConfiguration);
  return config;
}

Manifest readManifest(const Config& config, std::string_view envelopeText, double now) {
  if (envelopeText.empty() || envelopeText.size() > manifestLimit) fail(invalidData);
  const nlohmann::json envelope = readStrict(envelopeText);
  const std::string signature = decode64(text(envelope, "signature"));
  Manifest manifest;
  manifest.payload = decode64(text(envelope, "payload"));
  const std::string message = std::string(signingContext) + manifest.payload;
  if (signature.size() != 64 ||
      crypto_ed25519_check(reinterpret_cast<const std::uint8_t*>(signature.data()),
                           reinterpret_cast<const std::uint8_t*>(config.manifestPublicKey.data()),
                           reinterpret_cast<const std::uint8_t*>(message.data()), message.size()) != 0)
    fail("Подпись манифеста Purrnote не подтверждена.");

  const nlohmann::json payload = readStrict(manifest.payload);
  manifest.sequence = unsignedNumber(payload, "sequence", 1, largestSequence);
  const std::optional<double> issued = utc(text(payload, "issued_at"));
  const std::optional<double> expires = utc(text(payload, "expires_at"));
  if (!issued || !expires) fail(invalidData);
  const nlohmann::json& schema = member(payload, "schema");
  const nlohmann::json& targets = member(payload, "targets");
  if (!schema.is_number_unsigned() || schema.get<std::uint64_t>() != 1 ||
      text(payload, "product") != "purrnote" || text(payload, "origin") != config.origin ||
      text(payload, "channel") != config.channel || *expires - *issued > longestValidity ||
      *issued >= *expires || now >= *expires || *issued > now + clockSkew ||
      manifest.sequence < config.minimumSequence || !targets.is_array() || targets.size() > 1)
    fail(invalidData);
  if (!targets.empty()) manifest.target = readTarget(targets[0]);
  return manifest;
}

std::optional<UpdateTarget> target(const Config& config, const std::filesystem::path& stateFolder,
                                   const Fetch& fetch) {
  const std::string envelope = fetch(config.manifestPath, false, manifestLimit);
  const Manifest manifest = readManifest(config, envelope, secondsNow());
  const bool install = manifest.target && offered(*manifest.target, windowsVersion());
  checkSequence(stateFolder, config, manifest);
  return install ? manifest.target : std::nullopt;
}

std::string download(const Config& config, const std::filesystem::path& stateFolder, const Fetch& fetch,
                     const UpdateTarget& chosen) {
  std::string bytes = fetch(packagePath(config, chosen), true, chosen.size);
  verifyFeedPackage(bytes, chosen);
  if (target(config, stateFolder, fetch) != chosen)
    fail("Состав обновления изменился. Проверьте обновления ещё раз.");
  return bytes;
}

}  // namespace feed

namespace {

feed::Fetch builtInFetch(const feed::Config& config, const CancelCheck& cancel) {
  return [origin = config.origin, cancel](const std::string& path, bool package, std::uint32_t limit) {
    return feed::get(origin, path, package, limit, cancel);
  };
}

}  // namespace

std::optional<UpdateTarget> checkUpdateFeed(const CancelCheck& cancel) {
  const feed::Config config = feed::configuration(channelConfiguration());
  return feed::target(config, applicationData(), builtInFetch(config, cancel));
}

std::string downloadUpdateFeed(const UpdateTarget& target, const CancelCheck& cancel) {
  const feed::Config config = feed::configuration(channelConfiguration());
  return feed::download(config, applicationData(), builtInFetch(config, cancel), target);
}

}  // namespace purrnote
