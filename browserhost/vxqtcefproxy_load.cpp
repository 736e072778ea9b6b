/*
 * Relays the stages of a page load to the private. Start goes through a waiting call, the others
 * are forwarded directly, and a finished load also refreshes the proxy's stored browser.
 */
#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxqtcefproxy_internal.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnLoadStart(VxWebViewFrame *frame)
{
    forwardAndWait("OnLoadStart", [&](VxCefWebViewPrivate *p) { p->OnLoadStart(frame); });
}

void VxQtCefProxy::OnLoadFinished(JSApiCefBrowserPtr browser, bool isMain, qlonglong frameId, QString url,
                                  int statusCode)
{
    // Declared before the alive check, so the carried reference is dropped on the dead path too,
    // and on the live path not before OnLoadFinished() has returned.
    CarriedBrowser carried(this, browser);
    if (VxCefWebViewPrivate *p = alivePrivate()) {
        SetBrowser(browser);
        p->OnLoadFinished(browser, isMain, frameId, url, statusCode);
    }
}

void VxQtCefProxy::OnLoadError(bool isMain, qlonglong frameId, QString failedUrl, QString errorText, int errorCode)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnLoadError(isMain, frameId, failedUrl, errorText, errorCode);
}

void VxQtCefProxy::OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnLoadingStateChange(isLoading, canGoBack, canGoForward);
}
