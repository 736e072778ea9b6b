// In-process model of the Win32 window manager. One table of windows for the
// process, guarded by one mutex that is never held while a window procedure
// or subclass procedure runs.

#include "platform/win32.h"
#include "platform/win32_model.h"

#include <algorithm>
#include <cwctype>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr uintptr_t kDesktop = 0x3fff0010;
constexpr uintptr_t kMessageRoot = 0x3fff0020;
constexpr uintptr_t kFirstHandle = 0x40000000; // above X11 ids and Qt's offscreen counters
constexpr uintptr_t kFirstBrush = 0x50000000;
constexpr uintptr_t kStockBase = 0x5fff0000;
const wchar_t kForeignClass[] = L"Qt5QWindowIcon";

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

State &state()
{
    static State *s = new State; // outlives every static destructor that may still call in
    return *s;
}

thread_local DWORD t_lastError = 0;
thread_local bool t_dpiSet = false;
thread_local intptr_t t_dpi = -4;

std::wstring lower(const std::wstring &s)
{
    std::wstring r = s;
    for (auto &c : r)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return r;
}

uintptr_t hv(HWND h) { return reinterpret_cast<uintptr_t>(h); }
HWND hw(uintptr_t v) { return reinterpret_cast<HWND>(v); }

bool isStock(uintptr_t v) { return v >= kStockBase && v < kStockBase + 0x100; }

bool isSentinel(uintptr_t v)
{
    const auto s = static_cast<intptr_t>(v);
    return v == 0 || s == -1 || s == -2 || s == -3;
}

// Counts the call and answers whether a test made it fail; sets the error.
bool injected(State &st, const char *function)
{
    ++st.calls[function];
    auto it = st.failures.find(function);
    if (it == st.failures.end())
        return false;
    Failure &f = it->second;
    const DWORD error = f.error;
    if (f.remaining > 0 && --f.remaining == 0)
        st.failures.erase(it);
    t_lastError = error;
    return true;
}

// Puts the child in front of its new siblings.
void linkOnTop(State &st, uintptr_t parent, uintptr_t child)
{
    auto &siblings = st.windows[parent].children;
    siblings.insert(siblings.begin(), child);
}

// The window for a handle; an unknown, never-issued handle is adopted as a
// foreign top-level window (a native id that Qt made).
Window *find(State &st, uintptr_t v, bool adopt = true)
{
    auto it = st.windows.find(v);
    if (it != st.windows.end())
        return &it->second;
    if (!adopt || isSentinel(v) || st.retired.count(v) || (v >= kFirstHandle && v < st.nextHandle)
        || st.brushes.count(v) || isStock(v))
        return nullptr;
    Window w;
    w.handle = v;
    w.className = kForeignClass;
    w.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE;
    w.parent = kDesktop;
    w.proc = &DefWindowProcW;
    w.foreign = true;
    w.dpi = -4;
    Window &stored = st.windows[v] = w;
    linkOnTop(st, kDesktop, v);
    return &stored;
}

// The window, or null with ERROR_INVALID_WINDOW_HANDLE.
Window *findOrFail(State &st, HWND h)
{
    Window *w = find(st, hv(h));
    if (!w)
        t_lastError = ERROR_INVALID_WINDOW_HANDLE;
    return w;
}

// A window that is not being torn down, or null with ERROR_INVALID_WINDOW_HANDLE.
Window *findLive(State &st, HWND h)
{
    Window *w = find(st, hv(h));
    if (!w || w->destroying) {
        t_lastError = ERROR_INVALID_WINDOW_HANDLE;
        return nullptr;
    }
    return w;
}

// The desktop and the message-only root refuse changes with ERROR_ACCESS_DENIED.
bool deniedBuiltin(const Window &w)
{
    if (w.builtin)
        t_lastError = ERROR_ACCESS_DENIED;
    return w.builtin;
}

// Counts the call; no failure can be injected into it.
bool counted(State &st, const char *function)
{
    ++st.calls[function];
    return false;
}

// Neither counted nor open to injected failures.
bool uncounted(State &, const char *) { return false; }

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

bool isBuiltin(uintptr_t v) { return v == kDesktop || v == kMessageRoot; }

void unlinkChild(State &st, uintptr_t parent, uintptr_t child)
{
    auto it = st.windows.find(parent);
    if (it == st.windows.end())
        return;
    auto &c = it->second.children;
    c.erase(std::remove(c.begin(), c.end(), child), c.end());
}

bool isDescendant(State &st, uintptr_t ancestor, uintptr_t v)
{
    while (v && !isBuiltin(v)) {
        if (v == ancestor)
            return true;
        auto it = st.windows.find(v);
        if (it == st.windows.end())
            return false;
        v = it->second.parent;
    }
    return false;
}

uintptr_t rootOf(State &st, uintptr_t v)
{
    for (;;) {
        auto it = st.windows.find(v);
        if (it == st.windows.end() || isBuiltin(it->second.parent) || it->second.parent == 0)
            return v;
        v = it->second.parent;
    }
}

// --- message dispatch --------------------------------------------------------

struct Frame {
    uintptr_t window;
    std::vector<win32model::SubclassEntry> chain;
    size_t next = 0;
    WNDPROC proc = nullptr;
    bool procCalled = false;
};

thread_local std::vector<Frame *> t_frames;

// Whether the entry is still installed on the window, with its reference
// data as it is now.
bool stillInstalled(uintptr_t v, const win32model::SubclassEntry &e, DWORD_PTR &ref)
{
    return withState([&](State &st) {
        auto it = st.windows.find(v);
        if (it == st.windows.end())
            return false;
        for (const auto &s : it->second.subclasses)
            if (s.proc == e.proc && s.id == e.id) {
                ref = s.refData;
                return true;
            }
        return false;
    });
}

