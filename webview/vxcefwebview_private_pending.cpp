// Operations of the private part whose bodies are not built yet. Each says
// so in the log and answers the neutral value of its type; none acts.

#include "webview/vxcefwebview_private.h"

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

void VxCefWebViewPrivate::setJSObject(QObject *)
{
    notAvailableYet(L"setJSObject");
}

void VxCefWebViewPrivate::interceptLinkClickedOnMainFrame(bool intercept)
{
    if (deferCall([=] { interceptLinkClickedOnMainFrame(intercept); }))
        return;
    notAvailableYet(L"interceptLinkClickedOnMainFrame");
}

void VxCefWebViewPrivate::interceptReliableProtocol(bool)
{
    notAvailableYet(L"interceptReliableProtocol");
}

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

void VxCefWebViewPrivate::setIgnoreCertificateErrors(bool ignore)
{
    if (deferCall([=] { setIgnoreCertificateErrors(ignore); }))
        return;
    notAvailableYet(L"setIgnoreCertificateErrors");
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

void VxCefWebViewPrivate::setDragDropEnabled(bool enabled)
{
    if (deferCall([=] { setDragDropEnabled(enabled); }))
        return;
    notAvailableYet(L"setDragDropEnabled");
}

void VxCefWebViewPrivate::setUseQOsrWidget(bool)
{
    notAvailableYet(L"setUseQOsrWidget");
}

void VxCefWebViewPrivate::showDevTools()
{
    notAvailableYet(L"showDevTools");
}

void VxCefWebViewPrivate::closeDevTools()
{
    notAvailableYet(L"closeDevTools");
}

bool VxCefWebViewPrivate::hasDevTools()
{
    notAvailableYet(L"hasDevTools");
    return false;
}

void VxCefWebViewPrivate::inspectElementAt(const QPoint &)
{
    notAvailableYet(L"inspectElementAt");
}

void VxCefWebViewPrivate::addReliableProtocol(const QString &scheme)
{
    if (deferCall([=] { addReliableProtocol(scheme); }))
        return;
    notAvailableYet(L"addReliableProtocol");
}

void VxCefWebViewPrivate::setSchemeShowCommand(const QString &, int)
{
    notAvailableYet(L"setSchemeShowCommand");
}

bool VxCefWebViewPrivate::isReliableProtocol(const QString &)
{
    notAvailableYet(L"isReliableProtocol");
    return false;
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

void VxCefWebViewPrivate::setPopupPolicy(const VxWebViewPopupPolicy &)
{
    notAvailableYet(L"setPopupPolicy");
}

void VxCefWebViewPrivate::setFocusMode(int)
{
    notAvailableYet(L"setFocusMode");
}

void VxCefWebViewPrivate::setAppId(const QString &)
{
    notAvailableYet(L"setAppId");
}

void VxCefWebViewPrivate::setCefPerfBaseTime(qint64)
{
    notAvailableYet(L"setCefPerfBaseTime");
}

QVariantMap VxCefWebViewPrivate::getBrowserTraceInfo()
{
    notAvailableYet(L"getBrowserTraceInfo");
    return QVariantMap();
}

void VxCefWebViewPrivate::setBrowserTraceInfo(const QString &, const QVariant &)
{
    notAvailableYet(L"setBrowserTraceInfo");
}

QVariantMap VxCefWebViewPrivate::getBrowserTraceIds()
{
    notAvailableYet(L"getBrowserTraceIds");
    return QVariantMap();
}

bool VxCefWebViewPrivate::setBrowserTraceIds(const QMap<QString, QString> &)
{
    notAvailableYet(L"setBrowserTraceIds");
    return false;
}

void VxCefWebViewPrivate::clearCookies()
{
    notAvailableYet(L"clearCookies");
}

void VxCefWebViewPrivate::markBrowserDestroying()
{
    notAvailableYet(L"markBrowserDestroying");
}


bool VxCefWebViewPrivate::addNamedEntry(const QString &, const QString &, const QString &, bool, const QStringList &, const QStringList &)
{
    notAvailableYet(L"addNamedEntry");
    return false;
}

bool VxCefWebViewPrivate::removeNamedEntry(const QString &)
{
    notAvailableYet(L"removeNamedEntry");
    return false;
}

void VxCefWebViewPrivate::clearNamedEntries()
{
    notAvailableYet(L"clearNamedEntries");
}

void VxCefWebViewPrivate::setWebViewApiIntegrity(int)
{
    notAvailableYet(L"setWebViewApiIntegrity");
}

void VxCefWebViewPrivate::setExtraString(const QString &)
{
    notAvailableYet(L"setExtraString");
}

void VxCefWebViewPrivate::setAttachAuthCookies(bool)
{
    notAvailableYet(L"setAttachAuthCookies");
}

void VxCefWebViewPrivate::enableReservedFlagA(bool)
{
    notAvailableYet(L"enableReservedFlagA");
}

void VxCefWebViewPrivate::enableMediaAccessRequest(bool)
{
    notAvailableYet(L"enableMediaAccessRequest");
}

void VxCefWebViewPrivate::enableAutoMediaAccess(bool)
{
    notAvailableYet(L"enableAutoMediaAccess");
}

bool VxCefWebViewPrivate::setMediaAccessPermission(int, bool, int)
{
    notAvailableYet(L"setMediaAccessPermission");
    return false;
}

void VxCefWebViewPrivate::setWebViewExtensionAuthInfo(const QString &, const QString &)
{
    notAvailableYet(L"setWebViewExtensionAuthInfo");
}

void VxCefWebViewPrivate::setAllowClose(bool)
{
    notAvailableYet(L"setAllowClose");
}

void VxCefWebViewPrivate::enableEmptyCookies(bool)
{
    notAvailableYet(L"enableEmptyCookies");
}

void VxCefWebViewPrivate::enableIgnoreRedirects(bool)
{
    notAvailableYet(L"enableIgnoreRedirects");
}

void VxCefWebViewPrivate::enableUrlAuthorizer(bool)
{
    notAvailableYet(L"enableUrlAuthorizer");
}

void VxCefWebViewPrivate::enableReservedFlagB(bool)
{
    notAvailableYet(L"enableReservedFlagB");
}

bool VxCefWebViewPrivate::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}

void VxCefWebViewPrivate::setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback completion)
{
    if (deferCall([=] { setCookie(url, cookie, completion); }))
        return;
    notAvailableYet(L"setCookie");
}

