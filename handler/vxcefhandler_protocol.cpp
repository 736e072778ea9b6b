// Certificate errors, reliable protocols and external protocol launches.
#include "objectmodel/engine_assert.h"
#include "handler/external_protocol_text.h"
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/log_redact.h"

#include <QUrl>

namespace {

// Hosts whose ignored certificate errors were warned about, per handler.
constexpr int kMaxWarnedHosts = 256;
// Asked in openExternalProtocol; while it is supported, private URLs can go to the document centre
// command, and the cloud service command is not considered.
constexpr uint64_t kFeatureDocumentCentre = 0x40000;

QString boolText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Compares leading text only, ignoring case, so "REDIV:1" passes. It merely selects how a URL is
// rewritten; whether the URL may be launched is settled separately by isAllowedExternalProtocol.
bool isPrivateUrl(const QString &url)
{
    return url.startsWith(QLatin1String("rediv"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("hab"), Qt::CaseInsensitive);
}

} // namespace

// The decision travels through handled and callback, since the return value is S_OK on both paths.
// With errors ignored the request is continued at once; otherwise the error is recorded and
// logged, and the callback is left unused.
HRESULT VxCefHandler::OnCertificateError(IJSApiCefBrowser *, int32_t certError, const QString &requestUrl,
                                         IJSApiCefSSLInfo *sslInfo, IJSApiCefRequestCallback *callback,
                                         bool *handled)
{
    vxRequireUIThread();
    // Acquire pairs with the release store in SetIgnoreCertificateErrors, which may run on another
    // thread.
    if (m_ignoreCertificateErrors.load(std::memory_order_acquire)) {
        if (callback)
            callback->Continue(true);
        if (handled)
            *handled = true;
        // Going on past a bad certificate is worth one line per host.
        const QString host = QUrl(requestUrl).host();
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_certErrorMutex);
            // Once 256 hosts are held, a new host is neither stored nor logged, which bounds both
            // the set and the log. URLs that parse to no host share one entry, the empty string.
            if (!m_warnedCertHosts.contains(host) && m_warnedCertHosts.size() < kMaxWarnedHosts) {
                m_warnedCertHosts.insert(host);
                first = true;
            }
        }
        // Written after the mutex is released, so logging never holds up another certificate
        // error.
        if (first)
            VxLoggerLite::writeWarning(m_logTag, QStringLiteral("OnCertificateError ignored, cert_error=%1, host=%2")
                                                     .arg(certError)
                                                     .arg(vlog::text(host))
                                                     .toStdWString());
        return S_OK;
    }

    // Recorded even when no certificate can be read below. OnResourceLoadComplete asks
    // peekCertificateError about the same URL when a load ends as aborted.
    recordCertificateError(requestUrl, certError);

    vbase::qz_comptr<IJSApiCefX509Certificate> certificate;
    if (sslInfo)
        sslInfo->GetX509Certificate(certificate.receive());
    // A certificate can only have come from sslInfo, so the GetCertStatus call below needs no null
    // test of its own.
    if (certificate) {
        vbase::qz_comptr<IJSApiCefX509CertPrincipal> subject;
        vbase::qz_comptr<IJSApiCefX509CertPrincipal> issuer;
        certificate->GetSubject(subject.receive());
        certificate->GetIssuer(issuer.receive());
        VxLoggerLite::writeWarning(
            m_logTag,
            QStringLiteral("OnCertificateError, cert_error=%1, request_url=%2, certStatus=%3, subject=%4, "
                           "issuer=%5, start=%6, expiry=%7")
                .arg(certError)
                .arg(vlog::url(requestUrl), certStatusToString(sslInfo->GetCertStatus()),
                     vlog::text(principalDisplayName(subject.get())),
                     vlog::text(principalDisplayName(issuer.get())), timeToString(certificate->GetValidStart()),
                     timeToString(certificate->GetValidExpiry()))
                .toStdWString());
    }
    // Leaves the error to the engine, which in CEF means that the request is cancelled.
    if (handled)
        *handled = false;
    return S_OK;
}

HRESULT VxCefHandler::OnProtocolExecution(IJSApiCefBrowser *, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                                          bool *allowOsExecution)
{
    // Runs on the IO thread; makes no thread assertion.
    // The engine never hands a page's URL to the system itself: what may be
    // launched is decided here, against the reliable protocols.
    if (allowOsExecution)
        *allowOsExecution = false;
    // A missing request yields an empty URL, which openExternalProtocol turns down.
    const QString url = request ? request->GetURL() : QString();
    if (frame)
        VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnProtocolExecution frameID: %1, url: %2, allow: %3")
                                              .arg(frame->GetIdentifier())
                                              .arg(vlog::url(url), boolText(isAllowedExternalProtocol(url)))
                                              .toStdWString());
    // Elsewhere this callback only logs. The "allow" value in the log is information;
    // openExternalProtocol repeats the test itself before launching.
    if (vrt::uwp::isUwpVersion())
        openExternalProtocol(url);
    return S_OK;
}

