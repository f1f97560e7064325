// PurrnoteSign.exe, the publisher's signing tool (never shipped):
//   PurrnoteSign keygen KEY_FILE                      new private key; prints its public key
//   PurrnoteSign public-key KEY_FILE                  prints the public key of a private key
//   PurrnoteSign package KEY_FILE BUILD EXE OUTPUT    signs Purrnote.exe of the build as a package
//   PurrnoteSign manifest KEY_FILE PAYLOAD OUTPUT     signs a manifest payload (JSON) as an envelope
//   PurrnoteSign check-version EXE VERSION BUILD      whether EXE's version resource names them
// Key files hold the 32-byte seed as Base64 text and are created owner-only; outputs are new files.
// Public keys are printed as Base64 text on standard output. Exit code 1 with the reason on
// standard error on any failure.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "update/base64.h"
#include "update/feed.h"
#include "update/package.h"
#include "update/signing.h"

namespace purrnote {

namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("Не удалось прочитать файл " + utf8(path.wstring()) + ".");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readSeed(const std::filesystem::path& path) {
  std::string text = readFile(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::optional<std::string> seed = strictBase64(text);
  if (!seed || seed->size() != 32) fail("Файл ключа повреждён.");
  return *seed;
}

std::uint32_t buildArgument(const std::wstring& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
    fail("Неверный номер сборки.");
  const unsigned long long build = std::stoull(text);
  if (build < 1 || build > 4294967295ull) fail("Неверный номер сборки.");
  return static_cast<std::uint32_t>(build);
}

int run(int count, wchar_t** arguments) {
  const std::wstring command = count > 1 ? arguments[1] : L"";
  if (command == L"keygen" && count == 3) {
    const std::string seed = newSigningSeed();
    writeText(arguments[2], base64(seed) + "\n");
    std::printf("%s\n", base64(publicKeyOf(seed)).c_str());
    return 0;
  }
  if (command == L"public-key" && count == 3) {
    std::printf("%s\n", base64(publicKeyOf(readSeed(arguments[2]))).c_str());
    return 0;
  }
  if (command == L"package" && count == 6) {
    const std::string package =
        makePackage(readSeed(arguments[2]), buildArgument(arguments[3]), readFile(arguments[4]));
    // The package must pass the checks every copy of Purrnote makes, the signature aside.
    if (package.size() > largestPackage) fail("Пакет больше 64 МиБ.");
    save(arguments[5], package);
    return 0;
  }
  if (command == L"manifest" && count == 5) {
    save(arguments[4], makeManifest(readSeed(arguments[2]), readFile(arguments[3]), feed::signingContext));
    return 0;
  }
  if (command == L"check-version" && count == 5) {
    UpdateTarget target;
    target.version = utf8(arguments[3]);
    target.build = buildArgument(arguments[4]);
    checkVersionResource(arguments[2], target);
    return 0;
  }
  std::fputs(
      "usage: PurrnoteSign keygen KEY | public-key KEY | package KEY BUILD EXE OUT | manifest KEY PAYLOAD "
      "OUT | check-version EXE VERSION BUILD\n",
      stderr);
  return 2;
}

}  // namespace

}  // namespace purrnote

int wmain(int count, wchar_t** arguments) {
  try {
    return purrnote::run(count, arguments);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
