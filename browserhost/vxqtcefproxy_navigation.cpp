/*
 * Relays link clicks and navigation steps to the private. Two of the methods also carry a decision
 * back through their allow reference.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnLinkClicked(QString url, qlonglong frameId)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnLinkClicked(url, frameId);
}

void VxQtCefProxy::OnBeforeBrowser(bool &allow, QString url)
{
    // The private answers by writing to allow; with no private the caller's initial value stands.
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeBrowser(allow, url);
}

void VxQtCefProxy::OnInterceptReliableProtocol(QString url)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnInterceptReliableProtocol(url);
}

void VxQtCefProxy::OnInterceptBrowser(bool &allow, QString url, int transitionType, int resourceType,
                                      bool userGesture, bool isRedirect)
{
    // As above, allow keeps what the caller set when there is no private to decide.
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnInterceptBrowser(allow, url, transitionType, resourceType, userGesture, isRedirect);
}

void VxQtCefProxy::OnBeforeBrowser(QString url, bool userGesture, bool isRedirect)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeBrowser(url, userGesture, isRedirect);
}
