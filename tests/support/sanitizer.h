#pragma once
// VTEST_ASAN is defined in the AddressSanitizer build, whose allocator keeps
// freed memory in quarantine: heap and peak-memory figures mean nothing there.

#if defined(__SANITIZE_ADDRESS__)
#define VTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VTEST_ASAN 1
#endif
#endif
