/*
 * Passes the window messages of render widgets to an installed router and then on to the window's
 * own handling. subclassChromeRenderWidget hooks a window under a fresh id; from then on the
 * subclass procedure gets its messages and hands them to the router together with the parent
 * window. The router pointer is shared by the hooked windows and may be null, in which case
 * messages just pass through.
 */
#include "handler/chrome_render_widget_router.h"

#include "hostapi/vxloggerlite.h"

#include <QString>

#include <atomic>

namespace {

const std::wstring kTag = L"VxCefHandler";

std::atomic<ChromeRenderWidgetRouter *> g_router{nullptr};
std::atomic<UINT_PTR> g_subclassId{0};

} // namespace

void setChromeRenderWidgetRouter(ChromeRenderWidgetRouter *router) { g_router.store(router); }

LRESULT ChromeRenderWidgetSubClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                       DWORD_PTR)
{
    if (ChromeRenderWidgetRouter *router = g_router.load()) {
        const HWND parent = ::GetParent(window);
        if (!parent) {
            VxLoggerLite::writeError(kTag, QStringLiteral("ChromeRenderWidgetSubClassProc GetParent fail! ErrorCode %1")
                                               .arg(::GetLastError())
                                               .toStdWString());
        } else {
            router->route(parent, window, message, wParam, lParam);
        }
    }
    // WM_NCDESTROY is the last message a window gets, so the hook is removed here, with the same
    // procedure and id it was set with.
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(window, &ChromeRenderWidgetSubClassProc, subclassId);
    return ::DefSubclassProc(window, message, wParam, lParam);
}

UINT_PTR subclassChromeRenderWidget(HWND window, const std::wstring &logTag)
{
    if (!window)
        return 0;
    // Counting up before use makes the first id 1, which keeps 0 free as the failure result.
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
    return id;
}
