#pragma once
// User-interface part of Win32 as modelled off Windows: windows, window
// classes, messages, subclassing, focus, input state, brushes and the
// per-thread DPI awareness. Included by platform/win32.h; module code includes
// that file and calls these with their Windows names.

#include "platform/win32.h"

#if !defined(_WIN32)

#include <cstdint>

using SHORT = int16_t;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using COLORREF = DWORD;
using HGDIOBJ = void *;
using LPVOID = void *;

// Left incomplete on purpose: the pointer only carries a small negative number and must not be
// dereferenced. The distinct type stops a window handle from being passed as a DPI context.
struct DPI_AWARENESS_CONTEXT__;
using DPI_AWARENESS_CONTEXT = DPI_AWARENESS_CONTEXT__ *;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};
// The sum has no padding: two 4-byte fields, an 8-byte procedure, two 4-byte fields, then seven
// 8-byte handles and pointers, so 8 + 8 + 8 + 56 = 80. Reordering or resizing a field can break
// this.
static_assert(sizeof(WNDCLASSEXW) == 80, "WNDCLASSEXW is 80 bytes on 64-bit Windows");

// In Win32, lParam of WM_NCCREATE and WM_CREATE points to this. Height precedes width and y
// precedes x, the reverse of the CreateWindowExW arguments, so positional initialisers need care.
struct CREATESTRUCTW {
    // Carries the last argument of CreateWindowExW, the usual way to hand an object pointer to a
    // window procedure before GWLP_USERDATA has been set.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// In Win32, lParam of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED points to this. During the
// first, a handler may edit the fields to alter the move; the SWP_ bits in flags say which of them
// count.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Handle sentinels.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
// The table's isSentinel() lists 0, -1, -2 and -3, so find() does not adopt these values as
// foreign windows.
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))
// Same value as HWND_TOP; the parameter it is passed to decides whether it means a parent or a
// stacking position.
#define HWND_DESKTOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))

// These five values, -1 to -5, are exactly the range validDpi() accepts, so a further context
// needs that check widened. The numbers are labels, not a scale: -5 is again an unaware mode.
#define DPI_AWARENESS_CONTEXT_UNAWARE (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-1)))
#define DPI_AWARENESS_CONTEXT_SYSTEM_AWARE (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-2)))
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-3)))
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4)))
#define DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-5)))

// The bit pattern is that of the smallest int, -2147483648. The literal is unsigned, hence the
// explicit cast.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Error codes.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
// Set by deniedBuiltin() when a change is aimed at the desktop or the message-only root.
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NOT_FOUND = 1168;
// findOrFail() sets this for a handle that find() cannot resolve; findLive() also sets it for a
// window whose teardown has begun.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// This is the top bit, so a style read through the signed LONG of GetWindowLongW comes out
// negative; convert it to DWORD before comparing.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, one of them WS_BORDER. Test with (style & WS_CAPTION) == WS_CAPTION, since a plain
// non-zero test also matches a window that has only a border.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Shares its bit with WS_MAXIMIZEBOX; Windows reads it as a tab stop on controls and as the
// maximise box on captioned windows.
constexpr DWORD WS_TABSTOP = 0x00010000;
// Caption, system menu, thick frame and both boxes: 0xC00000 + 0x80000 + 0x40000 + 0x20000 +
// 0x10000 = 0xCF0000.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// Window long indexes.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
// dispatch() copies the procedure and the subclass list together before its first call, so a
// procedure replaced by a running handler takes effect with the next message.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
// Despite the name, on Windows this sets the owner of a top-level window; SetParent changes the
// parent. Ownership matters at teardown, because destroyTree() destroys owned windows first.
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWLP_USERDATA = -21;

// Class long indexes.
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCLP_WNDPROC = -24;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
// The NO flags switch a part off, so flags of 0 asks for a move, a resize and a restack together.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// GetAncestor and GetWindow.
constexpr UINT GA_PARENT = 1;
// rootOf() climbs parents and stops just below the desktop or message-only root, so the result is
// a top-level window.
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
// destroyTree() sends this after owned windows are gone but while children still exist. It reads
// the child list afterwards, so a child moved elsewhere by the handler survives.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NCCREATE = 0x0081;
// Sent once the children are destroyed and just before the table entry is erased, which makes it
// the place to release per-window data.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_POINTERUPDATE = 0x0245;
constexpr UINT WM_POINTERDOWN = 0x0246;
constexpr UINT WM_POINTERUP = 0x0247;
constexpr UINT WM_USER = 0x0400;

constexpr UINT SIZE_RESTORED = 0;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

