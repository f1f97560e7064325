// The Russian sentence an action fails with, or "" when it succeeds.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace purrnote::testing {

inline std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

}  // namespace purrnote::testing