LRESULT callNext(Frame &f, HWND h, UINT m, WPARAM w, LPARAM l)
{
    while (f.next < f.chain.size()) {
        const auto e = f.chain[f.next++];
        DWORD_PTR ref = e.refData;
        if (!stillInstalled(f.window, e, ref))
            continue;
        return e.proc(h, m, w, l, e.id, ref);
    }
    if (f.procCalled || !f.proc)
        return 0;
    f.procCalled = true;
    return f.proc(h, m, w, l);
}

struct FrameScope {
    explicit FrameScope(Frame *f) { t_frames.push_back(f); }
    ~FrameScope() { t_frames.pop_back(); }
};

LRESULT dispatch(HWND h, UINT m, WPARAM w, LPARAM l)
{
    Frame f;
    f.window = hv(h);
    const bool found = withState([&](State &st) {
        auto it = st.windows.find(f.window);
        if (it == st.windows.end() || it->second.builtin)
            return false;
        f.chain = it->second.subclasses;
        f.proc = it->second.proc;
        return true;
    });
    if (!found)
        return 0;
    FrameScope scope(&f);
    return callNext(f, h, m, w, l);
}

LPARAM makeLParam(int lo, int hi)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(hi & 0xffff) << 16) | static_cast<uint32_t>(lo & 0xffff));
}

void destroyTree(uintptr_t v)
{
    State &st = state();
    std::vector<uintptr_t> owned;
    std::vector<uintptr_t> children;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        auto it = st.windows.find(v);
        if (it == st.windows.end() || it->second.destroying)
            return;
        it->second.destroying = true;
        it->second.style &= ~WS_VISIBLE;
        for (const auto &kv : st.windows)
            if (kv.second.owner == v && !kv.second.destroying)
                owned.push_back(kv.first);
    }
    for (uintptr_t o : owned)
        destroyTree(o);
    dispatch(hw(v), WM_DESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        auto it = st.windows.find(v);
        if (it != st.windows.end())
            children = it->second.children;
    }
    for (uintptr_t c : children)
        destroyTree(c);
    dispatch(hw(v), WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.windows.find(v);
    if (it == st.windows.end())
        return;
    unlinkChild(st, it->second.parent, v);
    // Children that were re-parented away during teardown stay alive; any
    // left here were destroyed above.
    st.windows.erase(it);
    st.retired.insert(v);
    if (st.active == v)
        st.active = 0;
    if (st.foreground == v)
        st.foreground = 0;
    if (st.focus == v)
        st.focus = 0;
    for (auto &kv : st.windows)
        if (kv.second.owner == v)
            kv.second.owner = 0;
}

// --- DPI functions, reached through platformUser32Proc -----------------------

bool validDpi(intptr_t v) { return v <= -1 && v >= -5; }

intptr_t currentThreadDpi()
{
    if (t_dpiSet)
        return t_dpi;
    return withState([](State &st) { return st.defaultThreadDpi; });
}

DPI_AWARENESS_CONTEXT dpiHandle(intptr_t v) { return reinterpret_cast<DPI_AWARENESS_CONTEXT>(v); }
intptr_t dpiValue(DPI_AWARENESS_CONTEXT c) { return reinterpret_cast<intptr_t>(c); }

DPI_AWARENESS_CONTEXT modelGetWindowDpiAwarenessContext(HWND h)
{
    return windowCall<DPI_AWARENESS_CONTEXT>(injected, "GetWindowDpiAwarenessContext", h,
                                             [](State &, Window &w) { return dpiHandle(w.dpi); });
}

DPI_AWARENESS_CONTEXT modelGetThreadDpiAwarenessContext() { return dpiHandle(currentThreadDpi()); }

DPI_AWARENESS_CONTEXT modelSetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT c)
{
    if (!lockedCall<bool>(injected, "SetThreadDpiAwarenessContext", [](State &) { return true; }))
        return nullptr;
    if (!validDpi(dpiValue(c))) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    const intptr_t old = currentThreadDpi();
    t_dpi = dpiValue(c);
    t_dpiSet = true;
    return dpiHandle(old);
}

BOOL modelIsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT c) { return validDpi(dpiValue(c)) ? TRUE : FALSE; }

BOOL modelAreDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT a, DPI_AWARENESS_CONTEXT b)
{
    return validDpi(dpiValue(a)) && dpiValue(a) == dpiValue(b) ? TRUE : FALSE;
}

std::wstring propKey(LPCWSTR name)
{
    const auto v = reinterpret_cast<uintptr_t>(name);
    if (v < 0x10000)
        return L"#" + std::to_wstring(v);
    return name;
}

} // namespace

// --- last error --------------------------------------------------------------

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// --- classes -----------------------------------------------------------------