// Virtual keys.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_F12 = 0x7B;

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xffff); }
// The mask after the shift drops the upper half of a 64-bit value: 0x100140020 gives 0x14.
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xffff); }
// The step through SHORT restores the sign, as positions left of the primary monitor are negative.
// For 0x0014FFF6 the low word is 65526, which becomes -10, while GET_Y_LPARAM gives 20.
constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(v)))); }
constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<int>(static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(v)))); }
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    // Red sits in the lowest byte, unlike the usual web order: RGB(0x11, 0x22, 0x33) gives
    // 0x00332211.
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xff); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xff); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xff); }

// Last error (per thread).
VPLATFORM_API DWORD GetLastError();
// Lookups that succeed leave the old error in place. Clear it with 0 before a call such as
// SetWindowLongPtrW, whose 0 result may be either a failure or the previous value.
VPLATFORM_API void SetLastError(DWORD error);

// Window classes.
VPLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW *windowClass);
VPLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
VPLATFORM_API ULONG_PTR GetClassLongPtrW(HWND window, int index);
VPLATFORM_API ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
VPLATFORM_API int GetClassNameW(HWND window, LPWSTR buffer, int maxCount);

// Windows.
VPLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                   int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
VPLATFORM_API BOOL DestroyWindow(HWND window);
VPLATFORM_API BOOL IsWindow(HWND window);
VPLATFORM_API BOOL IsWindowVisible(HWND window);
VPLATFORM_API BOOL IsChild(HWND parent, HWND window);
VPLATFORM_API HWND GetDesktopWindow();
VPLATFORM_API HWND SetParent(HWND window, HWND newParent);
VPLATFORM_API HWND GetParent(HWND window);
VPLATFORM_API HWND GetAncestor(HWND window, UINT flags);
VPLATFORM_API HWND GetWindow(HWND window, UINT command);
VPLATFORM_API HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
VPLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
VPLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
VPLATFORM_API BOOL ShowWindow(HWND window, int command);
VPLATFORM_API BOOL GetWindowRect(HWND window, RECT *rect);
VPLATFORM_API BOOL GetClientRect(HWND window, RECT *rect);
VPLATFORM_API BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);
VPLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
VPLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
VPLATFORM_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
VPLATFORM_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
VPLATFORM_API LONG GetWindowLongW(HWND window, int index);
VPLATFORM_API LONG SetWindowLongW(HWND window, int index, LONG value);
VPLATFORM_API LONG GetWindowLongA(HWND window, int index);
VPLATFORM_API LONG SetWindowLongA(HWND window, int index, LONG value);

// Window properties.
VPLATFORM_API BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
VPLATFORM_API HANDLE GetPropW(HWND window, LPCWSTR name);
VPLATFORM_API HANDLE RemovePropW(HWND window, LPCWSTR name);

// Messages: sent ones are delivered at once through the subclass chain and
// then the window procedure; posted ones wait in the model's queue.
VPLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VPLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VPLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VPLATFORM_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
VPLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Common-controls subclassing.
VPLATFORM_API BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData);
VPLATFORM_API BOOL GetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR *refData);
// A subclass is identified by procedure and id together. callNext() looks each entry up again
// before calling it, so one removed in the middle of a message is skipped.
VPLATFORM_API BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
// Called from a subclass procedure to pass the message on. Within one dispatch callNext() only
// moves forward: with entries A and B, A's call reaches B and B's reaches the window procedure,
// which runs at most once; later calls yield 0.
VPLATFORM_API LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Activation, focus and input state.
VPLATFORM_API HWND GetActiveWindow();
VPLATFORM_API HWND SetActiveWindow(HWND window);
VPLATFORM_API HWND GetForegroundWindow();
VPLATFORM_API BOOL SetForegroundWindow(HWND window);
VPLATFORM_API HWND GetFocus();
VPLATFORM_API HWND SetFocus(HWND window);
VPLATFORM_API BOOL GetCursorPos(POINT *point);
VPLATFORM_API BOOL SetCursorPos(int x, int y);
// On Windows the high bit means the key is down, so the SHORT is negative, and the low bit is the
// toggle state of keys such as VK_CAPITAL.
VPLATFORM_API SHORT GetKeyState(int virtualKey);
VPLATFORM_API SHORT GetAsyncKeyState(int virtualKey);

// Brushes.
VPLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour);
VPLATFORM_API HGDIOBJ GetStockObject(int index);
VPLATFORM_API BOOL DeleteObject(HGDIOBJ object);

// What GetProcAddress answers for the system user-interface library: the
// per-thread DPI-awareness functions ("GetWindowDpiAwarenessContext",
// "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext",
// "IsValidDpiAwarenessContext", "AreDpiAwarenessContextsEqual"); null for
// any other name, or when the model plays a system without them.
VPLATFORM_API FARPROC platformUser32Proc(const char *name);

// The instance handle of the process executable, what GetModuleHandleW(nullptr)
// answers on Windows.
VPLATFORM_API HINSTANCE platformExecutableInstance();

#endif
