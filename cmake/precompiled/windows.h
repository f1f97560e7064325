// What the product's sources share of the precompiled headers: the Windows headers alone. GCC 12
// reports false out-of-bounds copies inside <string> at -O3 when the standard headers come
// precompiled, so the product parses those itself; tests, built at -Og, take them precompiled too.
#pragma once
#pragma GCC system_header

#include <windows.h>