namespace {

// The registered class of a window, or null with ERROR_ACCESS_DENIED (adopted
// windows have no class here).
WindowClass *classOf(State &st, const Window &w)
{
    auto it = st.classes.find(lower(w.className));
    if (it == st.classes.end()) {
        t_lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return &it->second;
}

} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW *wc)
{
    return lockedCall<ATOM>(injected, "RegisterClassExW", [&](State &st) -> ATOM {
        if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !*wc->lpszClassName
            || !wc->lpfnWndProc) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return 0;
        }
        const std::wstring key = lower(wc->lpszClassName);
        if (st.classes.count(key) || key == lower(kForeignClass)) {
            t_lastError = ERROR_CLASS_ALREADY_EXISTS;
            return 0;
        }
        WindowClass c;
        c.name = wc->lpszClassName;
        c.proc = wc->lpfnWndProc;
        c.instance = wc->hInstance;
        c.background = reinterpret_cast<uintptr_t>(wc->hbrBackground);
        c.style = wc->style;
        c.atom = st.nextAtom++;
        st.classes[key] = c;
        return c.atom;
    });
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    return lockedCall<BOOL>(injected, "UnregisterClassW", [&](State &st) {
        if (!className) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        const std::wstring key = lower(className);
        auto it = st.classes.find(key);
        if (it == st.classes.end()) {
            t_lastError = ERROR_CLASS_DOES_NOT_EXIST;
            return FALSE;
        }
        for (const auto &kv : st.windows)
            if (!kv.second.foreign && !kv.second.builtin && lower(kv.second.className) == key) {
                t_lastError = ERROR_CLASS_HAS_WINDOWS;
                return FALSE;
            }
        st.classes.erase(it);
        return TRUE;
    });
}

ULONG_PTR GetClassLongPtrW(HWND window, int index)
{
    return windowCall<ULONG_PTR>(injected, "GetClassLongPtrW", window, [&](State &st, Window &w) -> ULONG_PTR {
        WindowClass *c = classOf(st, w);
        if (!c)
            return 0;
        switch (index) {
        case GCLP_HBRBACKGROUND: return c->background;
        case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
        default: t_lastError = ERROR_INVALID_INDEX; return 0;
        }
    });
}

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value)
{
    return windowCall<ULONG_PTR>(injected, "SetClassLongPtrW", window, [&](State &st, Window &w) -> ULONG_PTR {
        WindowClass *c = classOf(st, w);
        if (!c)
            return 0;
        ULONG_PTR old = 0;
        switch (index) {
        case GCLP_HBRBACKGROUND:
            old = c->background;
            c->background = static_cast<uintptr_t>(value);
            return old;
        case GCLP_WNDPROC:
            old = reinterpret_cast<ULONG_PTR>(c->proc);
            c->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        default: t_lastError = ERROR_INVALID_INDEX; return 0;
        }
    });
}

int GetClassNameW(HWND window, LPWSTR buffer, int maxCount)
{
    return windowCall<int>(injected, "GetClassNameW", window, [&](State &, Window &w) {
        if (!buffer || maxCount <= 0) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return 0;
        }
        const int n = std::min<int>(static_cast<int>(w.className.size()), maxCount - 1);
        std::copy(w.className.begin(), w.className.begin() + n, buffer);
        buffer[n] = L'\0';
        return n;
    });
}

// --- windows -----------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    CREATESTRUCTW cs{};
    std::wstring clsName;
    const uintptr_t handle = lockedCall<uintptr_t>(injected, "CreateWindowExW", [&](State &st) -> uintptr_t {
        if (!className) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return 0;
        }
        auto cls = st.classes.find(lower(className));
        if (cls == st.classes.end()) {
            t_lastError = ERROR_CANNOT_FIND_WND_CLASS;
            return 0;
        }
        uintptr_t parentValue = kDesktop;
        uintptr_t owner = 0;
        if (parent == HWND_MESSAGE) {
            parentValue = kMessageRoot;
        } else if (parent) {
            Window *p = findLive(st, parent);
            if (!p)
                return 0;
            if (style & WS_CHILD)
                parentValue = p->handle;
            else
                owner = p->builtin ? 0 : rootOf(st, p->handle);
        } else if (style & WS_CHILD) {
            t_lastError = ERROR_TLW_WITH_WSCHILD;
            return 0;
        }
        const uintptr_t created = st.nextHandle;
        st.nextHandle += 2;
        Window w;
        w.handle = created;
        w.className = cls->second.name;
        w.name = windowName ? windowName : L"";
        w.parent = parentValue;
        w.owner = owner;
        w.style = style;
        w.exStyle = exStyle;
        w.x = x == CW_USEDEFAULT ? 0 : x;
        w.y = y == CW_USEDEFAULT ? 0 : y;
        w.cx = width == CW_USEDEFAULT ? 0 : std::max(0, width);
        w.cy = height == CW_USEDEFAULT ? 0 : std::max(0, height);
        w.proc = cls->second.proc;
        w.instance = instance;
        w.id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        w.dpi = t_dpiSet ? t_dpi : st.defaultThreadDpi;
        st.windows[created] = w;
        linkOnTop(st, parentValue, created);
        clsName = cls->second.name;
        cs.lpCreateParams = param;
        cs.hInstance = instance;
        cs.hMenu = menu;
        cs.hwndParent = parent;
        cs.cx = w.cx;
        cs.cy = w.cy;
        cs.x = w.x;
        cs.y = w.y;
        cs.style = static_cast<LONG>(style);
        cs.lpszName = windowName;
        cs.lpszClass = clsName.c_str();
        cs.dwExStyle = exStyle;
        return created;
    });
    if (!handle)
        return nullptr;
    const HWND h = hw(handle);
    if (!dispatch(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))
        || dispatch(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        destroyTree(handle);
        t_lastError = ERROR_INVALID_FUNCTION;
        return nullptr;
    }
    return h;
}

BOOL DestroyWindow(HWND window)
{
    bool tearDown = false;
    const BOOL ok = windowCall<BOOL>(injected, "DestroyWindow", window, [&](State &, Window &w) {
        if (deniedBuiltin(w))
            return FALSE;
        tearDown = !w.destroying; // a window already being torn down is left to that
        return TRUE;
    });
    if (tearDown)
        destroyTree(hv(window));
    return ok;
}

