#include "browserhost/chrome_render_widget_router.h"

#include "hostapi/vxloggerlite.h"

#include <QString>

#include <atomic>
#include <map>
#include <mutex>

namespace {

const std::wstring kTag = L"VxCefHandler";

// Read and referenced under the lock, so an uninstalled router is never
// reached without a reference that keeps it.
std::mutex g_routerMutex;
ChromeRenderWidgetRouter *g_router = nullptr;  // g_routerMutex
std::atomic<UINT_PTR> g_subclassId{0};

// One subclass per render widget: a second would pass every message twice.
// An entry goes with its window (WM_NCDESTROY); a reused handle is checked
// against the window's own chain.
std::mutex g_subclassedMutex;
std::map<HWND, UINT_PTR> g_subclassed;

UINT_PTR subclassOf(HWND window)
{
    std::lock_guard<std::mutex> lock(g_subclassedMutex);
    const auto it = g_subclassed.find(window);
    return it == g_subclassed.end() ? 0 : it->second;
}

void forgetSubclass(HWND window)
{
    std::lock_guard<std::mutex> lock(g_subclassedMutex);
    g_subclassed.erase(window);
}

} // namespace

void setChromeRenderWidgetRouter(ChromeRenderWidgetRouter *router)
{
    std::lock_guard<std::mutex> lock(g_routerMutex);
    g_router = router;
}

LRESULT ChromeRenderWidgetSubClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                       DWORD_PTR)
{
    // The application object may be retired and deleted on the Qt thread
    // while this runs on thread 0: the message holds a reference of its own.
    ChromeRenderWidgetRouter *router = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_routerMutex);
        router = g_router;
        if (router)
            router->addRouteReference();
    }
    if (router) {
        const HWND parent = ::GetParent(window);
        if (!parent) {
            VxLoggerLite::writeError(kTag, QStringLiteral("ChromeRenderWidgetSubClassProc GetParent fail! ErrorCode %1")
                                               .arg(::GetLastError())
                                               .toStdWString());
        } else {
            router->route(parent, window, message, wParam, lParam);
        }
        router->releaseRouteReference();
    }
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, &ChromeRenderWidgetSubClassProc, subclassId);
        forgetSubclass(window);
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

UINT_PTR subclassChromeRenderWidget(HWND window, const std::wstring &logTag)
{
    if (!window)
        return 0;
    // One subclass per window: a second would route every message twice.
    if (const UINT_PTR existing = subclassOf(window)) {
        if (::GetWindowSubclass(window, &ChromeRenderWidgetSubClassProc, existing, nullptr)) {
            VxLoggerLite::writeInfo(logTag, QStringLiteral("SubclassChromeRenderWidget, subWnd %1 already subclassed, subclassId %2")
                                                .arg(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(window)))
                                                .arg(static_cast<qulonglong>(existing))
                                                .toStdWString());
            return existing;
        }
        forgetSubclass(window);
    }
    const UINT_PTR id = ++g_subclassId;
    VxLoggerLite::writeInfo(logTag, QStringLiteral("SubclassChromeRenderWidget, subclassId %1, subWnd %2")
                                        .arg(static_cast<qulonglong>(id))
                                        .arg(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(window)))
                                        .toStdWString());
    if (!::SetWindowSubclass(window, &ChromeRenderWidgetSubClassProc, id, 0)) {
        VxLoggerLite::writeError(logTag, QStringLiteral("SubclassChromeRenderWidget ::SetWindowSubclass failed! ErrorCode %1")
                                             .arg(::GetLastError())
                                             .toStdWString());
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_subclassedMutex);
    g_subclassed[window] = id;
    return id;
}
