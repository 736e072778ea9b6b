// Test controls of the in-process Win32 window model (platform/win32_model.h).

#include "platform/win32_model.h"
#include "platform/win32_window_table.h"

#include <algorithm>
#include <string>
#include <vector>

#if !defined(_WIN32)

using namespace win32table;

namespace win32model {

// A second call for the same function replaces its pending failure instead of adding to it.
void failCall(const char *function, DWORD error, int times)
{
    withState([&](State &st) {
        // Zero cancels the failure of this one function and leaves the others armed. A negative
        // count is stored as -1, so times = -7 and times = -1 leave the same entry.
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
        // find() is used so that asking about a function does not add an entry for it.
        auto it = st.calls.find(function);
        return it == st.calls.end() ? 0 : it->second;
    });
}

// Takes the whole snapshot inside one withState() call, so its fields belong to the same moment.
// It looks straight into the table, without the find() helper that adopts unknown handles, so an
// unknown handle gives a default record with exists == false.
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
        // Built-in parents are reported as null, so a message-only window can be told from a
        // top-level one by messageOnly alone.
        r.parent = isBuiltin(w.parent) ? nullptr : hw(w.parent);
        r.owner = hw(w.owner);
        r.style = w.style;
        r.exStyle = w.exStyle;
        // The table keeps position and size, while RECT wants edges: x = 10 with cx = 200 gives
        // right = 210.
        r.rect = RECT{w.x, w.y, w.x + w.cx, w.y + w.cy};
        r.visible = (w.style & WS_VISIBLE) != 0;
        auto pit = st.windows.find(w.parent);
        // The z-order is not stored in the window; it is the index in the parent's child list. It
        // stays -1 when the parent is not in the table or does not list this window.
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
    // The filter runs inside withState(), on the live records, and only handles leave it. Sorting
    // gives callers an order that does not depend on how the table iterates.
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
    // Both sides are lowered, so "MyWnd" also counts windows created with class name "MYWND".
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
    // The class table is keyed by the lowered name, so lookups have to lower theirs too.
    return withState([&](State &st) { return st.classes.count(lower(className)) != 0; });
}

HBRUSH classBackground(const std::wstring &className)
{
    return withState([&](State &st) {
        auto it = st.classes.find(lower(className));
        // Null means either that the class is not registered or that its background value is 0.
        return it == st.classes.end() ? nullptr : reinterpret_cast<HBRUSH>(it->second.background);
    });
}

long long brushColour(HBRUSH brush)
{
    return withState([&](State &st) -> long long {
        const auto v = reinterpret_cast<uintptr_t>(brush);
        auto it = st.brushes.find(v);
        // Created brushes are looked up first. Stock brushes are not in that table, so their
        // colour is worked out from the handle value.
        if (it != st.brushes.end())
            return it->second;
        static const long long stock[] = {0xffffff, 0xc0c0c0, 0x808080, 0x404040, 0x000000, -1};
        // Stock handles lie 8 apart from kStockBase: kStockBase + 16 gives index 2, colour
        // 0x808080. The modulo test rejects values between two handles, and the last stock entry
        // has no colour, hence its -1.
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
    // A null handle skips the lookup and becomes 0, which is how the setters below clear the
    // active or foreground window.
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

// Empties the queue, including messages that handlers post during delivery, and returns how many
// were dispatched. With three queued and one of them for a destroyed window, it returns 2.
int deliverPostedMessages()
{
    int delivered = 0;
    for (;;) {
        Posted p{};
        bool more = true;
        const bool deliverable = withState([&](State &st) {
            // This flag tells an empty queue, which ends the loop, from a message that cannot be
            // delivered, which is merely skipped.
            more = !st.posted.empty();
            if (!more)
                return false;
            p = st.posted.front();
            st.posted.pop_front();
            // The message is already off the queue here, so one whose window is gone is dropped,
            // not retried.
            return p.window && st.windows.count(p.window);
        });
        if (!more)
            break;
        if (!deliverable)
            continue;
        // Dispatching happens outside withState(), after the message has been copied out, so the
        // window procedure can change windows and the queue.
        dispatch(hw(p.window), p.message, p.wParam, p.lParam);
        ++delivered;
    }
    return delivered;
}

std::vector<std::string> callJournal()
{
    return withState([](State &st) { return std::vector<std::string>(st.journal.begin(), st.journal.end()); });
}

void clearCallJournal()
{
    withState([](State &st) { st.journal.clear(); });
}

void setDefWindowProcAnswer(UINT message, LRESULT answer)
{
    withState([&](State &st) { st.defWindowAnswers[message] = answer; });
}

int foreignThreadSends(HWND window)
{
    return withState([&](State &st) {
        const auto it = st.foreignSends.find(hv(window));
        return it == st.foreignSends.end() ? 0 : it->second;
    });
}

void setWindowsVersion(int version)
{
    withState([&](State &st) { st.windowsVersion = version; });
}

void reset()
{
    withState([](State &st) {
        // The handles have to be saved before the table is cleared, since it is their source. The
        // retired set itself is not emptied by a reset.
        for (const auto &kv : st.windows)
            if (!kv.second.builtin && kv.first >= kFirstHandle)
                st.retired.insert(kv.first);
        st.windows.clear();
        // Clearing removed the built-in windows as well, so they are put back.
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
        st.journal.clear();
        st.defWindowAnswers.clear();
        st.foreignSends.clear();
        st.windowsVersion = 0xC0;
    });
    // These two live outside State, so clearing the state does not reach them.
    t_lastError = 0;
    t_dpiSet = false;
}

} // namespace win32model

#endif