BOOL IsWindow(HWND window)
{
    return lockedCall<BOOL>(counted, "IsWindow", [&](State &st) {
        Window *w = find(st, hv(window));
        if (!w || w->destroying)
            return FALSE;
        return !w->builtin || w->handle == kDesktop ? TRUE : FALSE;
    });
}

BOOL IsWindowVisible(HWND window)
{
    return lockedCall<BOOL>(counted, "IsWindowVisible", [&](State &st) {
        Window *w = find(st, hv(window));
        while (w) {
            if (!(w->style & WS_VISIBLE))
                return FALSE;
            if (w->parent == kMessageRoot)
                return FALSE;
            if (w->parent == kDesktop || w->parent == 0 || w->builtin)
                return TRUE;
            auto it = st.windows.find(w->parent);
            w = it == st.windows.end() ? nullptr : &it->second;
        }
        return FALSE;
    });
}

BOOL IsChild(HWND parent, HWND window)
{
    return lockedCall<BOOL>(uncounted, "IsChild", [&](State &st) {
        Window *w = find(st, hv(window));
        if (!w || !parent || hv(parent) == hv(window))
            return FALSE;
        return isDescendant(st, hv(parent), w->parent) ? TRUE : FALSE;
    });
}

HWND GetDesktopWindow() { return hw(kDesktop); }

