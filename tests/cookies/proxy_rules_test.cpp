// Proxy hosts the engine's proxy rules can carry, and what a refused one
// hands over.

#include "handler/vxcefhandler.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace {

// Runs a table of host strings through the handler's host check and through the two functions that
// turn a QNetworkProxy into engine settings, and expects all three to agree. A refused host must
// leave both results empty, not partly filled.
struct HostCase {
    const char *name;
    QString host;
    bool accepted;
};

TEST(ProxyRules, HostsThatWouldRewriteTheRulesAreRefused)
{
    const HostCase cases[] = {
        {"name", QStringLiteral("p.example.org"), true},
        {"IPv4", QStringLiteral("10.0.0.1"), true},
        {"IPv6", QStringLiteral("::1"), true},
        {"IPv6 bracketed", QStringLiteral("[::1]"), true},
        {"semicolon", QStringLiteral("a.example;direct://"), false},
        {"equals", QStringLiteral("http=a.example"), false},
        {"comma", QStringLiteral("a.example,b.example"), false},
        {"space", QStringLiteral("a.example b.example"), false},
        {"tab", QStringLiteral("a.example\tb"), false},
        {"scheme", QStringLiteral("socks5://a.example"), false},
        {"user info", QStringLiteral("u@a.example"), false},
        {"port inside", QStringLiteral("a.example:81"), false},
        {"open bracket", QStringLiteral("[::1"), false},
    };
    for (const HostCase &c : cases) {
        EXPECT_EQ(VxCefHandler::isAcceptableProxyHost(c.host), c.accepted) << c.name;
        const QNetworkProxy proxy(QNetworkProxy::HttpProxy, c.host, 8080, QStringLiteral("user"), QStringLiteral("pw"));
        const auto entries = VxCefHandler::proxyPreferenceEntries(proxy);
        const VxCefHandler::ProxyConfig config = VxCefHandler::toProxyConfig(proxy);
        // An accepted host gives the entries mode, server and bypass_list. A refused one gives
        // none, so its text reaches no rule.
        EXPECT_EQ(entries.size(), c.accepted ? 3u : 0u) << c.name;
        EXPECT_EQ(config.settings.size(), entries.size()) << c.name;
        // The proxy carries the password "pw" in each row, so an empty password in the config can
        // only mean that it was held back.
        EXPECT_EQ(config.password.isEmpty(), !c.accepted) << c.name << ": credentials go only with a used host";
    }
}

} // namespace
