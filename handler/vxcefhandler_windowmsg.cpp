// Messages of the browser's native window, address changes, and the end of
// the browser window's registration.
#include "browserhost/vxhostbrowserapp.h"
#include "browserhost/vxqtcefproxy.h"
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "objectmodel/log_redact.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/vxloggerlite.h"

#include <QPoint>

namespace {

constexpr uint32_t kSetFocus = 7;   // WM_SETFOCUS
constexpr uint32_t kKillFocus = 8;  // WM_KILLFOCUS

} // namespace

// The window-message callbacks run on the host's hook thread of the browser
// window and make no engine thread assertion. Mouse notices go to whatever
// proxy is held, without asking for its private.
HRESULT VxCefHandler::OnWindowMouseMove(POINT point)
{
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::None, "onBrowserMouseMoveEvent", m_logTag,
                        Q_ARG(QPoint, QPoint(point.x, point.y)));
    return S_OK;
}

HRESULT VxCefHandler::OnWindowLButtonUp(POINT point)
{
    const QSharedPointer<VxQtCefProxy> target = proxy();
    // The parent hears of the release before this callback returns.
    vxcef::callProxyAndWait(target, vxcef::ProxyNeed::None, "onLButtonUpForwardToParent", m_logTag);
    vxcef::queueToProxy(target, vxcef::ProxyNeed::None, "onBrowserLButtonUpEvent", m_logTag,
                        Q_ARG(QPoint, QPoint(point.x, point.y)));
    return S_OK;
}

HRESULT VxCefHandler::OnWindowMessage(uint32_t message, int64_t wParam, int64_t lParam)
{
    if (message == kSetFocus)
        recordFocusWnd(true);
    else if (message == kKillFocus)
        recordFocusWnd(false);
    // Every message, the focus ones included; the proxy decides whether its
    // web view still listens.
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Set, "onBrowserWinEvent", m_logTag,
                        Q_ARG(uint, message), Q_ARG(qlonglong, qlonglong(wParam)),
                        Q_ARG(qlonglong, qlonglong(lParam)));
    return S_OK;
}

HRESULT VxCefHandler::OnAddressChange(IJSApiCefBrowser *browser, IJSApiCefFrame *, const QString &url)
{
    vxRequireUIThread();
    VxLoggerLite::writeInfo(
        m_logTag,
        QStringLiteral("OnAddressChange: %1").arg(vlog::url(url)).toStdWString());

    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive))
        return S_OK;
    // The added reference travels with the call; the slot releases it.
    target->carryBrowser(browser);
    JSApiCefBrowserPtr carried = browser;
    if (!vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnAddressChange", m_logTag,
                             Q_ARG(JSApiCefBrowserPtr, carried), Q_ARG(QString, url)))
        target->dropCarriedBrowser(browser);
    return S_OK;
}

void VxCefHandler::UnhookChromeWidgetWinProc()
{
    VxLoggerLite::writeInfo(m_logTag, L"UnhookChromeWidgetWinProc");
    // Only an application that exists already can hold the registration;
    // none is made for this.
    if (m_browserWindow && VxHostBrowserAppQtWrapper::hasInstance()) {
        if (VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp())
            app->RemoveChromeWidget(m_browserWindow);
    }
    m_browserWindow = nullptr;
}
