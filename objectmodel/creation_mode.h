#pragma once
// Tests of the creation-flags value a host passes to CreateCEFWebView. They
// compare the whole value, not bits: 3 has both, 5 has neither.

#include <cstdint>

constexpr bool hasModeBit1(int32_t mode) { return mode == 1 || mode == 3; }
constexpr bool hasModeBit2(int32_t mode) { return mode == 2 || mode == 3; }
