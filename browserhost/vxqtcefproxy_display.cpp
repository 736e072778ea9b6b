/*
 * Passes display and page events on to the web view's private; each slot looks the private up anew
 * and does nothing once it has gone. The slots call it directly and so must run on the Qt thread,
 * except OnOpenURLFromTab, whose caller needs an answer and waits for it.
 */
#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview_private.h"

void VxQtCefProxy::OnRenderViewReady()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRenderViewReady();
}

void VxQtCefProxy::OnRenderAbnormalTerminate(int status)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnRenderAbnormalTerminate(status);
}

void VxQtCefProxy::OnTitleChange(QString title)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnTitleChange(title);
}

void VxQtCefProxy::OnFaviconURLChange(QStringList urls)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFaviconURLChange(urls);
}

void VxQtCefProxy::OnFullscreenModeChange(bool fullScreen)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFullscreenModeChange(fullScreen);
}

void VxQtCefProxy::OnFindResult(int identifier, int count, QRect selection, int activeMatchOrdinal, bool finalUpdate)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnFindResult(identifier, count, selection, activeMatchOrdinal, finalUpdate);
}

void VxQtCefProxy::OnConsoleMessage(QString message, QString source, int line)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnConsoleMessage(message, source, line);
}

void VxQtCefProxy::OnOpenURLFromTab(VxWebViewOpenURLContext context, bool &handled)
{
    // The private writes handled through the caller's reference. If the private has gone, nothing
    // is written, so the caller must set a default beforehand.
    forwardAndWait("OnOpenURLFromTab", [&](VxCefWebViewPrivate *p) { p->OnOpenURLFromTab(context, handled); });
}

void VxQtCefProxy::OnMainResourceVerificationFailed(QString url)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnMainResourceVerificationFailed(url);
}

// Goes to the private, not to the sink set by setOsrViewHandler, with cursorType unchanged.
void VxQtCefProxy::OnCursorChange(int cursorType)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnCursorChange(cursorType);
}
