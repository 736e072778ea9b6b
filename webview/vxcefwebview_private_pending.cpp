// Operations of the private part whose bodies are not built yet. Each says
// so in the log and answers the neutral value of its type; none acts.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"

#include "hostapi/vxloggerlite.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_objects.h"

#include <QEvent>
#include <QNetworkCookie>
#include <QPoint>
#include <QRect>
#include <QString>

namespace {

void notAvailableYet(const wchar_t *operation)
{
    VxLoggerLite::writeWarning(L"VxCefWebViewPrivate",
                               QStringLiteral("%1 is not available yet")
                                   .arg(QString::fromWCharArray(operation))
                                   .toStdWString());
}

} // namespace

void VxCefWebViewPrivate::interceptFullScreenModeChange(bool)
{
    notAvailableYet(L"interceptFullScreenModeChange");
}

void VxCefWebViewPrivate::setProxy(const QNetworkProxy &proxy)
{
    if (deferCall([=] { setProxy(proxy); }))
        return;
    notAvailableYet(L"setProxy");
}

void VxCefWebViewPrivate::retrieveCookies(const QString &, VxWebViewRetrieveCookiesCallback)
{
    notAvailableYet(L"retrieveCookies");
}

void VxCefWebViewPrivate::deleteCookies(const QString &, const QString &, VxWebViewDeleteCookiesCallback)
{
    notAvailableYet(L"deleteCookies");
}

void VxCefWebViewPrivate::flushCookieStore(VxWebViewFlushCookiesCallback)
{
    notAvailableYet(L"flushCookieStore");
}

void VxCefWebViewPrivate::setHttpCookieEnabled(bool)
{
    notAvailableYet(L"setHttpCookieEnabled");
}

void VxCefWebViewPrivate::fullScreen(bool)
{
    notAvailableYet(L"fullScreen");
}

bool VxCefWebViewPrivate::isFullScreen()
{
    notAvailableYet(L"isFullScreen");
    return false;
}

void VxCefWebViewPrivate::clearCookies()
{
    notAvailableYet(L"clearCookies");
}

void VxCefWebViewPrivate::setAttachAuthCookies(bool)
{
    notAvailableYet(L"setAttachAuthCookies");
}

void VxCefWebViewPrivate::enableEmptyCookies(bool)
{
    notAvailableYet(L"enableEmptyCookies");
}

bool VxCefWebViewPrivate::eventFilter(QObject *watched, QEvent *event)
{
    // Engine thread 0 reads the visibility through the proxy without waiting.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_proxy)
        m_proxy->publishVisibility(isWebviewVisible());
    return QObject::eventFilter(watched, event);
}

void VxCefWebViewPrivate::setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback completion)
{
    if (deferCall([=] { setCookie(url, cookie, completion); }))
        return;
    notAvailableYet(L"setCookie");
}

bool VxCefWebViewPrivate::nativeEvent(void *, long *)
{
    notAvailableYet(L"nativeEvent");
    return false;
}

void VxCefWebViewPrivate::OnCurrentAccountChanged()
{
    notAvailableYet(L"OnCurrentAccountChanged");
}

void VxCefWebViewPrivate::processFocusEvent()
{
    notAvailableYet(L"processFocusEvent");
}

void VxCefWebViewPrivate::focusInWebView(bool)
{
    notAvailableYet(L"focusInWebView");
}

// ---- Callback targets reached through the proxy ----

void VxCefWebViewPrivate::recordFocusWnd(bool) { notAvailableYet(L"recordFocusWnd"); }
bool VxCefWebViewPrivate::isActiveWindow()
{
    notAvailableYet(L"isActiveWindow");
    return false;
}
void VxCefWebViewPrivate::notifyBrowserMouseMove(const QPoint &) { notAvailableYet(L"notifyBrowserMouseMove"); }
void VxCefWebViewPrivate::notifyBrowserLButtonUp(const QPoint &) { notAvailableYet(L"notifyBrowserLButtonUp"); }
void VxCefWebViewPrivate::syncBrowserLbuttonUp() { notAvailableYet(L"syncBrowserLbuttonUp"); }
void VxCefWebViewPrivate::OnCursorChange(int) { notAvailableYet(L"OnCursorChange"); }
