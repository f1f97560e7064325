// What test programs include besides the common headers, compiled once per build.
#pragma once
#pragma GCC system_header

#include "cmake/precompiled/common.h"

#include <gtest/gtest.h>
