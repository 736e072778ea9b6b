#pragma once
// Test controls of the in-process Win32 model. Tests reach them through
// hostsim/testing_win32.h; the module never includes this file.

#include "platform/win32.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)

namespace win32model {

// Makes the named call (its Windows name, e.g. "SetParent") fail with the
// error: `times` calls in a row, or every call when times is negative.
VPLATFORM_API void failCall(const char *function, DWORD error, int times = 1);
VPLATFORM_API void failCallAlways(const char *function, DWORD error);
VPLATFORM_API void clearFailures();
// How often the named call was made since the last reset.
VPLATFORM_API int callCount(const char *function);

struct SubclassEntry {
    SUBCLASSPROC proc;
    UINT_PTR id;
    DWORD_PTR refData;
};

// A copy of one window's record.
struct WindowRecord {
    bool exists = false;
    bool foreign = false;     // adopted from an unknown handle (a Qt native id)
    bool messageOnly = false; // a child of the message-only root
    std::wstring className;
    std::wstring windowName;
    HWND parent = nullptr;    // null for top-level and message-only windows
    HWND owner = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};              // position in the parent's client area, size
    bool visible = false;     // WS_VISIBLE of the window itself
    int zOrder = -1;          // 0 = topmost among its siblings
    WNDPROC windowProc = nullptr;
    std::map<std::wstring, HANDLE> properties;
    std::vector<SubclassEntry> subclasses; // first is called first
    std::vector<HWND> children;            // in z-order, front first
    int invalidations = 0;
    UINT lastPosFlags = 0;          // flags of the last SetWindowPos
    HWND lastInsertAfter = nullptr; // insert-after argument of that call
    int setPosCount = 0;
    DPI_AWARENESS_CONTEXT dpiAwareness = nullptr;
};
VPLATFORM_API WindowRecord window(HWND window);

// Windows made by CreateWindowExW that are still alive (adopted foreign
// windows and the desktop are not counted).
VPLATFORM_API int liveWindowCount();
VPLATFORM_API int liveWindowCount(const std::wstring &className);
VPLATFORM_API std::vector<HWND> liveWindows();
VPLATFORM_API int foreignWindowCount();
VPLATFORM_API bool isClassRegistered(const std::wstring &className);
// The background brush of a registered class and its colour (-1 when none).
VPLATFORM_API HBRUSH classBackground(const std::wstring &className);
VPLATFORM_API long long brushColour(HBRUSH brush);
// Solid brushes made by CreateSolidBrush and not yet deleted.
VPLATFORM_API int liveBrushCount();

// Input and activation state.
VPLATFORM_API void setCursorPos(POINT point);
VPLATFORM_API void setKeyState(int virtualKey, SHORT state);
VPLATFORM_API void setAsyncKeyState(int virtualKey, SHORT state);
VPLATFORM_API void setActiveWindow(HWND window);
VPLATFORM_API void setForegroundWindow(HWND window);
VPLATFORM_API void setDesktopRect(RECT rect);

// DPI awareness: of a window, the default of threads, and whether the system
// offers the per-thread functions at all.
VPLATFORM_API void setWindowDpiAwareness(HWND window, DPI_AWARENESS_CONTEXT context);
VPLATFORM_API void setDefaultThreadDpiAwareness(DPI_AWARENESS_CONTEXT context);
VPLATFORM_API void setDpiFunctionsAvailable(bool available);
// The calling thread's awareness as one of the DPI_AWARENESS_CONTEXT_* values.
VPLATFORM_API DPI_AWARENESS_CONTEXT threadDpiAwareness();

// Calls that change windows, oldest first (the newest 1,000), one line each
// with handles in decimal and flags in hex:
//   "SetWindowPos <window> <insertAfter> <x> <y> <cx> <cy> 0x<flags>"
//   "ShowWindow <window> <command>"      "SetParent <window> <parent>"
//   "SetWindowLong <window> style|exstyle 0x<value>"
//   "EnableWindow <window> 0|1"          "SetForegroundWindow <window>"
//   "SetCursorPos <x> <y>"
VPLATFORM_API std::vector<std::string> callJournal();
VPLATFORM_API void clearCallJournal();
// What DefWindowProcW answers for a message it has no behaviour of its own
// for (default 0).
VPLATFORM_API void setDefWindowProcAnswer(UINT message, LRESULT answer);
// Messages sent to the window by threads other than the one that created it.
VPLATFORM_API int foreignThreadSends(HWND window);
// What platformWindowsVersion answers (default 0xC0, Windows 10).
VPLATFORM_API void setWindowsVersion(int version);

// Posted messages wait until the test delivers them.
VPLATFORM_API int postedMessageCount();
VPLATFORM_API int deliverPostedMessages();

// Forgets every window (without messages), class, brush, property, failure,
// counter and input state.
VPLATFORM_API void reset();

} // namespace win32model

#endif
