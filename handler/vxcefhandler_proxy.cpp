// Network proxy and request-context parameters.
#include "handler/vxcefhandler.h"

#include "hostapi/iids.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include <QHostAddress>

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

HRESULT VxCefHandler::ApplyNetworkProxy(const QNetworkProxy &)
{
    return E_NOTIMPL;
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
        entries.emplace_back(QStringLiteral("mode"), QStringLiteral("fixed_servers"));
        entries.emplace_back(QStringLiteral("server"), proxyServerText(proxy));
        entries.emplace_back(QStringLiteral("bypass_list"), QString());
    }
    // The account SDK's global-proxy switch ("direct" / "system") is not
    // offered by this host.
    return entries;
}

VxCefHandler::ProxyConfig VxCefHandler::toProxyConfig(const QNetworkProxy &proxy)
{
    ProxyConfig config;
    for (const auto &entry : proxyPreferenceEntries(proxy))
        config.settings[entry.first] = entry.second;
    config.user = proxy.user();
    config.password = proxy.password();
    return config;
}
