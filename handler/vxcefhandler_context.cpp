// The request context of a new browser: the handler's per-context settings
// handed to the host's extension of the context.
#include "handler/vxcefhandler.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/iids.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "resources/vceflocalresourcemanagerwrapper.h"
#include "resources/vcefschemehandlers.h"

#include <QUrl>

// Collects what the handler knows about a new browser and hands it to the extension of the
// browser's request context. Headers, proxy and flags go first, then the scheme factories and the
// local resource manager, and last the cookies that were set before a cookie manager existed.
// Settings that other threads may change are copied out under their own locks and handed over
// after the locks are released. A context without the extension gets only the cookie step, and a
// null context gets nothing.
void VxCefHandler::initRequestContext(const QString &url, const QNetworkProxy &proxy,
                                      const QVector<VxWebViewScheme> &schemes, IJSApiCefRequestContext *context)
{
    if (!context)
        return;
    const vbase::qz_comptr<IJSApiCefRequestContextExt> contextExt(context);
    if (!contextExt) {
        // Nothing is handed over; the early cookies go to the cookie manager.
        VxLoggerLite::writeInfo(m_logTag, L"initRequestContext: the request context has no extension");
        handOverCookies(context, nullptr);
        return;
    }
    handOverContextSettings(url, proxy, contextExt.get());
    initResourceParameters(contextExt.get(), schemes);
    handOverCookies(context, contextExt.get());
}

// The factory list is handed over even when there are no schemes. CreateBrowser registers
// engine-side factories for the same schemes on the context itself, so a scheme is known in both
// places.
void VxCefHandler::initResourceParameters(IJSApiCefRequestContextExt *contextExt,
                                          const QVector<VxWebViewScheme> &schemes)
{
    std::vector<JSApiSchemeHandlerEntry> entries;
    entries.reserve(size_t(schemes.size()));
    for (const VxWebViewScheme &scheme : schemes)
        entries.push_back(JSApiSchemeHandlerEntry{scheme.scheme, scheme.domain, vres::newAdapterFactory(scheme.handler)});
    contextExt->SetSchemeHandlerFactories(entries);

    // This has to run before the holder is read. The local reference then keeps the holder alive
    // during the hand-over, even if ReleaseBrowser empties the member meanwhile.
    EnsureLocalResourceManager();
    const vbase::qz_comptr<IUnknown> holder = localResourceManagerHolder();
    if (holder) {
        vbase::qz_comptr<IJSApiLocalResourceManagerWrapper> wrapper(
            static_cast<VCefLocalResourceManagerHolder *>(holder.get())->get());
        contextExt->SetLocalResourceManager(wrapper.get());
    }
}

void VxCefHandler::handOverContextSettings(const QString &url, const QNetworkProxy &proxy,
                                           IJSApiCefRequestContextExt *extension)
{
    const QSharedPointer<VxQtCefProxy> qtProxy = this->proxy();
    if (qtProxy) {
        QMap<QString, QString> headers;
        // The proxy is asked before the settings lock is taken, since it may call back into a
        // setter such as SetCustomHeaders, which takes the same non-recursive mutex.
        qtProxy->OnGetCustomHeader(QUrl(url, QUrl::TolerantMode), headers);
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        // Proxy headers win over stored ones of the same name: stored A=1 with A=2 and B=3 from
        // the proxy gives A=2 and B=3. The merged result stays in m_customHeaders for later
        // creations.
        for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
            m_customHeaders.insert(it.key(), QVariant(it.value()));
    }
    QVariantMap customHeaders;
    QString extraString;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        customHeaders = m_customHeaders;
        extraString = m_extraString;
    }
    extension->SetCustomHeaders(customHeaders);

    if (!isAcceptableProxyHost(proxy.hostName()))
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("initRequestContext refused proxy host: %1")
                                                 .arg(vlog::host(proxy.hostName()))
                                                 .toStdWString());
    const ProxyConfig config = toProxyConfig(proxy);
    JSApiProxyConfig handed;
    handed.settings = config.settings;
    handed.user = config.user;
    handed.password = config.password;
    extension->SetProxyConfig(handed);

    // Without a proxy object the extension is still told, with 0 and false.
    extension->SetApiIntegrity(qtProxy ? qtProxy->getApiIntegrity() : 0);
    extension->SetPopChildUseApiIntegrity(qtProxy ? qtProxy->isPopChildUseApiIntegrity() : false);
    QStringList schemes;
    {
        std::lock_guard<std::mutex> lock(m_protocolMutex);
        schemes = QStringList(m_reliableProtocols.values());
    }
    extension->SetReliableProtocols(schemes);
    extension->SetExtraString(extraString);
    extension->SetInterceptNavigation(m_interceptNavigation.load(std::memory_order_acquire));
}

void VxCefHandler::handOverCookies(IJSApiCefRequestContext *context, IJSApiCefRequestContextExt *extension)
{
    vbase::qz_comptr<IJSApiCefCookieManager> manager;
    if (FAILED(context->GetCookieManager(nullptr, manager.receive())))
        manager.clear();
    if (!manager)
        VxLoggerLite::writeWarning(m_logTag, L"initRequestContext: the request context has no cookie manager");
    // The early cookies go to the context's extension either way.
    adoptCookieManager(manager.get(), extension, false);
}