// Affects certificate errors that arrive from now on; those already answered are not revisited.
HRESULT VxCefHandler::SetIgnoreCertificateErrors(bool ignore)
{
    m_ignoreCertificateErrors.store(ignore, std::memory_order_release);
    return S_OK;
}

// Checks the form of the name, not whether it is registered. The operation text serves only to
// name the refused call in the log.
bool VxCefHandler::acceptScheme(const QString &scheme, const char *operation) const
{
    if (vxprotocol::isSchemeSyntax(scheme))
        return true;
    VxLoggerLite::writeWarning(m_logTag, QStringLiteral("%1 refused: not a URL scheme: %2")
                                             .arg(QLatin1String(operation), vlog::text(scheme))
                                             .toStdWString());
    return false;
}

// A refused scheme still returns S_OK, so the caller can learn of the refusal only from the log or
// by asking IsReliableProtocol.
HRESULT VxCefHandler::AddReliableProtocol(const QString &scheme)
{
    // The set is a URL prefix test: other text (a web address, an empty
    // name) would send URLs of other schemes to the system shell.
    if (!acceptScheme(scheme, "AddReliableProtocol"))
        return S_OK;
    {
        std::lock_guard<std::mutex> lock(m_protocolMutex);
        m_reliableProtocols.insert(scheme);
    }
    // The browser learns it too, outside the lock.
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    // With no browser yet, or one lacking this interface, only the handler's own set receives the
    // scheme here.
    const vbase::qz_comptr<IJSApiCefBrowserExt> ext(current);
    if (ext)
        ext->AddReliableProtocols(QStringList{scheme});
    return S_OK;
}

// The key must be spelled as showCommandForUrl cuts it from a URL: the text before the first
// colon, without the colon. Setting a scheme again replaces its earlier value.
HRESULT VxCefHandler::SetSchemeShowCommand(const QString &scheme, int showCommand)
{
    std::lock_guard<std::mutex> lock(m_protocolMutex);
    m_schemeShowCommands.insert(scheme, showCommand);
    return S_OK;
}

// Takes a bare scheme name and looks for that exact entry; whole URLs go through
// isAllowedExternalProtocol instead.
bool VxCefHandler::IsReliableProtocol(const QString &scheme)
{
    std::lock_guard<std::mutex> lock(m_protocolMutex);
    return m_reliableProtocols.contains(scheme);
}

// The one gate for launches. It is also asked with a bare "name:" to learn whether a helper scheme
// may be used as the target of a rewrite.
bool VxCefHandler::isAllowedExternalProtocol(const QString &url) const
{
    return isReliableProtocolUrl(url);
}

// Works in a fixed order: permission on the original URL, an optional rewrite for private URLs,
// conversion to a shell file argument, then the URL check on the final text. False means that
// nothing was launched.
bool VxCefHandler::openExternalProtocol(const QString &url)
{
    if (url.isEmpty() || !isAllowedExternalProtocol(url))
        return false;
    const bool privateUrl = isPrivateUrl(url);
    QString target = url;
    int showCommand = 0;
    // With the feature on, a non-private URL stays as it is and showCommand remains 0. With it
    // off, "hab:1" becomes a cloud service command if "rodizar:" is allowed; if not, it is
    // launched unchanged with the show command stored for "hab".
    if (zaduzid::isSupported(kFeatureDocumentCentre)) {
        if (privateUrl && isAllowedExternalProtocol(QStringLiteral("rovudivovere:")))
            target = vxprotocol::documentCentreCommand(url);
    } else if (privateUrl && isAllowedExternalProtocol(QStringLiteral("rodizar:"))) {
        target = vxprotocol::cloudServiceCommand(url);
    } else {
        showCommand = showCommandForUrl(url);
    }
    // The page's text only ever becomes the file argument, never a command.
    target = vxprotocol::shellFileArgument(target);
    // Checked last because the steps above may have replaced the text that the permission test
    // saw.
    if (!vrt::vsafe::VProcess::checkUrl(target)) {
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("openExternalProtocol refused by the URL check: %1")
                                                 .arg(vlog::url(target))
                                                 .toStdWString());
        return false;
    }
    // The shell's answer is not looked at: true means the shell was asked.
    vrt::vunsafe::VShellExecuteW(nullptr, std::wstring(), target.toStdWString(), std::wstring(), std::wstring(),
                                 showCommand);
    return true;
}

int VxCefHandler::showCommandForUrl(const QString &url) const
{
    // Only the first colon counts: "abc:x:y" is looked up as "abc". A URL without a colon and a
    // scheme without an entry both give 0.
    const int colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_protocolMutex);
    return m_schemeShowCommands.value(url.left(colon), 0);
}
