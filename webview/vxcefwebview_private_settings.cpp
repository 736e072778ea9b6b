// Switches and values the host sets on a web view: forwarded to the client
// handler, kept for the proxy, or kept in the load trace.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/cef_objects.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "trace/vcefloadurltrace.h"

#include <QPoint>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

// A handler part that is not built answers E_NOTIMPL.
void checkBuilt(HRESULT result, const char *operation)
{
    // Only E_NOTIMPL is logged. Other failure codes pass without a trace, and the void methods
    // built on VX_FORWARD do not report them to their callers either.
    if (result == E_NOTIMPL)
        VxLoggerLite::writeWarning(kTag, QStringLiteral("%1 is not available yet")
                                             .arg(QLatin1String(operation))
                                             .toStdWString());
}

} // namespace

// Calls the handler operation when there is a handler; the E_NOTIMPL of an
// unbuilt part is logged under the operation's name.
#define VX_FORWARD(operation, call)                                                                                   \
    do {                                                                                                              \
        if (IClientHandler *handler = m_cefHandler.get())                                                            \
            checkBuilt(handler->call, operation);                                                                     \
    } while (false)

// For handler operations that answer with a truth value. The call and its arguments are evaluated
// only when there is a handler, so false can mean "no handler" as well as "the handler said no".
// Do not use it for an operation returning HRESULT: S_OK is 0 and would read as false.
#define VX_FORWARD_BOOL(call) (m_cefHandler && m_cefHandler->call)

void VxCefWebViewPrivate::setJSObject(QObject *object)
{
    // Only creation flags of exactly 1 or 3 let the object through. With 2, for example, the
    // method returns before the log line, so the log shows no sign of the call.
    if (m_creationFlags != 1 && m_creationFlags != 3)
        return;
    VxLoggerLite::writeInfo(kTag, L"setJSObject");
    if (m_proxy)
        m_proxy->SetJSObject(object);
}

void VxCefWebViewPrivate::interceptLinkClickedOnMainFrame(bool intercept)
{
    // A deferred call comes back through this method, so the handler is looked up when the call
    // runs and not when it was asked for.
    if (deferCall([=] { interceptLinkClickedOnMainFrame(intercept); }))
        return;
    VX_FORWARD("interceptLinkClickedOnMainFrame", InterceptNavigation(intercept));
}

void VxCefWebViewPrivate::interceptReliableProtocol(bool intercept)
{
    VX_FORWARD("interceptReliableProtocol", InterceptReliableProtocol(intercept));
}

void VxCefWebViewPrivate::setIgnoreCertificateErrors(bool ignore)
{
    if (deferCall([=] { setIgnoreCertificateErrors(ignore); }))
        return;
    VX_FORWARD("setIgnoreCertificateErrors", SetIgnoreCertificateErrors(ignore));
}

void VxCefWebViewPrivate::showDevTools()
{
    // QPoint() is (0, 0), and inspectElementAt uses the same handler call, so inspecting the point
    // (0, 0) is the same request as this one.
    VX_FORWARD("showDevTools", showDevTools(QPoint()));
}

void VxCefWebViewPrivate::closeDevTools()
{
    VX_FORWARD("closeDevTools", closeDevTools());
}

bool VxCefWebViewPrivate::hasDevTools()
{
    return VX_FORWARD_BOOL(hasDevTools());
}

void VxCefWebViewPrivate::inspectElementAt(const QPoint &point)
{
    VX_FORWARD("inspectElementAt", showDevTools(point));
}

void VxCefWebViewPrivate::addReliableProtocol(const QString &scheme)
{
    // The capture copies the string behind the reference, so the deferred call does not depend on
    // the caller's scheme still existing.
    if (deferCall([=] { addReliableProtocol(scheme); }))
        return;
    VX_FORWARD("addReliableProtocol", AddReliableProtocol(scheme));
}

void VxCefWebViewPrivate::setSchemeShowCommand(const QString &scheme, int showCommand)
{
    VX_FORWARD("setSchemeShowCommand", SetSchemeShowCommand(scheme, showCommand));
}

bool VxCefWebViewPrivate::isReliableProtocol(const QString &scheme)
{
    return VX_FORWARD_BOOL(IsReliableProtocol(scheme));
}

void VxCefWebViewPrivate::setPopupPolicy(const VxWebViewPopupPolicy &policy)
{
    // Stored first because sendPopupPolicyToBrowser takes its values from the member and not from
    // an argument. The proxy gets its policy even when there is no browser to send it to.
    m_popupPolicy = policy;
    if (m_proxy)
        m_proxy->setPopupPolicy(policy);
    sendPopupPolicyToBrowser();
}

void VxCefWebViewPrivate::sendPopupPolicyToBrowser()
{
    // Asks the browser for its extension interface. When ext comes out empty nothing is sent, but
    // the policy stays in m_popupPolicy, so calling this again later sends the latest one.
    const vbase::qz_comptr<IJSApiCefBrowserExt> ext(m_browser.get());
    if (ext)
        ext->SetPopupPolicy(m_popupPolicy.allowPopups, m_popupPolicy.openAsClonedWebView);
}

