// The window table of the Win32 model: one table of windows for the process,
// guarded by one mutex that is never held while a window procedure or
// subclass procedure runs, and the message dispatch through subclass chains.

#include "platform/win32_window_table.h"

#include <atomic>

#include <algorithm>
#include <cwctype>

#if !defined(_WIN32)

namespace win32table {

State &state()
{
    static State *s = new State; // outlives every static destructor that may still call in
    return *s;
}

thread_local DWORD t_lastError = 0;
thread_local bool t_dpiSet = false;
thread_local intptr_t t_dpi = -4;

void note(State &st, std::string line)
{
    st.journal.push_back(std::move(line));
    while (st.journal.size() > kJournalCap)
        st.journal.pop_front();
}

DWORD currentThreadId()
{
    static std::atomic<DWORD> next{1};
    thread_local const DWORD id = next++;
    return id;
}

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
Window *find(State &st, uintptr_t v, bool adopt)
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
    watchQtWindow(v);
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
    // Handles the model issued are known by their range; others (Qt's) are
    // remembered as gone, the newest of them only, so Qt may reuse old ones.
    if (v < kFirstHandle || v >= st.nextHandle) {
        st.retired.insert(v);
        st.retiredForeign.push_back(v);
        if (st.retiredForeign.size() > kRetiredForeignCap) {
            st.retired.erase(st.retiredForeign.front());
            st.retiredForeign.pop_front();
        }
    }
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

// --- per-thread DPI awareness ------------------------------------------------

bool validDpi(intptr_t v) { return v <= -1 && v >= -5; }

intptr_t currentThreadDpi()
{
    if (t_dpiSet)
        return t_dpi;
    return withState([](State &st) { return st.defaultThreadDpi; });
}

DPI_AWARENESS_CONTEXT dpiHandle(intptr_t v) { return reinterpret_cast<DPI_AWARENESS_CONTEXT>(v); }
intptr_t dpiValue(DPI_AWARENESS_CONTEXT c) { return reinterpret_cast<intptr_t>(c); }

} // namespace win32table

#endif
