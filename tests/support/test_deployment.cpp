// The update settings of test programs: the test publisher's public key and no built-in channel
// (tests hand their loopback channel to the feed themselves).
#include "update/deployment.h"

namespace purrnote {

std::string_view packagePublisherKey() {
  return "uZ6OVyuKKKqKcgMU1AEb+f62YaJMLyFxD1jFGqLzdlk=";
}

std::string_view channelConfiguration() {
  return {};
}

}  // namespace purrnote
