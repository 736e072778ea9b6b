// Page load callbacks: the engine's load events on thread 0, turned into calls
// on the web view's proxy, with the handler's own bookkeeping on the way (the
// browser reference, the initial-load period, the certificate errors of
// aborted loads, the reliable-protocol scheme errors).
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "handler/vxcefhandler_names.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/cef_objects.h"
#include "hostapi/host_app.h"
#include "hostapi/iids.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include "browserhost/vxqtcefproxy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <iterator>

namespace {

const QString kEngineErrorPage = QStringLiteral("chrome-error://chromewebdata/");
constexpr int32_t kErrAborted = -3;
constexpr int32_t kErrUnknownUrlScheme = -302;

// The frame handed to the widget for the length of one load-start
// notification. It calls the engine frame on the caller's thread.
class VxWebViewFrameImpl final : public VxWebViewFrame {
public:
    explicit VxWebViewFrameImpl(IJSApiCefFrame *frame) : m_frame(frame) {}
    ~VxWebViewFrameImpl() = default;

    void executeJavaScript(const QString &code) override
    {
        if (!m_frame)
            return;
        const QString url = m_frame->GetURL();
        const vbase::qz_comptr<IJSApiCefFrameExt> ext(m_frame.get());
        if (ext)
            ext->ExecuteJavaScriptEx(code, url, 0);
        else
            m_frame->ExecuteJavaScript(code, url, 0);
    }
    QString getUrl() override { return m_frame ? m_frame->GetURL() : QString(); }
    bool isMain() override { return m_frame && m_frame->IsMain(); }

private:
    vbase::qz_comptr<IJSApiCefFrame> m_frame;
};

// The application's base URL for a service key; empty without a domain
// manager, so the console script then resolves against the page.
QString domainUrl(const QString &key)
{
    VDomainMgr *manager = vcoreDomainMgr();
    return manager ? manager->getDomainUrl(key) : QString();
}

bool devModeEnabled()
{
    static const bool enabled =
        vrt::vcc::value(vrt::vcc::pluginPerfix() + QStringLiteral("cef/enableDevMode"), QVariant(),
                        vrt::vcc::ReadOptions())
            .toBool();
    return enabled;
}

// The domain URL lands inside a script string literal: quotes, backslashes
// and line breaks must not end the literal.
QString escapedForScriptLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default: out += c;
        }
    }
    return out;
}

const QString &devModeScript()
{
    static const QString script =
        QString::fromLatin1(
            "const script = document.createElement('script');"
            "script.setAttribute('src', '%1/dev-tools/vconsole-cookies.min.js');"
            "script.setAttribute('crossorigin', 'anonymous');"
            "document.body.appendChild(script);")
            .arg(escapedForScriptLiteral(domainUrl(QStringLiteral("globalvolccdn"))));
    return script;
}

QString boolText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

HRESULT VxCefHandler::OnLoadingStateChange(IJSApiCefBrowser *browser, bool isLoading, bool canGoBack,
                                           bool canGoForward)
{
    vxRequireUIThread();
    if (!isLoading)
        m_initialLoad.store(false, std::memory_order_release);

    QString url;
    if (browser) {
        IJSApiCefFrame *raw = nullptr;
        vbase::qz_comptr<IJSApiCefFrame> mainFrame;
        if (browser->GetMainFrame(&raw) == S_OK)
            mainFrame.attach(raw);
        if (mainFrame)
            url = mainFrame->GetURL();
    }
    VxLoggerLite::writeInfo(
        m_logTag, QStringLiteral("VxCefHandler::OnLoadingStateChange, isLoading=%1, canGoBack=%2, "
                                 "canGoForward=%3, url=%4")
                      .arg(boolText(isLoading), boolText(canGoBack), boolText(canGoForward),
                           vlog::url(url))
                      .toStdWString());

    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnLoadingStateChange", m_logTag,
                        Q_ARG(bool, isLoading), Q_ARG(bool, canGoBack), Q_ARG(bool, canGoForward));
    return S_OK;
}

HRESULT VxCefHandler::OnLoadStart(IJSApiCefBrowser *, IJSApiCefFrame *frame, int32_t)
{
    if (!frame)
        return S_OK;
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnLoadStart frameID: %1, url: %2")
                                          .arg(frame->GetIdentifier())
                                          .arg(vlog::url(frame->GetURL()))
                                          .toStdWString());

    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!target)
        return S_OK;

    // The wrapper lives only for this call, so the widget must see it before
    // we return: directly on the proxy's thread, blocking from any other.
    // On the proxy's thread the notifications queued before this one are
    // delivered first, so the widget sees the engine's order in both thread
    // layouts.
    if (QThread::currentThread() == target->thread())
        QCoreApplication::sendPostedEvents(target.data(), QEvent::MetaCall);
    VxWebViewFrameImpl wrapper(frame);
    vxcef::callProxyAndWait(target, vxcef::ProxyNeed::Set, "OnLoadStart", m_logTag,
                            Q_ARG(VxWebViewFrame *, &wrapper));
    return S_OK;
}

