#pragma once
// The window table of the Win32 model and its message dispatch, shared by the
// calls (platform/win32_window.cpp) and the test controls
// (platform/win32_model.cpp). Internal to the platform library.

#include "platform/win32.h"
#include "platform/win32_model.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if !defined(_WIN32)

namespace win32table {

constexpr uintptr_t kDesktop = 0x3fff0010;
constexpr uintptr_t kMessageRoot = 0x3fff0020;
constexpr uintptr_t kFirstHandle = 0x40000000; // above X11 ids and Qt's offscreen counters
constexpr uintptr_t kFirstBrush = 0x50000000;
constexpr uintptr_t kStockBase = 0x5fff0000;
const wchar_t kForeignClass[] = L"Qt5QWindowIcon";
constexpr size_t kRetiredForeignCap = 1000;

struct Window {
    uintptr_t handle = 0;
    std::wstring className;
    std::wstring name;
    uintptr_t parent = 0; // kDesktop for top-level, kMessageRoot for message-only
    uintptr_t owner = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    std::map<std::wstring, HANDLE> props;
    std::vector<win32model::SubclassEntry> subclasses; // front is called first
    std::vector<uintptr_t> children;                   // front is topmost
    int invalidations = 0;
    UINT lastPosFlags = 0;
    uintptr_t lastInsertAfter = 0;
    int setPosCount = 0;
    intptr_t dpi = -4;
    bool foreign = false;
    bool builtin = false;
    bool destroying = false;
    DWORD thread = 0; // the creating thread (GetWindowThreadProcessId)
};

struct WindowClass {
    std::wstring name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    uintptr_t background = 0;
    UINT style = 0;
    ATOM atom = 0;
};

struct Failure {
    DWORD error = 0;
    int remaining = 0; // negative: always
};

struct Posted {
    uintptr_t window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct State {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Window> windows;
    std::unordered_set<uintptr_t> retired;
    std::deque<uintptr_t> retiredForeign; // the adopted ones among them, oldest first
    std::map<std::wstring, WindowClass> classes; // key: lower-case name
    uintptr_t nextHandle = kFirstHandle;
    ATOM nextAtom = 0xc000;
    std::map<std::string, Failure> failures;
    std::map<std::string, int> calls;
    std::unordered_map<uintptr_t, COLORREF> brushes;
    uintptr_t nextBrush = kFirstBrush;
    POINT cursor{0, 0};
    std::map<int, SHORT> keys;
    std::map<int, SHORT> asyncKeys;
    uintptr_t active = 0;
    uintptr_t foreground = 0;
    uintptr_t focus = 0;
    std::deque<Posted> posted;
    bool dpiAvailable = true;
    intptr_t defaultThreadDpi = -4;
    RECT desktopRect{0, 0, 1920, 1080};
    std::deque<std::string> journal;          // the newest kJournalCap calls that change windows
    std::map<UINT, LRESULT> defWindowAnswers; // DefWindowProcW answers set by a test
    std::map<uintptr_t, int> foreignSends;    // messages sent to a window from another thread
    int windowsVersion = 0xC0;

    State() { addBuiltins(); }

    void addBuiltins()
    {
        Window desktop;
        desktop.handle = kDesktop;
        desktop.className = L"#32769";
        desktop.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        desktop.builtin = true;
        windows[kDesktop] = desktop;
        Window root;
        root.handle = kMessageRoot;
        root.className = L"Message";
        root.builtin = true;
        windows[kMessageRoot] = root;
    }
};

State &state();

constexpr size_t kJournalCap = 1000;
// Appends one line to the call journal (under the model's lock).
void note(State &st, std::string line);
// The calling thread's model thread id, 1 for the first thread that asks.
DWORD currentThreadId();

extern thread_local DWORD t_lastError;
extern thread_local bool t_dpiSet;
extern thread_local intptr_t t_dpi;

std::wstring lower(const std::wstring &s);
uintptr_t hv(HWND h);
HWND hw(uintptr_t v);
bool isStock(uintptr_t v);
bool isSentinel(uintptr_t v);
bool injected(State &st, const char *function);
void linkOnTop(State &st, uintptr_t parent, uintptr_t child);
Window *find(State &st, uintptr_t v, bool adopt = true);
// Ties an adopted handle to the QWindow that has it, if any: the model's
// window goes when Qt destroys that native window. Any thread, under the
// model's lock (platform/win32_qt_windows.cpp).
void watchQtWindow(uintptr_t v);
Window *findOrFail(State &st, HWND h);
Window *findLive(State &st, HWND h);
bool deniedBuiltin(const Window &w);
bool counted(State &st, const char *function);
bool uncounted(State &, const char *);

// How a call enters the model: answers true when it is to fail at once.
using Entry = bool (*)(State &, const char *);

template <class F>
auto withState(F &&body)
{
    State &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    return body(st);
}

// Runs body(st) under the lock once the call has entered; a call refused on
// entry answers R{} (0, FALSE or null). The lock is released on return, so
// messages are sent only after this.
template <class R, class F>
R lockedCall(Entry entry, const char *function, F &&body)
{
    return withState([&](State &st) -> R { return entry(st, function) ? R{} : body(st); });
}

// The same for a call on one window: an unknown handle answers R{} with
// ERROR_INVALID_WINDOW_HANDLE.
template <class R, class F>
R windowCall(Entry entry, const char *function, HWND h, F &&body)
{
    return lockedCall<R>(entry, function, [&](State &st) -> R {
        Window *w = findOrFail(st, h);
        return w ? body(st, *w) : R{};
    });
}

bool isBuiltin(uintptr_t v);
void unlinkChild(State &st, uintptr_t parent, uintptr_t child);
bool isDescendant(State &st, uintptr_t ancestor, uintptr_t v);
uintptr_t rootOf(State &st, uintptr_t v);

// --- message dispatch --------------------------------------------------------

struct Frame {
    uintptr_t window;
    std::vector<win32model::SubclassEntry> chain;
    size_t next = 0;
    WNDPROC proc = nullptr;
    bool procCalled = false;
};

extern thread_local std::vector<Frame *> t_frames;

LRESULT callNext(Frame &f, HWND h, UINT m, WPARAM w, LPARAM l);
LRESULT dispatch(HWND h, UINT m, WPARAM w, LPARAM l);
LPARAM makeLParam(int lo, int hi);
void destroyTree(uintptr_t v);

// --- per-thread DPI awareness ------------------------------------------------

bool validDpi(intptr_t v);
intptr_t currentThreadDpi();
DPI_AWARENESS_CONTEXT dpiHandle(intptr_t v);
intptr_t dpiValue(DPI_AWARENESS_CONTEXT c);

} // namespace win32table

#endif
