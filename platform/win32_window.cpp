// In-process model of the Win32 window manager: the calls, on the window
// table of platform/win32_window_table.h. Messages and subclassing are in
// platform/win32_messages.cpp.

#include "platform/win32.h"
#include "platform/win32_window_table.h"

#include <algorithm>
#include <cstdio>
#include <string>

#if !defined(_WIN32)

using namespace win32table;

namespace {

// Journal text of a handle (decimal, like a log line) and of flag values.
std::string handleText(HWND h) { return std::to_string(static_cast<unsigned long long>(hv(h))); }
// The longest text, 0xFFFFFFFF, needs eleven characters with its terminator, so the buffer cannot
// truncate it.
std::string hexText(DWORD v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(v));
    return buffer;
}

// --- DPI functions, reached through platformUser32Proc -----------------------

DPI_AWARENESS_CONTEXT modelGetWindowDpiAwarenessContext(HWND h)
{
    return windowCall<DPI_AWARENESS_CONTEXT>(injected, "GetWindowDpiAwarenessContext", h,
                                             [](State &, Window &w) { return dpiHandle(w.dpi); });
}

DPI_AWARENESS_CONTEXT modelGetThreadDpiAwarenessContext() { return dpiHandle(currentThreadDpi()); }

DPI_AWARENESS_CONTEXT modelSetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT c)
{
    // The callback itself only answers true, so a false result means lockedCall failed the call;
    // the thread's context is then left as it was.
    if (!lockedCall<bool>(injected, "SetThreadDpiAwarenessContext", [](State &) { return true; }))
        return nullptr;
    if (!validDpi(dpiValue(c))) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // Read before the assignment below, because the call answers the previous context and callers
    // use that to restore it.
    const intptr_t old = currentThreadDpi();
    t_dpi = dpiValue(c);
    // From here on CreateWindowExW gives new windows of this thread t_dpi instead of the default
    // in the state.
    t_dpiSet = true;
    return dpiHandle(old);
}

BOOL modelIsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT c) { return validDpi(dpiValue(c)) ? TRUE : FALSE; }

BOOL modelAreDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT a, DPI_AWARENESS_CONTEXT b)
{
    // Two identical but invalid contexts do not count as equal. Checking one side is enough, since
    // the other must have the same value.
    return validDpi(dpiValue(a)) && dpiValue(a) == dpiValue(b) ? TRUE : FALSE;
}

// Win32 lets a property name be an integer atom in place of a string. Values below 0x10000 are
// therefore turned into text and not read as pointers: atom 5 becomes "#5", the same key as the
// string "#5". Callers rule out null first, which would otherwise become "#0".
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
    // Classes are keyed by lowered name, while the window keeps the spelling used at registration.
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
        // The size field must match exactly, and a class needs both a non-empty name and a window
        // procedure, because created windows copy that procedure.
        if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !*wc->lpszClassName
            || !wc->lpfnWndProc) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return 0;
        }
        const std::wstring key = lower(wc->lpszClassName);
        // Names differing only in case are duplicates. The name of the foreign class is reserved
        // even though it need not be in the table.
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
        // Atoms only count upwards here, so unregistering a class does not free its number for the
        // next one.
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
        // A class stays registered while a window in the table uses it. Foreign and built-in
        // windows are passed over, since they do not depend on a registration made here.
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
        // This is the procedure of the class, which may differ from that of the window once the
        // window has been subclassed.
        case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
        default: t_lastError = ERROR_INVALID_INDEX; return 0;
        }
    });
}

