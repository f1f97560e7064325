// The standard and Windows headers that most of the tests' sources include, compiled once per
// build (cmake/PurrnoteTarget.cmake). They are system headers here as anywhere else: their own
// warnings are not ours.
#pragma once
#pragma GCC system_header

#include "cmake/precompiled/windows.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
