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

void VxCefWebViewPrivate::fullScreen(bool)
{
    notAvailableYet(L"fullScreen");
}

bool VxCefWebViewPrivate::isFullScreen()
{
    notAvailableYet(L"isFullScreen");
    return false;
}

bool VxCefWebViewPrivate::eventFilter(QObject *watched, QEvent *event)
{
    // Engine thread 0 reads the visibility through the proxy without waiting.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_proxy)
        m_proxy->publishVisibility(isWebviewVisible());
    return QObject::eventFilter(watched, event);
}

bool VxCefWebViewPrivate::nativeEvent(void *, long *)
{
    notAvailableYet(L"nativeEvent");
    return false;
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