HWND SetParent(HWND window, HWND newParent)
{
    return windowCall<HWND>(injected, "SetParent", window, [&](State &st, Window &w) -> HWND {
        if (w.builtin || w.destroying) {
            t_lastError = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        uintptr_t target = kDesktop;
        if (newParent == HWND_MESSAGE) {
            target = kMessageRoot;
        } else if (newParent) {
            Window *p = findLive(st, newParent);
            if (!p)
                return nullptr;
            target = p->handle;
            if (isDescendant(st, w.handle, target)) {
                t_lastError = ERROR_INVALID_PARAMETER;
                return nullptr;
            }
        }
        const uintptr_t old = w.parent;
        const uintptr_t self = w.handle;
        unlinkChild(st, old, self);
        linkOnTop(st, target, self);
        st.windows[self].parent = target;
        return hw(old);
    });
}

HWND GetParent(HWND window)
{
    return windowCall<HWND>(injected, "GetParent", window, [](State &, Window &w) -> HWND {
        if (w.builtin)
            return nullptr;
        if (!isBuiltin(w.parent))
            return hw(w.parent);
        if (w.style & WS_POPUP)
            return hw(w.owner);
        return nullptr;
    });
}

HWND GetAncestor(HWND window, UINT flags)
{
    return windowCall<HWND>(counted, "GetAncestor", window, [&](State &st, Window &w) -> HWND {
        if (w.builtin)
            return nullptr;
        switch (flags) {
        case GA_PARENT: return hw(w.parent);
        case GA_ROOT: return hw(rootOf(st, w.handle));
        case GA_ROOTOWNER: {
            uintptr_t v = rootOf(st, w.handle);
            for (int guard = 0; guard < 1000; ++guard) {
                auto it = st.windows.find(v);
                if (it == st.windows.end() || !it->second.owner)
                    break;
                v = rootOf(st, it->second.owner);
            }
            return hw(v);
        }
        default: t_lastError = ERROR_INVALID_PARAMETER; return nullptr;
        }
    });
}

HWND GetWindow(HWND window, UINT command)
{
    return windowCall<HWND>(counted, "GetWindow", window, [&](State &st, Window &w) -> HWND {
        if (command == GW_CHILD)
            return w.children.empty() ? nullptr : hw(w.children.front());
        if (command == GW_OWNER)
            return hw(w.owner);
        auto pit = st.windows.find(w.parent);
        if (pit == st.windows.end())
            return nullptr;
        const auto &s = pit->second.children;
        auto pos = std::find(s.begin(), s.end(), w.handle);
        switch (command) {
        case GW_HWNDFIRST: return s.empty() ? nullptr : hw(s.front());
        case GW_HWNDLAST: return s.empty() ? nullptr : hw(s.back());
        case GW_HWNDNEXT: return (pos == s.end() || pos + 1 == s.end()) ? nullptr : hw(*(pos + 1));
        case GW_HWNDPREV: return (pos == s.end() || pos == s.begin()) ? nullptr : hw(*(pos - 1));
        default: t_lastError = ERROR_INVALID_PARAMETER; return nullptr;
        }
    });
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName)
{
    return lockedCall<HWND>(counted, "FindWindowExW", [&](State &st) -> HWND {
        uintptr_t p = kDesktop;
        if (parent == HWND_MESSAGE) {
            p = kMessageRoot;
        } else if (parent) {
            Window *w = findOrFail(st, parent);
            if (!w)
                return nullptr;
            p = w->handle;
        }
        const auto children = st.windows[p].children;
        bool started = childAfter == nullptr;
        for (uintptr_t c : children) {
            if (!started) {
                started = c == hv(childAfter);
                continue;
            }
            const Window &w = st.windows[c];
            if (className && lower(className) != lower(w.className))
                continue;
            if (windowName && w.name != windowName)
                continue;
            return hw(c);
        }
        return nullptr;
    });
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags};
    const BOOL accepted = windowCall<BOOL>(injected, "SetWindowPos", window, [&](State &, Window &w) {
        if (deniedBuiltin(w))
            return FALSE;
        w.lastPosFlags = flags;
        w.lastInsertAfter = hv(insertAfter);
        ++w.setPosCount;
        return TRUE;
    });
    if (!accepted)
        return FALSE;
    // Delivered synchronously also with SWP_ASYNCWINDOWPOS: the model has no
    // other threads owning windows.
    dispatch(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    const bool moved = withState([&](State &st) {
        auto it = st.windows.find(hv(window));
        if (it == st.windows.end())
            return false;
        Window &w = it->second;
        if (!(pos.flags & SWP_NOMOVE)) {
            w.x = pos.x;
            w.y = pos.y;
        }
        if (!(pos.flags & SWP_NOSIZE)) {
            w.cx = std::max(0, pos.cx);
            w.cy = std::max(0, pos.cy);
        }
        if (!(pos.flags & SWP_NOZORDER)) {
            auto &s = st.windows[w.parent].children;
            s.erase(std::remove(s.begin(), s.end(), w.handle), s.end());
            const auto after = hv(pos.hwndInsertAfter);
            if (pos.hwndInsertAfter == HWND_TOPMOST)
                w.exStyle |= WS_EX_TOPMOST;
            else if (pos.hwndInsertAfter == HWND_NOTOPMOST)
                w.exStyle &= ~WS_EX_TOPMOST;
            auto at = s.begin();
            if (pos.hwndInsertAfter == HWND_BOTTOM) {
                at = s.end();
            } else if (!isSentinel(after)) {
                auto found = std::find(s.begin(), s.end(), after);
                if (found != s.end())
                    at = found + 1;
            }
            s.insert(at, w.handle);
        }
        if (pos.flags & SWP_SHOWWINDOW)
            w.style |= WS_VISIBLE;
        if (pos.flags & SWP_HIDEWINDOW)
            w.style &= ~WS_VISIBLE;
        pos.x = w.x;
        pos.y = w.y;
        pos.cx = w.cx;
        pos.cy = w.cy;
        return true;
    });
    if (!moved)
        return FALSE;
    dispatch(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND window, int command)
{
    bool wasVisible = false;
    bool changed = false;
    const bool shown = windowCall<bool>(injected, "ShowWindow", window, [&](State &st, Window &w) {
        if (w.builtin)
            return false;
        wasVisible = (w.style & WS_VISIBLE) != 0;
        const bool show = command != SW_HIDE;
        if (show)
            w.style |= WS_VISIBLE;
        else
            w.style &= ~WS_VISIBLE;
        if (command == SW_MAXIMIZE)
            w.style = (w.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)
            w.style = (w.style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        else if (command == SW_RESTORE)
            w.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        changed = wasVisible != show;
        const bool activates = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE
                               || command == SW_MAXIMIZE;
        if (activates && isBuiltin(w.parent) && w.parent != kMessageRoot && !(w.exStyle & WS_EX_NOACTIVATE)
            && !(w.style & WS_CHILD)) {
            st.active = w.handle;
            st.foreground = w.handle;
        }
        if (!show && st.active == w.handle)
            st.active = 0;
        return true;
    });
    if (!shown)
        return FALSE;
    if (changed)
        dispatch(window, WM_SHOWWINDOW, command != SW_HIDE ? 1 : 0, 0);
    return wasVisible ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT *rect)
{
    return windowCall<BOOL>(injected, "GetWindowRect", window, [&](State &st, Window &w) {
        if (!rect) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        if (w.handle == kDesktop) {
            *rect = st.desktopRect;
            return TRUE;
        }
        LONG ox = w.x, oy = w.y;
        for (uintptr_t p = w.parent; p && !isBuiltin(p);) {
            auto it = st.windows.find(p);
            if (it == st.windows.end())
                break;
            ox += it->second.x;
            oy += it->second.y;
            p = it->second.parent;
        }
        *rect = RECT{ox, oy, ox + w.cx, oy + w.cy};
        return TRUE;
    });
}

BOOL GetClientRect(HWND window, RECT *rect)
{
    return windowCall<BOOL>(injected, "GetClientRect", window, [&](State &st, Window &w) {
        if (!rect)
            return FALSE;
        if (w.handle == kDesktop)
            *rect = RECT{0, 0, st.desktopRect.right - st.desktopRect.left,
                         st.desktopRect.bottom - st.desktopRect.top};
        else
            *rect = RECT{0, 0, w.cx, w.cy};
        return TRUE;
    });
}

BOOL InvalidateRect(HWND window, const RECT *, BOOL)
{
    return lockedCall<BOOL>(injected, "InvalidateRect", [&](State &st) {
        if (!window)
            return TRUE;
        Window *w = findOrFail(st, window);
        if (!w)
            return FALSE;
        ++w->invalidations;
        return TRUE;
    });
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    return windowCall<LONG_PTR>(injected, "GetWindowLongPtrW", window, [&](State &, Window &w) -> LONG_PTR {
        switch (index) {
        case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.style));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.exStyle));
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w.proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w.instance);
        case GWLP_HWNDPARENT:
            return static_cast<LONG_PTR>(isBuiltin(w.parent) ? w.owner : w.parent);
        case GWLP_ID: return w.id;
        case GWLP_USERDATA: return w.userData;
        default: t_lastError = ERROR_INVALID_INDEX; return 0;
        }
    });
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    return windowCall<LONG_PTR>(injected, "SetWindowLongPtrW", window, [&](State &st, Window &w) -> LONG_PTR {
        if (deniedBuiltin(w))
            return 0;
        LONG_PTR old = 0;
        switch (index) {
        case GWL_STYLE:
            old = static_cast<LONG>(w.style);
            w.style = static_cast<DWORD>(value);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w.exStyle);
            w.exStyle = static_cast<DWORD>(value);
            return old;
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w.proc);
            w.proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HWNDPARENT: {
            old = static_cast<LONG_PTR>(w.owner);
            Window *o = value ? find(st, static_cast<uintptr_t>(value)) : nullptr;
            st.windows[hv(window)].owner = o ? o->handle : 0; // find may have grown the table
            return old;
        }
        case GWLP_ID:
            old = w.id;
            w.id = value;
            return old;
        case GWLP_USERDATA:
            old = w.userData;
            w.userData = value;
            return old;
        default: t_lastError = ERROR_INVALID_INDEX; return 0;
        }
    });
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetWindowLongPtrW(window, index); }
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) { return SetWindowLongPtrW(window, index, value); }
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrW(window, index)); }
LONG SetWindowLongW(HWND window, int index, LONG value)
{
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}
LONG GetWindowLongA(HWND window, int index) { return GetWindowLongW(window, index); }
LONG SetWindowLongA(HWND window, int index, LONG value) { return SetWindowLongW(window, index, value); }

