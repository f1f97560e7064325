#include "capture/sample_format.h"

#include <cmath>
#include <cstring>

#include "foundation/errors.h"

namespace purrnote {
namespace {

// The sub-format GUIDs of KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT, spelled out here so that
// this file needs neither ksmedia.h nor a GUID library.
constexpr GUID subtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID subtypeFloat{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

bool sameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

bool integerWidth(std::uint32_t bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One sample of the given container width, left-aligned to 32 bits.
std::int32_t integerSample(const std::byte* at, std::uint32_t bits) {
  const auto byte = [at](int i) { return static_cast<std::uint32_t>(at[i]); };
  switch (bits) {
    // 8-bit PCM is unsigned with its zero at 128.
    case 8: return static_cast<std::int32_t>((byte(0) ^ 0x80u) << 24);
    case 16: return static_cast<std::int32_t>((byte(0) << 16) | (byte(1) << 24));
    case 24: return static_cast<std::int32_t>((byte(0) << 8) | (byte(1) << 16) | (byte(2) << 24));
    default: return static_cast<std::int32_t>(byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24));
  }
}

float floatSample(const std::byte* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

SampleFormat sampleFormat(const WAVEFORMATEX& format) {
  SampleFormat result;
  result.bits = format.wBitsPerSample;
  result.channels = format.nChannels;
  result.rate = format.nSamplesPerSec;
  result.bytesPerFrame = format.nBlockAlign;

  bool integer = format.wFormatTag == WAVE_FORMAT_PCM;
  bool floating = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
      format.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    integer = sameGuid(extensible.SubFormat, subtypePcm);
    floating = sameGuid(extensible.SubFormat, subtypeFloat);
  }
  if (!integer && !floating) fail("Формат источника звука не поддерживается.");
  if (floating ? result.bits != 32 : !integerWidth(result.bits)) fail("Разрядность звука не поддерживается.");
  // A device that claims no channels, no rate or frames narrower than its samples cannot be read.
  if (result.channels == 0 || result.rate == 0 || result.bytesPerFrame < result.channels * result.bits / 8)
    fail("Формат источника звука не поддерживается.");
  result.floating = floating;
  return result;
}

void convertToMono(const std::byte* data, std::uint32_t frames, const SampleFormat& format,
                   std::vector<float>& mono) {
  mono.resize(frames);
  const std::uint32_t sampleBytes = format.bits / 8;
  // Summed in double: the average of finite floats is finite, their sum need not be as a float.
  const double scale = (format.floating ? 1.0 : std::ldexp(1.0, -31)) / format.channels;
  for (std::uint32_t frame = 0; frame < frames; ++frame) {
    const std::byte* at = data + std::size_t{frame} * format.bytesPerFrame;
    double sum = 0;
    for (std::uint32_t channel = 0; channel < format.channels; ++channel, at += sampleBytes)
      sum += format.floating ? floatSample(at) : integerSample(at, format.bits);
    mono[frame] = static_cast<float>(sum * scale);
  }
}

}  // namespace purrnote
