// Network proxy and request-context parameters.
#include "handler/vxcefhandler.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/host_app.h"
#include "hostapi/iids.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/log_redact.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

HRESULT VxCefHandler::SetNetworkProxy(const QNetworkProxy &proxy)
{
    // Credentials stay out of the log.
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("SetNetworkProxy, type=%1, hostName=%2")
                                          .arg(int(proxy.type()))
                                          .arg(vlog::text(proxy.hostName()))
                                          .toStdWString());
    std::lock_guard<std::mutex> lock(m_networkProxyMutex);
    m_networkProxy = proxy;
    return S_OK;
}

HRESULT VxCefHandler::ApplyNetworkProxy(const QNetworkProxy &proxy)
{
    if (!isAcceptableProxyHost(proxy.hostName())) {
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("ApplyNetworkProxy refused host: %1")
                                                 .arg(vlog::text(proxy.hostName()))
                                                 .toStdWString());
        return S_OK;
    }
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    if (!current)
        return S_OK;
    if (!JSApiCef::currentlyOn(JSApiCef::TID_UI)) {
        if (!JSApiCef::postToThread(JSApiCef::TID_UI, 0, &IClientHandler::ApplyNetworkProxy,
                                    static_cast<IClientHandler *>(this), proxy))
            VxLoggerLite::writeWarning(m_logTag, L"ApplyNetworkProxy: the engine took no task");
        return S_OK;
    }

    IJSApiCefService *service = GetJSApiCefService();
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    if (FAILED(current->GetHost(host.receive())))
        host.clear();
    vbase::qz_comptr<IJSApiCefRequestContext> context;
    if (host && FAILED(host->GetRequestContext(context.receive())))
        context.clear();
    vbase::qz_comptr<IJSApiCefDictionaryValue> dictionary;
    if (service)
        service->CreateDictionaryValue(dictionary.receive());

    vbase::qz_comptr<IJSApiCefValue> value;
    const auto entries = proxyPreferenceEntries(proxy);
    if (!entries.empty() && dictionary && service) {
        for (const auto &entry : entries)
            dictionary->SetString(entry.first, entry.second);
        service->CreateValue(value.receive());
        if (value)
            value->SetDictionary(dictionary.get());
    }
    if (!context)
        return S_OK;
    // No value restores the engine's default.
    QString error;
    context->SetPreference(QStringLiteral("proxy"), value.get(), error);
    if (!JSApiCef::postToThread(JSApiCef::TID_IO, 0, &IClientHandler::SetNetworkProxy,
                                static_cast<IClientHandler *>(this), proxy))
        VxLoggerLite::writeWarning(m_logTag, L"ApplyNetworkProxy: the engine took no task");
    return S_OK;
}

bool VxCefHandler::isAcceptableProxyHost(const QString &host)
{
    if (host.isEmpty())
        return true;
    // Separators of the engine's proxy rules and of URLs never belong to a
    // host.
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral(";=,/\\@?#%").contains(c))
            return false;
    }
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    if (address.setAddress(bare))
        return true;
    if (bare.contains(QLatin1Char(':')) || bare.contains(QLatin1Char('[')) || bare.contains(QLatin1Char(']')))
        return false;
    QUrl url;
    url.setHost(bare, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

QString VxCefHandler::proxyServerText(const QNetworkProxy &proxy)
{
    QString host = proxy.hostName();
    // An IPv6 literal needs brackets before the port.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString server = host + QLatin1Char(':') + QString::number(proxy.port());
    // Without a scheme the engine takes the server for an HTTP proxy.
    if (proxy.type() == QNetworkProxy::Socks5Proxy)
        server.prepend(QStringLiteral("socks5://"));
    return server;
}

std::vector<std::pair<QString, QString>> VxCefHandler::proxyPreferenceEntries(const QNetworkProxy &proxy)
{
    std::vector<std::pair<QString, QString>> entries;
    if (!proxy.hostName().isEmpty()) {
        // A host that would rewrite the rules sets nothing.
        if (isAcceptableProxyHost(proxy.hostName())) {
            entries.emplace_back(QStringLiteral("mode"), QStringLiteral("fixed_servers"));
            entries.emplace_back(QStringLiteral("server"), proxyServerText(proxy));
            entries.emplace_back(QStringLiteral("bypass_list"), QString());
        }
        return entries;
    }
    vacctoutsdk::VAccountSdkProxy *account = QCoreApplication::instance() ? vcoreAccountSdk() : nullptr;
    if (account && account->isEnable(QStringLiteral("enableGlobalNetworkProxy")))
        entries.emplace_back(QStringLiteral("mode"), proxy.type() == QNetworkProxy::NoProxy
                                                         ? QStringLiteral("direct")
                                                         : QStringLiteral("system"));
    return entries;
}

VxCefHandler::ProxyConfig VxCefHandler::toProxyConfig(const QNetworkProxy &proxy)
{
    ProxyConfig config;
    // Credentials go only with a host that is used.
    if (!isAcceptableProxyHost(proxy.hostName()))
        return config;
    for (const auto &entry : proxyPreferenceEntries(proxy))
        config.settings[entry.first] = entry.second;
    config.user = proxy.user();
    config.password = proxy.password();
    return config;
}

void VxCefHandler::handOverContextSettings(const QString &url, const QNetworkProxy &proxy,
                                           IJSApiCefRequestContextExt *extension)
{
    const QSharedPointer<VxQtCefProxy> qtProxy = this->proxy();
    if (qtProxy) {
        QMap<QString, QString> headers;
        qtProxy->OnGetCustomHeader(QUrl(url, QUrl::TolerantMode), headers);
        std::lock_guard<std::mutex> lock(m_settingsMutex);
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
                                                 .arg(vlog::text(proxy.hostName()))
                                                 .toStdWString());
    const ProxyConfig config = toProxyConfig(proxy);
    JSApiProxyConfig handed;
    handed.settings = config.settings;
    handed.user = config.user;
    handed.password = config.password;
    extension->SetProxyConfig(handed);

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
    if (!manager) {
        VxLoggerLite::writeWarning(m_logTag, L"initRequestContext: the request context has no cookie manager");
        return;
    }
    adoptCookieManager(manager.get(), extension, false);
}