// --- properties --------------------------------------------------------------

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data)
{
    return windowCall<BOOL>(injected, "SetPropW", window, [&](State &, Window &w) {
        if (!name) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        w.props[propKey(name)] = data;
        return TRUE;
    });
}

HANDLE GetPropW(HWND window, LPCWSTR name)
{
    return windowCall<HANDLE>(counted, "GetPropW", window, [&](State &, Window &w) -> HANDLE {
        if (!name)
            return nullptr;
        auto it = w.props.find(propKey(name));
        return it == w.props.end() ? nullptr : it->second;
    });
}

HANDLE RemovePropW(HWND window, LPCWSTR name)
{
    return windowCall<HANDLE>(counted, "RemovePropW", window, [&](State &, Window &w) -> HANDLE {
        if (!name)
            return nullptr;
        auto it = w.props.find(propKey(name));
        if (it == w.props.end())
            return nullptr;
        HANDLE data = it->second;
        w.props.erase(it);
        return data;
    });
}

// --- messages ----------------------------------------------------------------

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!windowCall<bool>(injected, "SendMessageW", window, [](State &, Window &) { return true; }))
        return 0;
    return dispatch(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return lockedCall<BOOL>(injected, "PostMessageW", [&](State &st) {
        if (window && !findOrFail(st, window))
            return FALSE;
        st.posted.push_back(Posted{hv(window), message, wParam, lParam});
        return TRUE;
    });
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto *pos = reinterpret_cast<const WINDOWPOS *>(lParam);
        if (!pos)
            return 0;
        if (!(pos->flags & SWP_NOSIZE))
            dispatch(window, WM_SIZE, SIZE_RESTORED, makeLParam(pos->cx, pos->cy));
        if (!(pos->flags & SWP_NOMOVE))
            dispatch(window, WM_MOVE, 0, makeLParam(pos->x, pos->y));
        return 0;
    }
    default: return 0;
    }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// --- subclassing -------------------------------------------------------------

namespace {

auto matching(SUBCLASSPROC proc, UINT_PTR id)
{
    return [=](const win32model::SubclassEntry &e) { return e.proc == proc && e.id == id; };
}

} // namespace

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData)
{
    return windowCall<BOOL>(injected, "SetWindowSubclass", window, [&](State &, Window &w) {
        if (!proc || w.builtin)
            return FALSE;
        auto &s = w.subclasses;
        auto it = std::find_if(s.begin(), s.end(), matching(proc, id));
        if (it != s.end())
            it->refData = refData;
        else
            s.insert(s.begin(), win32model::SubclassEntry{proc, id, refData});
        return TRUE;
    });
}

