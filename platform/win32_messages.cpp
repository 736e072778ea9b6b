// In-process model of the Win32 window manager: sending and posting
// messages, the default window procedure and subclassing, on the window table
// of platform/win32_window_table.h.

#include "platform/win32.h"
#include "platform/win32_window_table.h"

#include <algorithm>

#if !defined(_WIN32)

using namespace win32table;

// --- messages ----------------------------------------------------------------

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The bookkeeping finishes before dispatch is called, so the window's procedure does not run
    // inside this lambda. A send counts as foreign when the window has a recorded thread and it
    // differs from the caller's. A result of 0 can mean a failed call or the procedure's own
    // answer.
    if (!windowCall<bool>(injected, "SendMessageW", window, [](State &st, Window &w) {
            if (w.thread && w.thread != currentThreadId())
                ++st.foreignSends[w.handle];
            return true;
        }))
        return 0;
    return dispatch(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Queues the message without dispatching it. A null window skips the lookup and is queued with
    // a null handle; an unknown window queues nothing.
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
    // Size and move messages are derived here, size first, so a procedure that keeps
    // WM_WINDOWPOSCHANGED to itself gets neither from this path. With SWP_NOMOVE set, cx 800 and
    // cy 600, the window receives just WM_SIZE carrying 800 by 600.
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
    default:
        // Other messages answer what the table holds for them, or 0 without an entry.
        return withState([&](State &st) -> LRESULT {
            const auto it = st.defWindowAnswers.find(message);
            return it == st.defWindowAnswers.end() ? 0 : it->second;
        });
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
    // Captures by value because the predicate outlives this call's parameters. Procedure and id
    // together identify an entry, so one procedure can be installed twice under different ids.
    return [=](const win32model::SubclassEntry &e) { return e.proc == proc && e.id == id; };
}

} // namespace

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData)
{
    return windowCall<BOOL>(injected, "SetWindowSubclass", window, [&](State &, Window &w) {
        if (!proc || w.builtin)
            return FALSE;
        auto &s = w.subclasses;
        // A new pair goes to the front, while a known pair has its data replaced and keeps its
        // place. Installing first P, then Q gives Q, P; installing P again with other data still
        // gives Q, P.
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
        // A null refData just asks whether the pair is installed; when it is not, the caller's
        // value is left untouched.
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
    // Searches from the newest frame back, because a subclass procedure may have sent a message to
    // another window meanwhile. With frames for windows 1, 2, a call for window 1 passes over the
    // frame of 2 and continues in its own chain. Without a frame for the window, the default
    // procedure answers.
    for (auto it = t_frames.rbegin(); it != t_frames.rend(); ++it)
        if ((*it)->window == hv(window))
            return callNext(**it, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

#endif
