#pragma once
// File version resources and the system tick count of the Win32 model. The
// version blocks come from a module table that tests fill
// (platform/testing_system.h).

#include "platform/win32.h"

#if !defined(_WIN32)

#ifndef VS_FFI_SIGNATURE
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#endif

// The fixed part of a version resource, as the system lays it out.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Milliseconds since the system started, wrapping after about 49.7 days.
VPLATFORM_API DWORD GetTickCount();

// Size of the version block of a file; 0 when it has none.
VPLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD *handle);
VPLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, void *data);
// Only the root block "\\" is modelled: its value and the value's length.
VPLATFORM_API BOOL VerQueryValueW(const void *block, LPCWSTR subBlock, void **buffer, UINT *length);

// Functions, so that an argument already a DWORD_PTR is not cast to itself.
constexpr WORD loWordOf(DWORD_PTR l) { return WORD(l & 0xffffu); }
constexpr WORD hiWordOf(DWORD_PTR l) { return WORD((l >> 16) & 0xffffu); }
#ifndef LOWORD
#define LOWORD(l) loWordOf(l)
#endif
#ifndef HIWORD
#define HIWORD(l) hiWordOf(l)
#endif

namespace win32model {
// Module table lookups for GetModuleHandleW and GetModuleFileNameW; null or
// false when the table does not name it.
HMODULE versionModuleByName(const std::wstring &loweredName);
bool versionModulePath(HMODULE module, std::wstring &path);
} // namespace win32model

#endif