HRESULT VxCefHandler::OnLoadEnd(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, int32_t httpStatusCode)
{
    vxRequireUIThread();
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnLoadEnd statueCode: %1, browser: 0x%2")
                                          .arg(httpStatusCode)
                                          .arg(reinterpret_cast<quintptr>(browser), 0, 16)
                                          .toStdWString());

    vbase::qz_comptr<IJSApiCefBrowser> previous(browser);
    {
        std::lock_guard<std::mutex> lock(m_browserMutex);
        std::swap(m_browser, previous);
    }
    previous = nullptr;  // released outside the browser mutex

    if (!frame)
        return S_OK;

    const QString url = frame->GetURL();
    const bool isMain = frame->IsMain();
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnLoadEnd frameID: %1, url: %2, isMainFrame: %3")
                                          .arg(frame->GetIdentifier())
                                          .arg(vlog::url(url), boolText(isMain))
                                          .toStdWString());
    m_initialLoad.store(false, std::memory_order_release);

    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!target)
        return S_OK;
    // The engine's own error page is never reported as loaded.
    if (isMain && url.compare(kEngineErrorPage, Qt::CaseInsensitive) == 0)
        return S_OK;

    if (isMain && devModeEnabled())
        frame->ExecuteJavaScript(devModeScript(), url, 0);

    // The reference added here travels with the call; the slot releases it.
    // When the call cannot be made it is released here.
    target->carryBrowser(browser);
    const bool queued = vxcef::queueToProxy(
        target, vxcef::ProxyNeed::Set, "OnLoadFinished", m_logTag, Q_ARG(JSApiCefBrowserPtr, browser),
        Q_ARG(bool, isMain), Q_ARG(qlonglong, qlonglong(frame->GetIdentifier())),
        Q_ARG(QString, url), Q_ARG(int, httpStatusCode));
    if (!queued)
        target->dropCarriedBrowser(browser);
    return S_OK;
}

HRESULT VxCefHandler::OnLoadError(IJSApiCefBrowser *, IJSApiCefFrame *frame, int32_t errorCode,
                                  const QString &errorText, const QString &failedUrl)
{
    vxRequireUIThread();
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnLoadError failedUrl: %1 errorCode: %2 errorText: %3")
                                          .arg(vlog::url(failedUrl))
                                          .arg(errorCode)
                                          .arg(vlog::text(errorText))
                                          .toStdWString());

    int32_t reportedCode = errorCode;
    if (errorCode == kErrAborted) {
        // An aborted load that follows a certificate error reports that error;
        // the entry is used up whether or not the load is reported.
        int certError = 0;
        if (takeCertificateError(failedUrl, &certError))
            reportedCode = certError;
        if (!navigationVetoed())
            return S_OK;
    } else if (errorCode == kErrUnknownUrlScheme && isReliableProtocolUrl(failedUrl)) {
        // Launched outside the browser; not an error of the page.
        return S_OK;
    }
    setNavigationVetoed(false);

    if (!frame)
        return S_OK;
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnLoadError", m_logTag,
                        Q_ARG(bool, frame->IsMain()),
                        Q_ARG(qlonglong, qlonglong(frame->GetIdentifier())), Q_ARG(QString, failedUrl),
                        Q_ARG(QString, VxCefHandlerNames::netErrorToString(reportedCode)),
                        Q_ARG(int, reportedCode));
    return S_OK;
}

// ---- load state shared with the certificate, navigation and protocol topics

void VxCefHandler::recordCertificateError(const QString &url, int certError)
{
    std::lock_guard<std::mutex> lock(m_certErrorMutex);
    // One entry per error: a later lookup finds the newest. Errors whose
    // load never ended as aborted would pile up; the oldest go.
    m_certErrors.emplace_back(url, certError);
    while (m_certErrors.size() > size_t(kMaxCertificateErrors))
        m_certErrors.pop_front();
}

bool VxCefHandler::takeCertificateError(const QString &url, int *certError)
{
    std::lock_guard<std::mutex> lock(m_certErrorMutex);
    for (auto it = m_certErrors.rbegin(); it != m_certErrors.rend(); ++it) {
        if (it->first != url)
            continue;
        if (certError)
            *certError = it->second;
        m_certErrors.erase(std::next(it).base());
        return true;
    }
    return false;
}

bool VxCefHandler::peekCertificateError(const QString &url, int *certError) const
{
    std::lock_guard<std::mutex> lock(m_certErrorMutex);
    for (auto it = m_certErrors.rbegin(); it != m_certErrors.rend(); ++it) {
        if (it->first == url) {
            *certError = it->second;
            return true;
        }
    }
    return false;
}

int VxCefHandler::certificateErrorCount(const QString &url) const
{
    std::lock_guard<std::mutex> lock(m_certErrorMutex);
    return int(std::count_if(m_certErrors.cbegin(), m_certErrors.cend(),
                             [&](const std::pair<QString, int> &entry) { return entry.first == url; }));
}

bool VxCefHandler::isReliableProtocolUrl(const QString &url) const
{
    QSet<QString> schemes;
    {
        std::lock_guard<std::mutex> lock(m_protocolMutex);
        schemes = m_reliableProtocols;
    }
    for (const QString &scheme : qAsConst(schemes)) {
        if (url.startsWith(scheme + QLatin1Char(':'), Qt::CaseSensitive))
            return true;
    }
    return false;
}