void VxCefWebViewPrivate::setFocusMode(int mode)
{
    VX_FORWARD("setFocusMode", SetFocusMode(mode));
}

void VxCefWebViewPrivate::setAppId(const QString &appId)
{
    // publishValues is given no value, so the member is written before it is called. The trace
    // holds its own copy of the id, which is updated only if a trace exists at this moment.
    m_appId = appId;
    if (m_loadUrlTrace)
        m_loadUrlTrace->ids.appId = appId;
    VxLoggerLite::writeInfo(kTag, QStringLiteral("Set appid: %1").arg(vlog::text(appId)).toStdWString());
    if (m_proxy)
        m_proxy->publishValues();
}

void VxCefWebViewPrivate::setCefPerfBaseTime(qint64 milliseconds)
{
    m_perfBaseTime = milliseconds;
}

QVariantMap VxCefWebViewPrivate::getBrowserTraceInfo()
{
    // Without a trace the answer is an empty map, which a caller cannot tell from a trace that has
    // nothing to report.
    return m_loadUrlTrace ? m_loadUrlTrace->getTraceInfo() : QVariantMap();
}

void VxCefWebViewPrivate::setBrowserTraceInfo(const QString &key, const QVariant &value)
{
    // The pair is kept in the trace alone, so without one it is dropped.
    if (m_loadUrlTrace)
        m_loadUrlTrace->setTraceInfo(key, value);
}

QVariantMap VxCefWebViewPrivate::getBrowserTraceIds()
{
    return m_loadUrlTrace ? m_loadUrlTrace->getTraceIds() : QVariantMap();
}

bool VxCefWebViewPrivate::setBrowserTraceIds(const QMap<QString, QString> &ids)
{
    // False means that there is no trace or that setSessionId did not accept the ids.
    return m_loadUrlTrace && m_loadUrlTrace->setSessionId(ids);
}

void VxCefWebViewPrivate::markBrowserDestroying()
{
    VX_FORWARD("markBrowserDestroying", markBrowserDestroying());
}

bool VxCefWebViewPrivate::addNamedEntry(const QString &name, const QString &value1, const QString &value2, bool flag,
                                        const QStringList &list1, const QStringList &list2)
{
    // The arguments are passed on in the same order. Two neighbouring strings and two neighbouring
    // lists share a type, so the compiler would not notice a swap.
    return VX_FORWARD_BOOL(addNamedEntry(name, value1, value2, flag, list1, list2));
}

bool VxCefWebViewPrivate::removeNamedEntry(const QString &name)
{
    return VX_FORWARD_BOOL(removeNamedEntry(name));
}

void VxCefWebViewPrivate::clearNamedEntries()
{
    VX_FORWARD("clearNamedEntries", clearNamedEntries());
}

void VxCefWebViewPrivate::setWebViewApiIntegrity(int value)
{
    // The cast does not check the number, so the caller has to pass a value the enum has. Without
    // a proxy the value is not kept.
    if (m_proxy)
        m_proxy->setWebViewApiIntegrity(WebContainerApiIntegrity(value));
}

void VxCefWebViewPrivate::setExtraString(const QString &value)
{
    VX_FORWARD("setExtraString", SetExtraString(value));
}

void VxCefWebViewPrivate::enableReservedFlagA(bool enabled)
{
    VX_FORWARD("enableReservedFlagA", enableReservedFlagA(enabled));
}

void VxCefWebViewPrivate::enableMediaAccessRequest(bool enabled)
{
    VX_FORWARD("enableMediaAccessRequest", enableMediaAccessRequest(enabled));
}

void VxCefWebViewPrivate::enableAutoMediaAccess(bool grantAll)
{
    VX_FORWARD("enableAutoMediaAccess", enableAutoMediaAccess(grantAll));
}

bool VxCefWebViewPrivate::setMediaAccessPermission(int requestId, bool allow, int permissions)
{
    // The three values go to the handler as given, and its answer comes back as the result.
    // Without a handler the result is false and no answer is recorded for requestId.
    return VX_FORWARD_BOOL(setMediaAccessPermission(requestId, allow, permissions));
}

void VxCefWebViewPrivate::setWebViewExtensionAuthInfo(const QString &first, const QString &second)
{
    VX_FORWARD("setWebViewExtensionAuthInfo", setAuthInfo(first, second));
}

void VxCefWebViewPrivate::setAllowClose(bool allow)
{
    // No member of this class keeps the value. Set while there is no handler, it is dropped
    // without a log line and has to be set again once one exists. The same holds for the switches
    // below.
    VX_FORWARD("setAllowClose", setAllowClose(allow));
}

void VxCefWebViewPrivate::enableIgnoreRedirects(bool enabled)
{
    VX_FORWARD("enableIgnoreRedirects", enableIgnoreRedirects(enabled));
}

void VxCefWebViewPrivate::enableUrlAuthorizer(bool enabled)
{
    VX_FORWARD("enableUrlAuthorizer", enableUrlAuthorizer(enabled));
}

void VxCefWebViewPrivate::enableReservedFlagB(bool enabled)
{
    VX_FORWARD("enableReservedFlagB", enableReservedFlagB(enabled));
}
