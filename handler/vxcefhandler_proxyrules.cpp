// The proxy rules handed to the engine: the server text, the "proxy"
// preference entries and the configuration with the credentials.
#include "handler/vxcefhandler.h"

#include "hostapi/host_app.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrl>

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