BOOL GetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR *refData)
{
    return windowCall<BOOL>(uncounted, "GetWindowSubclass", window, [&](State &, Window &w) {
        const auto &s = w.subclasses;
        auto it = std::find_if(s.begin(), s.end(), matching(proc, id));
        if (it == s.end())
            return FALSE;
        if (refData)
            *refData = it->refData;
        return TRUE;
    });
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id)
{
    return windowCall<BOOL>(injected, "RemoveWindowSubclass", window, [&](State &, Window &w) {
        auto &s = w.subclasses;
        auto it = std::find_if(s.begin(), s.end(), matching(proc, id));
        if (it == s.end())
            return FALSE;
        s.erase(it);
        return TRUE;
    });
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (auto it = t_frames.rbegin(); it != t_frames.rend(); ++it)
        if ((*it)->window == hv(window))
            return callNext(**it, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- activation, focus, input ------------------------------------------------

HWND GetActiveWindow()
{
    return lockedCall<HWND>(counted, "GetActiveWindow", [](State &st) { return hw(st.active); });
}

HWND SetActiveWindow(HWND window)
{
    return lockedCall<HWND>(injected, "SetActiveWindow", [&](State &st) -> HWND {
        Window *w = window ? findOrFail(st, window) : nullptr;
        if (window && !w)
            return nullptr;
        const uintptr_t old = st.active;
        st.active = w ? rootOf(st, w->handle) : 0;
        return hw(old);
    });
}

HWND GetForegroundWindow()
{
    return lockedCall<HWND>(counted, "GetForegroundWindow", [](State &st) { return hw(st.foreground); });
}

BOOL SetForegroundWindow(HWND window)
{
    return windowCall<BOOL>(injected, "SetForegroundWindow", window, [](State &st, Window &w) {
        st.foreground = rootOf(st, w.handle);
        st.active = st.foreground;
        return TRUE;
    });
}

HWND GetFocus()
{
    return lockedCall<HWND>(counted, "GetFocus", [](State &st) { return hw(st.focus); });
}

HWND SetFocus(HWND window)
{
    uintptr_t old = 0;
    bool moved = false;
    const bool entered = lockedCall<bool>(injected, "SetFocus", [&](State &st) {
        Window *w = nullptr;
        if (window) {
            w = findOrFail(st, window);
            if (!w || w->builtin)
                return false;
        }
        old = st.focus;
        if (old == hv(window))
            return true;
        moved = true;
        st.focus = hv(window);
        if (w && w->parent != kMessageRoot)
            st.active = rootOf(st, w->handle);
        return true;
    });
    if (!entered)
        return nullptr;
    if (moved) {
        if (old)
            dispatch(hw(old), WM_KILLFOCUS, static_cast<WPARAM>(hv(window)), 0);
        if (window)
            dispatch(window, WM_SETFOCUS, static_cast<WPARAM>(old), 0);
    }
    return hw(old);
}

BOOL GetCursorPos(POINT *point)
{
    return lockedCall<BOOL>(injected, "GetCursorPos", [&](State &st) {
        if (!point) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        *point = st.cursor;
        return TRUE;
    });
}

BOOL SetCursorPos(int x, int y)
{
    return lockedCall<BOOL>(injected, "SetCursorPos", [&](State &st) {
        st.cursor = POINT{x, y};
        return TRUE;
    });
}

namespace {

SHORT keyIn(const std::map<int, SHORT> &keys, int virtualKey)
{
    auto it = keys.find(virtualKey);
    return it == keys.end() ? 0 : it->second;
}

} // namespace

SHORT GetKeyState(int virtualKey)
{
    return lockedCall<SHORT>(counted, "GetKeyState", [&](State &st) { return keyIn(st.keys, virtualKey); });
}

SHORT GetAsyncKeyState(int virtualKey)
{
    return lockedCall<SHORT>(counted, "GetAsyncKeyState", [&](State &st) { return keyIn(st.asyncKeys, virtualKey); });
}

// --- brushes -----------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF colour)
{
    return lockedCall<HBRUSH>(injected, "CreateSolidBrush", [&](State &st) {
        const uintptr_t h = st.nextBrush;
        st.nextBrush += 8;
        st.brushes[h] = colour & 0x00ffffff;
        return reinterpret_cast<HBRUSH>(h);
    });
}

HGDIOBJ GetStockObject(int index)
{
    if (index < WHITE_BRUSH || index > NULL_BRUSH)
        return nullptr;
    return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(index) * 8);
}

BOOL DeleteObject(HGDIOBJ object)
{
    return lockedCall<BOOL>(counted, "DeleteObject", [&](State &st) {
        const auto v = reinterpret_cast<uintptr_t>(object);
        if (isStock(v))
            return TRUE; // stock objects ignore deletion
        if (st.brushes.erase(v))
            return TRUE;
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    });
}

// --- run-time lookups --------------------------------------------------------

FARPROC platformUser32Proc(const char *name)
{
    if (!name || !withState([](State &st) { return st.dpiAvailable; }))
        return nullptr;
    const std::string n = name;
    if (n == "GetWindowDpiAwarenessContext")
        return reinterpret_cast<FARPROC>(&modelGetWindowDpiAwarenessContext);
    if (n == "SetThreadDpiAwarenessContext")
        return reinterpret_cast<FARPROC>(&modelSetThreadDpiAwarenessContext);
    if (n == "GetThreadDpiAwarenessContext")
        return reinterpret_cast<FARPROC>(&modelGetThreadDpiAwarenessContext);
    if (n == "IsValidDpiAwarenessContext")
        return reinterpret_cast<FARPROC>(&modelIsValidDpiAwarenessContext);
    if (n == "AreDpiAwarenessContextsEqual")
        return reinterpret_cast<FARPROC>(&modelAreDpiAwarenessContextsEqual);
    return nullptr;
}

HINSTANCE platformExecutableInstance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000)); }

// --- test controls -----------------------------------------------------------