// Changes the class shared by its windows and answers the old value. Existing windows keep the
// procedure they copied at creation, so a new GCLP_WNDPROC reaches only windows created later.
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
        // One place is kept for the terminator: "Button" with maxCount 4 copies "But" and answers
        // 3. With maxCount 1 the buffer gets an empty string and the answer is 0.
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
    // Declared outside the callback because the creation messages are sent after it returns, and
    // cs.lpszClass points into clsName.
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
        // Top-level windows hang below the desktop, so they have siblings and a Z order just as
        // children do.
        uintptr_t parentValue = kDesktop;
        uintptr_t owner = 0;
        if (parent == HWND_MESSAGE) {
            parentValue = kMessageRoot;
        } else if (parent) {
            Window *p = findLive(st, parent);
            if (!p)
                return 0;
            // The same argument means two things. With WS_CHILD it is the parent; without it the
            // window stays below the desktop and the argument names the owner. An owner is raised
            // to its root, so passing a button in a dialog makes the dialog's top-level window the
            // owner.
            if (style & WS_CHILD)
                parentValue = p->handle;
            else
                owner = p->builtin ? 0 : rootOf(st, p->handle);
        } else if (style & WS_CHILD) {
            // A child window without a parent is refused, with the error Windows uses for a
            // top-level window that has WS_CHILD.
            t_lastError = ERROR_TLW_WITH_WSCHILD;
            return 0;
        }
        const uintptr_t created = st.nextHandle;
        // Advanced before any message is sent, so a window created from inside WM_CREATE gets a
        // handle of its own. A failed creation does not give its number back.
        st.nextHandle += 2;
        Window w;
        w.handle = created;
        w.className = cls->second.name;
        w.name = windowName ? windowName : L"";
        w.parent = parentValue;
        w.owner = owner;
        w.style = style;
        w.exStyle = exStyle;
        // CW_USEDEFAULT becomes 0 for position and size alike, and negative sizes are raised to 0,
        // so later rectangles are not inverted.
        w.x = x == CW_USEDEFAULT ? 0 : x;
        w.y = y == CW_USEDEFAULT ? 0 : y;
        w.cx = width == CW_USEDEFAULT ? 0 : std::max(0, width);
        w.cy = height == CW_USEDEFAULT ? 0 : std::max(0, height);
        // A copy, not a link to the class: subclassing this window leaves the class and its other
        // windows alone.
        w.proc = cls->second.proc;
        w.instance = instance;
        // For a child the menu argument carries the control identifier; for other windows the
        // identifier stays 0, though the creation messages still show the raw menu value.
        w.id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        // Fixed at creation from the calling thread, so a later change of the thread's context
        // does not alter windows that exist.
        w.dpi = t_dpiSet ? t_dpi : st.defaultThreadDpi;
        w.thread = currentThreadId();
        // Stored before it is linked, so the parent's child list does not name a handle that the
        // table lacks.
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
    // A zero answer to WM_NCCREATE refuses the window and skips WM_CREATE, while WM_CREATE refuses
    // with -1. Both run outside the callback above, so the window is already in the table and its
    // procedure can use the handle.
    if (!dispatch(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))
        || dispatch(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        destroyTree(handle);
        // Set after the teardown, so that nothing done there can replace the error the caller
        // sees.
        t_lastError = ERROR_INVALID_FUNCTION;
        return nullptr;
    }
    return h;
}

BOOL DestroyWindow(HWND window)
{
    // The decision is made inside the callback, but the teardown runs after it. Destroying a
    // window that is already being torn down answers TRUE without starting a second teardown.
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
        // A window counts as gone as soon as its destruction begins, even though its entry may
        // still be in the table.
        Window *w = find(st, hv(window));
        if (!w || w->destroying)
            return FALSE;
        // Of the built-in windows only the desktop counts as a window.
        return !w->builtin || w->handle == kDesktop ? TRUE : FALSE;
    });
}

