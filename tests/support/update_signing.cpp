#include "tests/support/update_signing.h"

#include <string>

#include "update/base64.h"
#include "update/signing.h"

namespace purrnote::testing {

namespace {

std::string hexBytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

void putLittle32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string publisherSeed() {
  return hexBytes("1adba68d1ae599f46483cfd359276aca0037fbf8e19512e2f52644571c4a28a3");
}

std::string manifestSeed() {
  return hexBytes("acf25e499cda85572e906c1e6ef7d386504e2b7ec9a8954972ae8168e10de039");
}

std::string publicKeyText(std::string_view seed) {
  return base64(publicKeyOf(seed));
}

std::string sign(std::string_view seed, std::string_view message) {
  return signBytes(seed, message);
}

std::string windowsExecutable(std::size_t size, std::uint16_t machine) {
  std::string bytes(size, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  putLittle32(bytes, 60, 128);
  bytes.replace(128, 4, std::string_view("PE\0\0", 4));
  bytes[132] = static_cast<char>(machine & 0xFF);
  bytes[133] = static_cast<char>(machine >> 8);
  return bytes;
}

std::string signedPackage(std::uint32_t build, std::string_view executable, std::string_view seed) {
  return makePackage(seed, build, executable);
}

std::string signedManifest(std::string_view payload, std::string_view seed, std::string_view context) {
  return makeManifest(seed, payload, context);
}

}  // namespace purrnote::testing