void VxCefWebViewPrivate::setOsrEnable(bool)
{
    notAvailableYet(L"setOsrEnable");
}


bool VxCefWebViewPrivate::nativeEvent(void *, long *)
{
    notAvailableYet(L"nativeEvent");
    return false;
}

int VxCefWebViewPrivate::getPostLoadUrlTraceRate(const QString &)
{
    notAvailableYet(L"getPostLoadUrlTraceRate");
    return 0;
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

void VxCefWebViewPrivate::OnBeforeContextMenu(qz_stdptr<IJSApiCefContextMenuParams>, qz_stdptr<IJSApiCefMenuModel>) { notAvailableYet(L"OnBeforeContextMenu"); }
void VxCefWebViewPrivate::OnRunContextMenu(qz_stdptr<IJSApiCefContextMenuParams>, qz_stdptr<IJSApiCefMenuModel>, qz_stdptr<IJSApiCefRunContextMenuCallback>) { notAvailableYet(L"OnRunContextMenu"); }
bool VxCefWebViewPrivate::OnContextMenuCommand(qz_stdptr<IJSApiCefContextMenuParams>, int, int)
{
    notAvailableYet(L"OnContextMenuCommand");
    return false;
}
void VxCefWebViewPrivate::OnFileDialog(int, const QString &, const QString &, const QStringList &, qz_stdptr<IJSApiCefFileDialogCallback>, bool) { notAvailableYet(L"OnFileDialog"); }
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
