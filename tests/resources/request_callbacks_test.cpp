// The handler's resource-request callbacks on engine thread 5: the Origin
// header, proxy credentials, the response hook and the request chain.
#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "tests/resources/resources_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace {

class AuthCallback final : public IJSApiCefAuthCallback {
public:
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    void Continue(const QString &user, const QString &password) override { given << user + QLatin1Char(':') + password; }
    void Cancel() override {}
    QStringList given;
};

class RequestCallbacks : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        hostsim::setSupportedFeatures(8);
        hostsim::setProductFeature(QStringLiteral("AddOriginHeader"), true);
        vtest::EngineLayoutTest::SetUp();
        m_handler = vtest::newHandler();
    }
    void TearDown() override
    {
        m_handler->Release();
        vtest::EngineLayoutTest::TearDown();
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
    }
    // The Origin header the handler sets for a referrer ("" for none).
    QString originFor(const QString &referrer, const QString &existing = QString())
    {
        vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QStringLiteral("https://api.test/x"));
        r->SetReferrer(referrer, 0);
        if (!existing.isEmpty())
            r->SetHeaderByName(QStringLiteral("Origin"), existing, true);
        vtest::runOnEngine(5, [&] { m_handler->OnBeforeResourceLoad(nullptr, nullptr, r.get(), nullptr, nullptr); });
        return r->GetHeaderByName(QStringLiteral("Origin"));
    }
    vbase::VComObject<VxCefHandler> *m_handler = nullptr;
};

TEST_P(RequestCallbacks, OriginIsSchemeAndHostWithIpv6Brackets)
{
    ASSERT_TRUE(m_handler->originHeaderEnabled());
    EXPECT_EQ(originFor(QStringLiteral("https://pages.test:8443/a?b")), QStringLiteral("https://pages.test"));
    EXPECT_EQ(originFor(QStringLiteral("https://[::1]:8080/")), QStringLiteral("https://[::1]"));
    EXPECT_EQ(originFor(QStringLiteral("not a url")), QString());
    EXPECT_EQ(originFor(QStringLiteral("https://pages.test/"), QStringLiteral("https://own.test")),
              QStringLiteral("https://own.test"));
}

TEST_P(RequestCallbacks, ProxyCredentialsGoToTheConfiguredProxyOnly)
{
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.test"), 3128, QStringLiteral("user"),
                        QStringLiteral("secret"));
    m_handler->SetNetworkProxy(proxy);
    struct Case {
        bool isProxy;
        const char *host;
        int port;
        bool handled;
    } cases[] = {{true, "proxy.test", 3128, true}, {true, "PROXY.test", 3128, true}, {true, "evil.test", 3128, false},
                 {true, "proxy.test", 8080, false}, {false, "proxy.test", 3128, false}};
    for (const Case &c : cases) {
        AuthCallback callback;
        bool handled = !c.handled;
        vtest::runOnEngine(5, [&] {
            m_handler->GetAuthCredentials(nullptr, QString(), c.isProxy, QString::fromLatin1(c.host), c.port,
                                          QString(), QString(), &callback, &handled);
        });
        EXPECT_EQ(handled, c.handled) << c.host << ":" << c.port;
        EXPECT_EQ(callback.given, c.handled ? QStringList{QStringLiteral("user:secret")} : QStringList()) << c.host;
    }
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("secret")).isEmpty());
}

TEST_P(RequestCallbacks, NoResponseIsRedirectedAndNoChainWithoutACore)
{
    bool redirect = true;
    IJSApiCefResourceRequestHandler *chain = nullptr;
    vtest::runOnEngine(5, [&] {
        m_handler->OnResourceResponse(nullptr, nullptr, nullptr, nullptr, &redirect);
        m_handler->GetResourceRequestHandler(nullptr, nullptr, nullptr, true, false, QString(), nullptr, &chain);
    });
    EXPECT_FALSE(redirect);
    EXPECT_EQ(chain, nullptr);  // the simulated core makes no chain unless told
}

TEST_P(RequestCallbacks, WithoutAManagerNoHandlerAndNoRemoval)
{
    IJSApiCefResourceHandler *out = reinterpret_cast<IJSApiCefResourceHandler *>(this);
    vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QStringLiteral("qrc:/pages/index.html"));
    vtest::runOnEngine(5, [&] { m_handler->GetResourceHandler(nullptr, nullptr, r.get(), &out); });
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(m_handler->removeFileMappings({QStringLiteral("app://x/")}));
    EXPECT_EQ(m_handler->EnsureLocalResourceManager(), S_OK);
    EXPECT_EQ(m_handler->EnsureLocalResourceManager(), S_OK);
    EXPECT_TRUE(m_handler->addFileMappings({{QStringLiteral("app://x/"), QStringLiteral("/x")}}, 0));
    EXPECT_TRUE(m_handler->removeFileMappings({QStringLiteral("app://x/")}));
    m_handler->ReleaseBrowser();
}

VTEST_ENGINE_LAYOUTS(RequestCallbacks);

} // namespace
