/*
 * Carries resource-request notices to the private and feeds finished requests into logging and
 * sampled reliability reports. The long OnResourceLoadComplete() forwards first, then logs
 * failures and passes what is neither blocked nor ignored to ReportNetworkReliability(). Its
 * overload with engine objects makes a blocking call instead, skipped while the count kept by
 * resourceLoadReceiversChanged() is not positive.
 */
#include "browserhost/vxqtcefproxy.h"

#include "hostapi/dcinfo.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "trace/vcefreliability.h"
#include "trace/vcefsettings.h"
#include "webview/vxcefwebview_private.h"

#include <QHash>
#include <QUrl>

void VxQtCefProxy::OnBeforeResourceLoad(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request,
                                        CefRequestCallBackRefPtr callback)
{
    // With a live private the callback is its to answer, so this path must return before the
    // Cancel() below.
    if (VxCefWebViewPrivate *p = alivePrivate()) {
        p->OnBeforeResourceLoad(browser, frame, request, callback);
        return;
    }
    // Nobody is left to decide about this request, so it is cancelled rather than left pending.
    if (callback)
        callback->Cancel();
}

void VxQtCefProxy::OnResourceLoadError(QString url, int resourceType)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnResourceLoadError(url, resourceType);
}

void VxQtCefProxy::OnResourceLoadComplete(QString url, int resourceType, QString method, int status, int httpCode,
                                          int netError, QString ip, int port, int durationMs)
{
    VxCefWebViewPrivate *p = alivePrivate();
    if (!p)
        return;
    p->OnResourceLoadComplete(url, resourceType, method, status, httpCode, netError, ip, port, durationMs);
    // A receiver of the private's signals may have destroyed the web view.
    p = alivePrivate();
    if (!p)
        return;
    // From here on everything is read through the pointer fetched again above; the one used for
    // forwarding may be stale.
    const QString appId = p->getAppId();
    const VCefLoadUrlTrace::TraceIds ids = p->loadUrlTrace()->ids;
    // The status, the HTTP code and the net error are judged together, and the one result picks
    // the logging, the sampling rate and the reported outcome.
    const bool success = vcefreliability::isSuccess(status, httpCode, netError);
    if (!success) {
        const std::wstring tag = QStringLiteral("VxCefHandler::OnResourceLoadComplete %1")
                                     .arg(vlog::text(appId))
                                     .toStdWString();
        VxLoggerLite::writeWarning(
            tag, QStringLiteral("host:%1 port:%2 status:%3 http code:%4 cef error code:%5 duration:%6 "
                                "resource type:%7 method:%8 url:%9")
                     // One pass: a "%n" inside a value stays text.
                     .arg(vlog::text(ip), QString::number(port), QString::number(status), QString::number(httpCode),
                          QString::number(netError), QString::number(durationMs), QString::number(resourceType),
                          vlog::text(method), vlog::url(url))
                     .toStdWString());
        // Checked after the warning is written: a blocked app or an ignorable failure still leaves
        // its log line and loses just the report.
        if (vcefreliability::isReliabilityReportBlocked(appId)
            || vcefreliability::isIgnoredReliabilityFailure(httpCode, netError, resourceType))
            return;
    } else if (vcefreliability::isReliabilityReportBlocked(appId)) {
        // A success is not logged, so for a blocked app nothing remains to be done.
        return;
    }
    // The host is taken from the address, separately from ip, which is what the engine reported;
    // both go into the report.
    const QString host = QUrl(url, QUrl::TolerantMode).host(QUrl::FullyDecoded);
    ReportNetworkReliability(success, url, host, ip, appId, netError, method, httpCode, durationMs, ids);
}

void VxQtCefProxy::ReportNetworkReliability(bool success, const QString &url, const QString &host,
                                            const QString &ip, const QString &appId, int netError,
                                            const QString &method, int httpCode, int durationMs,
                                            const VCefLoadUrlTrace::TraceIds &ids)
{
    if (vcefreliability::isFirebasePlatform())
        return;
    const QString pluginVer = vcefreliability::pluginVersion();
    VDcInfoC *dc = VDcInfoC::instance();
    // Without a host information object, or before it reports itself polished, the event is
    // dropped and not queued for later.
    if (!dc || !dc->isPolished())
        return;
    // Successes and failures have separate rates, each looked up by app and address, so one can be
    // sampled more densely than the other.
    const int rate = success ? vcefsettings::reliabilitySuccessRate(appId, url)
                             : vcefsettings::reliabilityFailRate(appId, url);
    // One sample supplies both the text placed in the fields and the probability given to
    // postGeneralEvent(), which keeps the two in agreement.
    const vcefsettings::ReportSample sample = vcefsettings::sampleOf(rate);
    const QHash<QString, QString> fields = vcefreliability::reliabilityFields(
        success, url, host, ip, appId, netError, method, httpCode, durationMs, sample.text, pluginVer, ids);
    dc->postGeneralEvent(QStringLiteral("monitorcenter_network_web"), fields, 0, 0,
                         static_cast<VDcProbability>(sample.probability), true);
}

void VxQtCefProxy::OnResourceLoadComplete(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request,
                                          CefResponseRefPtr response)
{
    // Called on the engine's IO thread, which waits: the signal is emitted
    // on this object's thread, and only when someone listens.
    if (m_resourceLoadReceivers.load(std::memory_order_acquire) <= 0)
        return;
    // The lambda captures the arguments by reference, which holds because this call waits for it
    // to finish.
    forwardAndWait("OnResourceLoadComplete",
                   [&](VxCefWebViewPrivate *p) { p->OnResourceLoadComplete(browser, frame, request, response); });
}

void VxQtCefProxy::resourceLoadReceiversChanged(int delta)
{
    // Adds a signed change, so +1 followed by -1 returns to zero and the blocking forward is
    // skipped again. The release half pairs with the acquire load in OnResourceLoadComplete().
    m_resourceLoadReceivers.fetch_add(delta, std::memory_order_acq_rel);
}

void VxQtCefProxy::OnBeforeResourceLoad()
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnBeforeResourceLoad();
}

void VxQtCefProxy::OnResourceRedirect(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request,
                                      QString newUrl)
{
    if (VxCefWebViewPrivate *p = alivePrivate())
        p->OnResourceRedirect(browser, frame, request, newUrl);
}

void VxQtCefProxy::OnGetCustomHeaderPartial(QUrl url, QMap<QString, QString> &headers)
{
    // The private fills the caller's own map through the reference, so the call has to wait before
    // the headers can be used.
    forwardAndWait("OnGetCustomHeaderPartial",
                   [&](VxCefWebViewPrivate *p) { p->OnGetCustomHeaderPartial(url, headers); });
}
