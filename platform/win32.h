#pragma once
// Win32 as the module uses it. On Windows this is <windows.h>; elsewhere it
// is our in-process model (see platform/win32_model.h for test controls).

#if defined(_WIN32)
#  include <windows.h>
// What the model declares beyond <windows.h>: subclassing, the shell's
// administrator check and its registry reads.
#  include <commctrl.h>
#  include <shlobj.h>
#  include <shlwapi.h>
#else

#include "base/export.h"
#include "base/unknown.h"

#include <cstdint>
#include <string>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using ATOM = uint16_t;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t *;
using LPWSTR = wchar_t *;

struct HWND__;
using HWND = HWND__ *;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__ *;
using HMODULE = HINSTANCE;
struct HBRUSH__;
using HBRUSH = HBRUSH__ *;
struct HCURSOR__;
using HCURSOR = HCURSOR__ *;
using HICON = HCURSOR;
struct HMENU__;
using HMENU = HMENU__ *;
struct HKEY__;
using HKEY = HKEY__ *;
using HANDLE = void *;
using FARPROC = void (*)();

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

#include "platform/ole.h"
#include "platform/win32_window.h"
#include "platform/win32_system.h"
#include "platform/win32_version.h"
#endif