BOOL IsWindowVisible(HWND window)
{
    return lockedCall<BOOL>(counted, "IsWindowVisible", [&](State &st) {
        Window *w = find(st, hv(window));
        // The window and each ancestor up to the top level must carry WS_VISIBLE: a visible button
        // in a hidden dialog answers FALSE.
        while (w) {
            if (!(w->style & WS_VISIBLE))
                return FALSE;
            // Anything below the message-only root is invisible whatever its own style says.
            if (w->parent == kMessageRoot)
                return FALSE;
            if (w->parent == kDesktop || w->parent == 0 || w->builtin)
                return TRUE;
            // If a parent is no longer in the table, the loop ends and the answer is FALSE.
            auto it = st.windows.find(w->parent);
            w = it == st.windows.end() ? nullptr : &it->second;
        }
        return FALSE;
    });
}

BOOL IsWindowEnabled(HWND window)
{
    return windowCall<BOOL>(counted, "IsWindowEnabled", window,
                            [](State &, Window &w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    return windowCall<BOOL>(injected, "EnableWindow", window, [&](State &st, Window &w) {
        note(st, "EnableWindow " + handleText(window) + " " + std::to_string(enable ? 1 : 0));
        // The answer is the earlier state, not success: enabling a disabled window gives TRUE,
        // enabling it a second time gives FALSE.
        const BOOL wasDisabled = (w.style & WS_DISABLED) ? TRUE : FALSE;
        if (enable)
            w.style &= ~WS_DISABLED;
        else
            w.style |= WS_DISABLED;
        return wasDisabled;
    });
}

DWORD GetWindowThreadProcessId(HWND window, DWORD *processId)
{
    return windowCall<DWORD>(counted, "GetWindowThreadProcessId", window, [&](State &, Window &w) {
        // The model has a single process, numbered 1; the thread is the one that created the
        // window.
        if (processId)
            *processId = 1;
        return w.thread;
    });
}

DWORD GetCurrentThreadId() { return currentThreadId(); }

int platformWindowsVersion()
{
    return withState([](State &st) { return st.windowsVersion; });
}

BOOL IsChild(HWND parent, HWND window)
{
    return lockedCall<BOOL>(uncounted, "IsChild", [&](State &st) {
        Window *w = find(st, hv(window));
        // A window is not its own child, so equal handles answer FALSE and the walk starts at the
        // window's parent.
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
        // A null new parent means the desktop, which makes the window top-level. The WS_CHILD and
        // WS_POPUP bits are not adjusted here; that is left to the caller, as in Windows.
        uintptr_t target = kDesktop;
        if (newParent == HWND_MESSAGE) {
            target = kMessageRoot;
        } else if (newParent) {
            Window *p = findLive(st, newParent);
            if (!p)
                return nullptr;
            target = p->handle;
            // Putting a window below its own descendant would close a ring, and the parent walks
            // in IsWindowVisible and GetWindowRect would then not end.
            if (isDescendant(st, w.handle, target)) {
                t_lastError = ERROR_INVALID_PARAMETER;
                return nullptr;
            }
        }
        const uintptr_t old = w.parent;
        const uintptr_t self = w.handle;
        note(st, "SetParent " + handleText(window) + " " + handleText(newParent));
        // Unlinked before it is linked, so a window moved to the parent it already has ends on top
        // and is not listed twice.
        unlinkChild(st, old, self);
        linkOnTop(st, target, self);
        st.windows[self].parent = target;
        // For a window that was top-level this is the desktop handle, so a successful move can be
        // told from the null of a failure.
        return hw(old);
    });
}

HWND GetParent(HWND window)
{
    return windowCall<HWND>(injected, "GetParent", window, [](State &, Window &w) -> HWND {
        if (w.builtin)
            return nullptr;
        // A real parent wins. Otherwise only a window with WS_POPUP reports its owner; an owned
        // window without that bit answers null, and GetWindow with GW_OWNER finds its owner.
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
        // Unlike GetParent, this gives the desktop for a top-level window and does not look at the
        // owner.
        case GA_PARENT: return hw(w.parent);
        case GA_ROOT: return hw(rootOf(st, w.handle));
        case GA_ROOTOWNER: {
            uintptr_t v = rootOf(st, w.handle);
            // Steps from a root to its owner and on to that owner's root until a window has no
            // owner. A dialog owned by a main window thus ends at the main window. The limit of
            // 1000 steps ends the walk should owners form a ring.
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
        // Children are kept topmost first, so the front is the top child. This and GW_OWNER are
        // answered before the parent lookup because they do not need the siblings.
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
        // Next means one place lower in the Z order. With siblings A, B, C, the next of B is C,
        // its previous is A, and the next of C is null.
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
        // Works on a copy of the list, so indexing the window table in the loop cannot disturb the
        // iteration.
        const auto children = st.windows[p].children;
        // Children up to and including childAfter are skipped, which lets a caller continue from
        // its last match. If childAfter is not among the children, nothing is found.
        bool started = childAfter == nullptr;
        for (uintptr_t c : children) {
            if (!started) {
                started = c == hv(childAfter);
                continue;
            }
            const Window &w = st.windows[c];
            // Class names are compared without regard to case, window names exactly; a null filter
            // matches anything.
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
    // Shared by both messages. A handler of WM_WINDOWPOSCHANGING may edit it, so the steps after
    // that message read pos and not the arguments.
    WINDOWPOS pos{window, insertAfter, x, y, cx, cy, flags};
    const BOOL accepted = windowCall<BOOL>(injected, "SetWindowPos", window, [&](State &st, Window &w) {
        if (deniedBuiltin(w))
            return FALSE;
        // The record and the journal keep the request as the caller made it, before a handler can
        // change it.
        w.lastPosFlags = flags;
        w.lastInsertAfter = hv(insertAfter);
        ++w.setPosCount;
        note(st, "SetWindowPos " + handleText(window) + " " + handleText(insertAfter) + " " + std::to_string(x) + " "
                     + std::to_string(y) + " " + std::to_string(cx) + " " + std::to_string(cy) + " " + hexText(flags));
        return TRUE;
    });
    if (!accepted)
        return FALSE;
    // Delivered synchronously also with SWP_ASYNCWINDOWPOS: the model has no
    // other threads owning windows.
    dispatch(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    const bool moved = withState([&](State &st) {
        // Looked up again, because the handler that has just run may have destroyed the window.
        auto it = st.windows.find(hv(window));
        if (it == st.windows.end())
            return false;
        Window &w = it->second;
        if (!(pos.flags & SWP_NOMOVE)) {
            w.x = pos.x;
            w.y = pos.y;
        }
        if (!(pos.flags & SWP_NOSIZE)) {
            // Clamped here as well, since the sizes may come from the handler and not only from
            // the caller.
            w.cx = std::max(0, pos.cx);
            w.cy = std::max(0, pos.cy);
        }
        if (!(pos.flags & SWP_NOZORDER)) {
            auto &s = st.windows[w.parent].children;
            // Removed before the new place is sought, so the window cannot appear twice or be
            // placed after itself.
            s.erase(std::remove(s.begin(), s.end(), w.handle), s.end());
            const auto after = hv(pos.hwndInsertAfter);
            if (pos.hwndInsertAfter == HWND_TOPMOST)
                w.exStyle |= WS_EX_TOPMOST;
            else if (pos.hwndInsertAfter == HWND_NOTOPMOST)
                w.exStyle &= ~WS_EX_TOPMOST;
            // The front is the default and serves the topmost and not-topmost requests, as well as
            // a handle that is not a sibling. Moving C behind A in A, B, C leaves A, B after the
            // removal and gives A, C, B.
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
        // Only the style bit changes here; no WM_SHOWWINDOW is sent, unlike in ShowWindow. With
        // both flags set, hiding wins because it comes last.
        if (pos.flags & SWP_SHOWWINDOW)
            w.style |= WS_VISIBLE;
        if (pos.flags & SWP_HIDEWINDOW)
            w.style &= ~WS_VISIBLE;
        // Reports the real result even where a flag suppressed a change: with SWP_NOMOVE and x
        // given as 0, a window at 100 shows 100 in WM_WINDOWPOSCHANGED.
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
    // SWP_NOZORDER makes the null insertAfter meaningless, so the window keeps its place among its
    // siblings.
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND window, int command)
{
    // Both are carried out of the callback: the message is sent only after the table has changed,
    // and the answer is the earlier visibility, not success.
    bool wasVisible = false;
    bool changed = false;
    const bool shown = windowCall<bool>(injected, "ShowWindow", window, [&](State &st, Window &w) {
        if (w.builtin)
            return false;
        note(st, "ShowWindow " + handleText(window) + " " + std::to_string(command));
        wasVisible = (w.style & WS_VISIBLE) != 0;
        const bool show = command != SW_HIDE;
        if (show)
            w.style |= WS_VISIBLE;
        else
            w.style &= ~WS_VISIBLE;
        // The maximised and minimised bits exclude each other, so setting one clears the other;
        // restoring clears both.
        if (command == SW_MAXIMIZE)
            w.style = (w.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)
            w.style = (w.style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        else if (command == SW_RESTORE)
            w.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        changed = wasVisible != show;
        const bool activates = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE
                               || command == SW_MAXIMIZE;
        // Only top-level windows outside the message-only root are activated, and WS_EX_NOACTIVATE
        // opts out. Other show commands make the window visible without touching the active or
        // foreground window.
        if (activates && isBuiltin(w.parent) && w.parent != kMessageRoot && !(w.exStyle & WS_EX_NOACTIVATE)
            && !(w.style & WS_CHILD)) {
            st.active = w.handle;
            st.foreground = w.handle;
        }
        // Hiding the active window leaves no window active; the foreground window is kept as it
        // was.
        if (!show && st.active == w.handle)
            st.active = 0;
        return true;
    });
    if (!shown)
        return FALSE;
    // Showing a visible window, or hiding a hidden one, sends no message.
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
        // Stored positions are relative to the parent, so the offsets are added up to the top
        // level. A 30 by 40 child at 10,20 in a window at 100,50 gives 110,70 to 140,110. Frames
        // are not modelled, so no border is added.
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
        // Client coordinates start at 0,0, and the size is that of the whole window because the
        // model takes off no frame or caption.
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
        // A null window means a repaint of everything; it succeeds without raising the count of a
        // single window.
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
        // Going through LONG extends the sign as Windows does: WS_POPUP, 0x80000000, comes back
        // negative. Code that compares styles should cast back to DWORD.
        case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.style));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w.exStyle));
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w.proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w.instance);
        case GWLP_HWNDPARENT:
            // One index, two meanings: the parent for a child, the owner for a top-level window.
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
            // Replaces the whole style, so a caller who wants to change one bit must read, modify
            // and write. Unlike ShowWindow, changing WS_VISIBLE this way sends no message.
            w.style = static_cast<DWORD>(value);
            note(st, "SetWindowLong " + handleText(window) + " style " + hexText(w.style));
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w.exStyle);
            w.exStyle = static_cast<DWORD>(value);
            note(st, "SetWindowLong " + handleText(window) + " exstyle " + hexText(w.exStyle));
            return old;
        case GWLP_WNDPROC:
            // The old procedure is what a subclassing caller must keep, both to pass messages on
            // and to put it back later.
            old = reinterpret_cast<LONG_PTR>(w.proc);
            w.proc = reinterpret_cast<WNDPROC>(value);
            return old;
        // Sets the owner in spite of the name of the index; the parent and the child lists stay as
        // they are, and moving a window between parents is the work of SetParent. A handle that is
        // not found clears the owner.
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

// Forwards unchanged, because the model keeps one procedure per window and does not distinguish
// ANSI from Unicode ones.
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetWindowLongPtrW(window, index); }
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) { return SetWindowLongPtrW(window, index, value); }
// Keeps only the low 32 bits, which is enough for styles and identifiers. Pointers such as the
// window procedure need the LongPtr form on a 64-bit build.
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
        // Setting a name again replaces its data. The handle is only stored, so whatever it refers
        // to remains the caller's to release.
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
        // A missing property and one stored with null data look the same to the caller.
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
        // Taken before the erase, which invalidates the iterator. Ownership of what the handle
        // refers to stays with the caller.
        HANDLE data = it->second;
        w.props.erase(it);
        return data;
    });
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
        // A child activates its top-level window, and null leaves nothing active. The foreground
        // window is not changed, and no activation messages are sent.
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
    return windowCall<BOOL>(injected, "SetForegroundWindow", window, [&](State &st, Window &w) {
        note(st, "SetForegroundWindow " + handleText(window));
        // Foreground and active move together to the root, so passing a child control brings its
        // top-level window forward.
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
        // Setting the focus where it already is answers that same window and sends no messages.
        if (old == hv(window))
            return true;
        moved = true;
        st.focus = hv(window);
        // Focus on a child activates its top-level window. A window directly below the
        // message-only root can take the focus without becoming active, and clearing the focus
        // leaves the active window alone.
        if (w && w->parent != kMessageRoot)
            st.active = rootOf(st, w->handle);
        return true;
    });
    if (!entered)
        return nullptr;
    if (moved) {
        // The loser is told before the winner, and each message names the other window. The state
        // has already changed, so GetFocus called from the WM_KILLFOCUS handler answers the new
        // window.
        if (old)
            dispatch(hw(old), WM_KILLFOCUS, static_cast<WPARAM>(hv(window)), 0);
        if (window)
            dispatch(window, WM_SETFOCUS, static_cast<WPARAM>(old), 0);
    }
    // Null can also mean that no window had the focus before, so it does not by itself signal a
    // failure.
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
        note(st, "SetCursorPos " + std::to_string(x) + " " + std::to_string(y));
        st.cursor = POINT{x, y};
        return TRUE;
    });
}

