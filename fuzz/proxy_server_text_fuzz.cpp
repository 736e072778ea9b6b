// The proxy server text and preference entries built from the host's proxy.
#include "fuzz/fuzz_check.h"
#include "handler/vxcefhandler.h"

#include <QNetworkProxy>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    static const QNetworkProxy::ProxyType kTypes[] = {
        QNetworkProxy::DefaultProxy,    QNetworkProxy::Socks5Proxy,    QNetworkProxy::NoProxy,
        QNetworkProxy::HttpProxy,       QNetworkProxy::HttpCachingProxy, QNetworkProxy::FtpCachingProxy,
    };
    const QNetworkProxy::ProxyType type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const quint16 port = quint16(data[1] | (data[2] << 8));
    // Host name, user and password separated by NUL bytes.
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char *>(data + 3), int(size - 3)).split('\0');
    const QString host = QString::fromUtf8(fields.value(0));
    QNetworkProxy proxy(type, host, port, QString::fromUtf8(fields.value(1)), QString::fromUtf8(fields.value(2)));

    const QString server = VxCefHandler::proxyServerText(proxy);
    const QString portText = QLatin1Char(':') + QString::number(proxy.port());
    FUZZ_CHECK(server.endsWith(portText));
    const bool socks = proxy.type() == QNetworkProxy::Socks5Proxy;
    FUZZ_CHECK(server.startsWith(QLatin1String("socks5://")) == socks || proxy.hostName().startsWith(QLatin1String("socks5://")));
    QString hostPart = server.left(server.size() - portText.size());
    if (socks)
        hostPart.remove(0, 9);
    // An IPv6 literal is bracketed so its colons are not read as the port's.
    if (proxy.hostName().contains(QLatin1Char(':')) && !proxy.hostName().startsWith(QLatin1Char('[')))
        FUZZ_CHECK(hostPart == QLatin1Char('[') + proxy.hostName() + QLatin1Char(']'));
    else
        FUZZ_CHECK(hostPart == proxy.hostName());

    // A host that would rewrite the engine's proxy rules sets nothing and
    // hands over no credentials; there is no account component here.
    const bool accepted = VxCefHandler::isAcceptableProxyHost(proxy.hostName());
    const auto entries = VxCefHandler::proxyPreferenceEntries(proxy);
    FUZZ_CHECK(entries.empty() == (proxy.hostName().isEmpty() || !accepted));
    for (const auto &entry : entries) {
        if (entry.first != QLatin1String("server"))
            continue;
        for (const QChar c : entry.second)
            FUZZ_CHECK(c != QLatin1Char(';') && c != QLatin1Char(',') && c != QLatin1Char('=') && c.unicode() > 0x20);
    }
    const VxCefHandler::ProxyConfig config = VxCefHandler::toProxyConfig(proxy);
    FUZZ_CHECK(config.settings.size() == entries.size());
    if (accepted)
        FUZZ_CHECK(config.user == proxy.user() && config.password == proxy.password());
    else
        FUZZ_CHECK(config.user.isEmpty() && config.password.isEmpty());
    return 0;
}
