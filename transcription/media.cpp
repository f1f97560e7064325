#include "transcription/media.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>

#include "foundation/errors.h"
#include "transcription/samples.h"

namespace purrnote {

namespace {

constexpr DWORD audioStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

Com<IMFMediaType> pcmType(std::uint32_t channels, std::uint32_t rate) {
  Com<IMFMediaType> type;
  if (FAILED(MFCreateMediaType(type.put())) || FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
      FAILED(type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM)) ||
      FAILED(type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels)) ||
      FAILED(type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate)) ||
      FAILED(type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)) ||
      FAILED(type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, channels * 2)) ||
      FAILED(type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * channels * 2)))
    fail("Не удалось создать формат PCM.");
  return type;
}

// Sets the output type and checks that the reader really delivers it.
bool acceptsOutput(IMFSourceReader* reader, std::uint32_t channels, std::uint32_t rate) {
  if (FAILED(reader->SetCurrentMediaType(audioStream, nullptr, pcmType(channels, rate).get()))) return false;
  Com<IMFMediaType> current;
  UINT32 currentChannels = 0;
  UINT32 currentRate = 0;
  return SUCCEEDED(reader->GetCurrentMediaType(audioStream, current.put())) &&
         SUCCEEDED(current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &currentChannels)) &&
         SUCCEEDED(current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &currentRate)) &&
         currentChannels == channels && currentRate == rate;
}

double reportedDuration(IMFSourceReader* reader) {
  Com<IMFMediaType> video;
  // A video track makes the container's duration meaningless for the audio.
  if (reader->GetNativeMediaType(static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM), 0, video.put()) !=
      MF_E_INVALIDSTREAMNUMBER)
    return 0;
  PROPVARIANT value;
  PropVariantInit(&value);
  double seconds = 0;
  if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                 MF_PD_DURATION, &value)) &&
      value.vt == VT_UI8)
    seconds = static_cast<double>(value.uhVal.QuadPart) / 10'000'000.0;
  PropVariantClear(&value);
  return seconds;
}

}  // namespace

MediaFoundation::MediaFoundation() {
  if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_LITE))) fail("Media Foundation недоступен.");
}

MediaFoundation::~MediaFoundation() {
  MFShutdown();
}

Media::Media(const std::filesystem::path& path, bool twoChannels, bool sixteenKilohertz) {
  if (FAILED(MFCreateSourceReaderFromURL(path.c_str(), nullptr, reader_.put())))
    fail("Формат аудио не поддерживается.");
  if (FAILED(reader_->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE)))
    fail("Не удалось выбрать аудиодорожку.");
  if (FAILED(reader_->SetStreamSelection(audioStream, TRUE))) fail("В файле нет аудиодорожки.");

  Com<IMFMediaType> native;
  if (FAILED(reader_->GetNativeMediaType(audioStream, 0, native.put())))
    fail("Не удалось определить формат аудио.");
  const UINT32 nativeRate = MFGetAttributeUINT32(native.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND, 24000);
  rate = sixteenKilohertz ? 16000 : nativeRate;
  channels = twoChannels ? 2 : 1;

  // Windows mixes and resamples inside the source reader. Wine 8's reader has no such
  // converter (it refuses with MF_E_TOPO_CODEC_NOT_FOUND), so there the native PCM is
  // decoded and converted here.
  if (!acceptsOutput(reader_.get(), channels, rate)) {
    const UINT32 nativeChannels = MFGetAttributeUINT32(native.get(), MF_MT_AUDIO_NUM_CHANNELS, 0);
    if (nativeChannels == 0 || nativeRate == 0 || !acceptsOutput(reader_.get(), nativeChannels, nativeRate))
      fail("Не удалось декодировать PCM.");
    converter_ = std::make_unique<PcmConverter>(nativeChannels, nativeRate, channels, rate);
    ownConversion = true;
  }
  duration = reportedDuration(reader_.get());
}

Media::~Media() = default;

bool Media::read(std::vector<std::int16_t>& samples) {
  DWORD stream = 0;
  DWORD flags = 0;
  LONGLONG time = 0;
  Com<IMFSample> sample;
  if (FAILED(reader_->ReadSample(audioStream, 0, &stream, &flags, &time, sample.put())) ||
      (flags & MF_SOURCE_READERF_ERROR))
    fail("Не удалось прочитать аудио.");
  const bool ended = flags & MF_SOURCE_READERF_ENDOFSTREAM;
  if (sample) {
    Com<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.put()))) fail("Не удалось преобразовать аудио.");
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) fail("Не удалось прочитать PCM.");
    try {
      const std::span<const std::int16_t> block(reinterpret_cast<const std::int16_t*>(data), length / 2);
      if (converter_)
        converter_->push(block, samples);
      else
        samples.insert(samples.end(), block.begin(), block.end());
    } catch (...) {
      buffer->Unlock();
      throw;
    }
    buffer->Unlock();
  }
  if (ended && converter_) converter_->finish(samples);
  return !ended;
}

}  // namespace purrnote
