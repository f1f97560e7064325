#include "speakers/package_fetch.h"

#include <exception>

#include "speakers/package_download.h"

namespace purrnote {

SpeakerPackageFetch::~SpeakerPackageFetch() {
  stop();
}

void SpeakerPackageFetch::stop() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

void SpeakerPackageFetch::start(const std::string& origin, const std::filesystem::path& appData,
                                const SpeakerPackage& table) {
  if (thread_.joinable()) return;
  cancel_ = false;
  finished_ = false;
  received_ = 0;
  failure_.clear();
  thread_ = std::thread([this, origin, appData, table] {
    try {
      downloadSpeakerPackage(
          origin, appData, received_, [this] { return cancel_.load(); }, table);
    } catch (const std::exception& error) {
      failure_ = error.what();
    }
    finished_ = true;
  });
}

std::optional<std::string> SpeakerPackageFetch::collect() {
  if (!thread_.joinable() || !finished_) return std::nullopt;
  thread_.join();
  return failure_;
}

}  // namespace purrnote
