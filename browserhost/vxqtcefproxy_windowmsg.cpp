/*
 * Relays address changes and the browser window's mouse and window messages to the private; an
 * address change also refreshes the stored browser.
 */
#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxqtcefproxy_internal.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnAddressChange(JSApiCefBrowserPtr browser, QString url)
{
    // Holds the carried reference until the method ends, whether or not a private is alive.
    CarriedBrowser carried(this, browser);
    if (VxCefWebViewPrivate *p = alivePrivate()) {
        SetBrowser(browser);
        p->OnAddressChange(browser, url);
    }
}

void VxQtCefProxy::onBrowserMouseMoveEvent(QPoint point)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->notifyBrowserMouseMove(point);
}

void VxQtCefProxy::onBrowserLButtonUpEvent(QPoint point)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->notifyBrowserLButtonUp(point);
}

void VxQtCefProxy::onLButtonUpForwardToParent()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->syncBrowserLbuttonUp();
}

void VxQtCefProxy::onBrowserWinEvent(uint message, qlonglong wParam, qlonglong lParam)
{
    // Both parameters are cut to their low 32 bits, so an lParam of -1 arrives as 0xFFFFFFFF; the
    // window argument is passed as 0.
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnChromeWidgetWinMessage(0, message, uint(quint64(wParam) & 0xFFFFFFFFu),
                                    uint(quint64(lParam) & 0xFFFFFFFFu));
}