namespace {

// A key absent from the table reads as 0, which is up and not toggled. GetKeyState and
// GetAsyncKeyState use separate tables, so a key can be down in one and up in the other.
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
        // Only the three colour bytes are kept: 0xFF102030 is stored as 0x102030.
        st.brushes[h] = colour & 0x00ffffff;
        return reinterpret_cast<HBRUSH>(h);
    });
}

HGDIOBJ GetStockObject(int index)
{
    if (index < WHITE_BRUSH || index > NULL_BRUSH)
        return nullptr;
    // Stock handles are computed, not stored, so the same index gives the same handle each time.
    // Index 0 gives kStockBase and index 5 gives kStockBase plus 40.
    return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(index) * 8);
}

BOOL DeleteObject(HGDIOBJ object)
{
    return lockedCall<BOOL>(counted, "DeleteObject", [&](State &st) {
        const auto v = reinterpret_cast<uintptr_t>(object);
        if (isStock(v))
            return TRUE; // stock objects ignore deletion
        // The erase also tests the handle: deleting the same brush a second time finds nothing and
        // fails with ERROR_INVALID_HANDLE.
        if (st.brushes.erase(v))
            return TRUE;
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    });
}

// --- run-time lookups --------------------------------------------------------

FARPROC platformUser32Proc(const char *name)
{
    // With the DPI functions switched off, each name answers null, like a User32 that lacks these
    // exports, so callers need a path without them.
    if (!name || !withState([](State &st) { return st.dpiAvailable; }))
        return nullptr;
    // Names match exactly, including case, as for GetProcAddress. The caller must cast the pointer
    // back to the function's own type before calling it.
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

// A fixed non-null value that serves only as an identity for the executable here.
HINSTANCE platformExecutableInstance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000)); }

#endif