namespace win32model {

void failCall(const char *function, DWORD error, int times)
{
    withState([&](State &st) {
        if (times == 0)
            st.failures.erase(function);
        else
            st.failures[function] = Failure{error, times < 0 ? -1 : times};
    });
}

void failCallAlways(const char *function, DWORD error) { failCall(function, error, -1); }

void clearFailures()
{
    withState([](State &st) { st.failures.clear(); });
}

int callCount(const char *function)
{
    return withState([&](State &st) {
        auto it = st.calls.find(function);
        return it == st.calls.end() ? 0 : it->second;
    });
}

WindowRecord window(HWND h)
{
    return withState([&](State &st) {
        WindowRecord r;
        auto it = st.windows.find(hv(h));
        if (it == st.windows.end())
            return r;
        const Window &w = it->second;
        r.exists = true;
        r.foreign = w.foreign;
        r.messageOnly = w.parent == kMessageRoot;
        r.className = w.className;
        r.windowName = w.name;
        r.parent = isBuiltin(w.parent) ? nullptr : hw(w.parent);
        r.owner = hw(w.owner);
        r.style = w.style;
        r.exStyle = w.exStyle;
        r.rect = RECT{w.x, w.y, w.x + w.cx, w.y + w.cy};
        r.visible = (w.style & WS_VISIBLE) != 0;
        auto pit = st.windows.find(w.parent);
        if (pit != st.windows.end()) {
            const auto &s = pit->second.children;
            auto pos = std::find(s.begin(), s.end(), w.handle);
            if (pos != s.end())
                r.zOrder = static_cast<int>(pos - s.begin());
        }
        r.windowProc = w.proc;
        r.properties = w.props;
        r.subclasses = w.subclasses;
        for (uintptr_t c : w.children)
            r.children.push_back(hw(c));
        r.invalidations = w.invalidations;
        r.lastPosFlags = w.lastPosFlags;
        r.lastInsertAfter = hw(w.lastInsertAfter);
        r.setPosCount = w.setPosCount;
        r.dpiAwareness = dpiHandle(w.dpi);
        return r;
    });
}

namespace {

// Windows made by CreateWindowExW, by handle order, that pass the filter.
template <class F>
std::vector<HWND> ownWindows(F &&accept)
{
    return withState([&](State &st) {
        std::vector<HWND> r;
        for (const auto &kv : st.windows)
            if (!kv.second.foreign && !kv.second.builtin && accept(kv.second))
                r.push_back(hw(kv.first));
        std::sort(r.begin(), r.end());
        return r;
    });
}

} // namespace

int liveWindowCount()
{
    return static_cast<int>(ownWindows([](const Window &) { return true; }).size());
}

int liveWindowCount(const std::wstring &className)
{
    const std::wstring key = lower(className);
    return static_cast<int>(ownWindows([&](const Window &w) { return lower(w.className) == key; }).size());
}

std::vector<HWND> liveWindows()
{
    return ownWindows([](const Window &) { return true; });
}

int foreignWindowCount()
{
    return withState([](State &st) {
        int n = 0;
        for (const auto &kv : st.windows)
            n += kv.second.foreign;
        return n;
    });
}

bool isClassRegistered(const std::wstring &className)
{
    return withState([&](State &st) { return st.classes.count(lower(className)) != 0; });
}

HBRUSH classBackground(const std::wstring &className)
{
    return withState([&](State &st) {
        auto it = st.classes.find(lower(className));
        return it == st.classes.end() ? nullptr : reinterpret_cast<HBRUSH>(it->second.background);
    });
}

long long brushColour(HBRUSH brush)
{
    return withState([&](State &st) -> long long {
        const auto v = reinterpret_cast<uintptr_t>(brush);
        auto it = st.brushes.find(v);
        if (it != st.brushes.end())
            return it->second;
        static const long long stock[] = {0xffffff, 0xc0c0c0, 0x808080, 0x404040, 0x000000, -1};
        if (v >= kStockBase && v < kStockBase + 6 * 8 && (v - kStockBase) % 8 == 0)
            return stock[(v - kStockBase) / 8];
        return -1;
    });
}

int liveBrushCount()
{
    return withState([](State &st) { return static_cast<int>(st.brushes.size()); });
}

void setCursorPos(POINT point)
{
    withState([&](State &st) { st.cursor = point; });
}

void setKeyState(int virtualKey, SHORT value)
{
    withState([&](State &st) { st.keys[virtualKey] = value; });
}

void setAsyncKeyState(int virtualKey, SHORT value)
{
    withState([&](State &st) { st.asyncKeys[virtualKey] = value; });
}

namespace {

// The handle a test names, adopting an unknown one as the model's calls do.
uintptr_t adopted(State &st, HWND h)
{
    Window *w = h ? find(st, hv(h)) : nullptr;
    return w ? w->handle : 0;
}

} // namespace

void setActiveWindow(HWND h)
{
    withState([&](State &st) { st.active = adopted(st, h); });
}

void setForegroundWindow(HWND h)
{
    withState([&](State &st) { st.foreground = adopted(st, h); });
}

void setDesktopRect(RECT rect)
{
    withState([&](State &st) { st.desktopRect = rect; });
}

void setWindowDpiAwareness(HWND h, DPI_AWARENESS_CONTEXT context)
{
    withState([&](State &st) {
        if (Window *w = find(st, hv(h)))
            w->dpi = dpiValue(context);
    });
}

void setDefaultThreadDpiAwareness(DPI_AWARENESS_CONTEXT context)
{
    withState([&](State &st) { st.defaultThreadDpi = dpiValue(context); });
}

void setDpiFunctionsAvailable(bool available)
{
    withState([&](State &st) { st.dpiAvailable = available; });
}

DPI_AWARENESS_CONTEXT threadDpiAwareness() { return dpiHandle(currentThreadDpi()); }

int postedMessageCount()
{
    return withState([](State &st) { return static_cast<int>(st.posted.size()); });
}

int deliverPostedMessages()
{
    int delivered = 0;
    for (;;) {
        Posted p{};
        bool more = true;
        const bool deliverable = withState([&](State &st) {
            more = !st.posted.empty();
            if (!more)
                return false;
            p = st.posted.front();
            st.posted.pop_front();
            return p.window && st.windows.count(p.window);
        });
        if (!more)
            break;
        if (!deliverable)
            continue;
        dispatch(hw(p.window), p.message, p.wParam, p.lParam);
        ++delivered;
    }
    return delivered;
}

void reset()
{
    withState([](State &st) {
        for (const auto &kv : st.windows)
            if (!kv.second.builtin && kv.first >= kFirstHandle)
                st.retired.insert(kv.first);
        st.windows.clear();
        st.addBuiltins();
        st.classes.clear();
        st.failures.clear();
        st.calls.clear();
        st.brushes.clear();
        st.cursor = POINT{0, 0};
        st.keys.clear();
        st.asyncKeys.clear();
        st.active = st.foreground = st.focus = 0;
        st.posted.clear();
        st.dpiAvailable = true;
        st.defaultThreadDpi = -4;
        st.desktopRect = RECT{0, 0, 1920, 1080};
    });
    t_lastError = 0;
    t_dpiSet = false;
}

} // namespace win32model
