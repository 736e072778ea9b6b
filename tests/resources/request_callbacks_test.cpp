// The handler's resource-request callbacks on engine thread 5: the Origin
// header, proxy credentials, the response hook and the request chain.
#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_host.h"
#include "tests/resources/resources_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace {

// Calls the request handler's callbacks directly on engine thread 5 and then looks at what they
// left behind: the request's headers, the out-parameters, the proxy callback, and the simulated
// host's log and records. The fixture sets the host features first, makes one handler per test,
// and at the end expects no misplaced calls for thread 5. The fakes passed in have constant
// reference counts, so the handler may take and drop references without deleting them. Tests that
// switch host components on do so before the callback runs, because the outcome depends on both.
class AuthCallback final : public IJSApiCefAuthCallback {
public:
    // Clears the out-pointer before refusing, as COM expects, so a caller that ignores the result
    // does not use a stale pointer.
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the count is a constant and no Release can delete
    // it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // Joins both parts so that one comparison checks them, for example "user" and "secret" become
    // "user:secret". The list length also shows how often the handler answered.
    void Continue(const QString &user, const QString &password) override { given << user + QLatin1Char(':') + password; }
    void Cancel() override {}
    QStringList given;
};

// A request handler that answers nothing; its counts are fixed, the test owns it.
template <class I>
class SilentRequestHandler : public I {
public:
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // Like the callbacks below, it returns S_OK without writing its out-parameter, so the caller
    // keeps whatever value it put there.
    HRESULT GetCookieAccessFilter(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, IUnknown **) override
    {
        return S_OK;
    }
    HRESULT OnBeforeResourceLoad(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, IJSApiCefRequestCallback *,
                                 int32_t *) override
    {
        return S_OK;
    }
    HRESULT GetResourceHandler(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                               IJSApiCefResourceHandler **) override
    {
        return S_OK;
    }
    HRESULT OnResourceRedirect(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, IJSApiCefResponse *,
                               QString &) override
    {
        return S_OK;
    }
    HRESULT OnResourceResponse(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, IJSApiCefResponse *,
                               bool *) override
    {
        return S_OK;
    }
    HRESULT GetResourceResponseFilter(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, IJSApiCefResponse *,
                                      IUnknown **) override
    {
        return S_OK;
    }
    HRESULT OnResourceLoadComplete(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, IJSApiCefResponse *,
                                   int32_t, int64_t) override
    {
        return S_OK;
    }
    HRESULT OnProtocolExecution(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, bool *) override
    {
        return S_OK;
    }
};

// The host's chain as far as the handler sees it: the handlers in the order added.
class RecordingChain final : public SilentRequestHandler<IJSApiCefResourceRequestHandlerChain> {
public:
    // Stores the bare pointer without taking a reference. The entries are only compared for
    // identity, because a handler may be gone while a static chain still lists it.
    HRESULT AddHandler(IJSApiCefResourceRequestHandler *handler) override
    {
        added.push_back(handler);
        return S_OK;
    }
    std::vector<IJSApiCefResourceRequestHandler *> added;
};

class RequestCallbacks : public vtest::EngineLayoutTest {
protected:
    // The host settings come before the base set-up and the handler's creation, so that both
    // already find them in place.
    void SetUp() override
    {
        hostsim::setSupportedFeatures(8);
        hostsim::setProductFeature(QStringLiteral("AddOriginHeader"), true);
        vtest::EngineLayoutTest::SetUp();
        m_handler = vtest::newHandler();
    }
    // The handler is released before the base tears down, and the thread count is read last so
    // that calls made during either step are included.
    void TearDown() override
    {
        m_handler->Release();
        vtest::EngineLayoutTest::TearDown();
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
    }
    // The Origin header the handler sets for a referrer ("" for none).
    QString originFor(const QString &referrer, const QString &existing = QString())
    {
        // The pointer is used unchecked, so the simulated service must be running; the helper
        // returns an empty pointer without it.
        vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QStringLiteral("https://api.test/x"));
        r->SetReferrer(referrer, 0);
        if (!existing.isEmpty())
            r->SetHeaderByName(QStringLiteral("Origin"), existing, true);
        // The lambda borrows local variables and the header is read straight afterwards, so this
        // relies on runOnEngine returning only once the lambda has run.
        vtest::runOnEngine(5, [&] { m_handler->OnBeforeResourceLoad(nullptr, nullptr, r.get(), nullptr, nullptr); });
        return r->GetHeaderByName(QStringLiteral("Origin"));
    }
    vbase::VComObject<VxCefHandler> *m_handler = nullptr;
};

TEST_P(RequestCallbacks, OriginIsSchemeAndHostWithIpv6Brackets)
{
    // With the feature off no header would be set, and the "not a url" case would pass for the
    // wrong reason.
    ASSERT_TRUE(m_handler->originHeaderEnabled());
    EXPECT_EQ(originFor(QStringLiteral("https://pages.test:8443/a?b")), QStringLiteral("https://pages.test"));
    EXPECT_EQ(originFor(QStringLiteral("https://[::1]:8080/")), QStringLiteral("https://[::1]"));
    EXPECT_EQ(originFor(QStringLiteral("not a url")), QString());
    // An Origin that the request already carries wins over the one derived from the referrer.
    EXPECT_EQ(originFor(QStringLiteral("https://pages.test/"), QStringLiteral("https://own.test")),
              QStringLiteral("https://own.test"));
}

TEST_P(RequestCallbacks, ProxyCredentialsGoToTheConfiguredProxyOnly)
{
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.test"), 3128, QStringLiteral("user"),
                        QStringLiteral("secret"));
    m_handler->SetNetworkProxy(proxy);
    // Credentials need three things at once: a proxy challenge, the configured host and the
    // configured port. "PROXY.test" still matches because host case is ignored, while port 8080 or
    // a challenge from the server itself does not.
    struct Case {
        bool isProxy;
        const char *host;
        int port;
        bool handled;
    } cases[] = {{true, "proxy.test", 3128, true}, {true, "PROXY.test", 3128, true}, {true, "evil.test", 3128, false},
                 {true, "proxy.test", 8080, false}, {false, "proxy.test", 3128, false}};
    for (const Case &c : cases) {
        AuthCallback callback;
        // Starts as the opposite of the expected answer, so the check passes only if the handler
        // writes the flag, also when it writes false.
        bool handled = !c.handled;
        vtest::runOnEngine(5, [&] {
            m_handler->GetAuthCredentials(nullptr, QString(), c.isProxy, QString::fromLatin1(c.host), c.port,
                                          QString(), QString(), &callback, &handled);
        });
        EXPECT_EQ(handled, c.handled) << c.host << ":" << c.port;
        EXPECT_EQ(callback.given, c.handled ? QStringList{QStringLiteral("user:secret")} : QStringList()) << c.host;
    }
    // "secret" is the proxy password, so a single matching log line means that it leaked.
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("secret")).isEmpty());
}

TEST_P(RequestCallbacks, NoResponseIsRedirectedAndNoChainWithoutACore)
{
    // Starts as true so that the expectation of false shows that the callback wrote it.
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
    // A non-null marker that is never dereferenced; finding null afterwards proves that the
    // handler cleared it.
    IJSApiCefResourceHandler *out = reinterpret_cast<IJSApiCefResourceHandler *>(this);
    vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QStringLiteral("qrc:/pages/index.html"));
    vtest::runOnEngine(5, [&] { m_handler->GetResourceHandler(nullptr, nullptr, r.get(), &out); });
    EXPECT_EQ(out, nullptr);
    // No mapping can be removed before a manager exists, so the answer is false rather than a
    // crash or an implicit creation.
    EXPECT_FALSE(m_handler->removeFileMappings({QStringLiteral("app://x/")}));
    EXPECT_EQ(m_handler->EnsureLocalResourceManager(), S_OK);
    // The second call must succeed as well, since callers may ask for the manager repeatedly.
    EXPECT_EQ(m_handler->EnsureLocalResourceManager(), S_OK);
    EXPECT_TRUE(m_handler->addFileMappings({{QStringLiteral("app://x/"), QStringLiteral("/x")}}, 0));
    EXPECT_TRUE(m_handler->removeFileMappings({QStringLiteral("app://x/")}));
    m_handler->ReleaseBrowser();
}

TEST_P(RequestCallbacks, TheChainHoldsTheApplicationHandlersFirstThenThisOne)
{
    // Static: a handler may be deleted after the test body, releasing its chain.
    static SilentRequestHandler<IJSApiCefResourceRequestHandler> first, extra;
    // Each case records into its own chain, so the entries of one case do not mix with those of
    // the next.
    static RecordingChain chains[4];
    struct Case {
        const char *name;
        bool service;
        IJSApiCefResourceRequestHandler *first;
        IJSApiCefResourceRequestHandler *extra;
        std::vector<IJSApiCefResourceRequestHandler *> ahead;  // before the handler itself
    } const cases[] = {
        {"no service", false, &first, &extra, {}},
        {"both handlers", true, &first, &extra, {&first, &extra}},
        {"extra only", true, nullptr, &extra, {&extra}},
        {"service without handlers", true, nullptr, nullptr, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        RecordingChain &chain = chains[i];
        // Uses a new handler for each case instead of m_handler, because a handler keeps the chain
        // it got first and would carry it into the next case.
        auto *handler = vtest::newHandler();
        hostsim::setResourceRequestHandlerChainMaker([&chain] { return &chain; });
        hostsim::setOrvAppService(c.service, c.first, c.extra);
        IJSApiCefResourceRequestHandler *out = nullptr;
        IJSApiCefResourceRequestHandler *again = nullptr;
        vtest::runOnEngine(5, [&] {
            handler->GetResourceRequestHandler(nullptr, nullptr, nullptr, true, false, QString(), nullptr, &out);
            // The second request must return the same chain without filling it again.
            handler->GetResourceRequestHandler(nullptr, nullptr, nullptr, true, false, QString(), nullptr, &again);
        });
        std::vector<IJSApiCefResourceRequestHandler *> expected = c.ahead;
        // The cast yields the handler's pointer as this interface, which is the type the chain
        // recorded and the one the comparison needs.
        expected.push_back(static_cast<IJSApiCefResourceRequestHandler *>(handler));
        EXPECT_EQ(out, &chain) << c.name;
        EXPECT_EQ(again, &chain) << c.name << ": one chain per handler";
        // Compares the whole list, so order and duplicates count: "both handlers" must give first,
        // extra, handler, and a second filling would double it.
        EXPECT_EQ(chain.added, expected) << c.name;
        handler->ReleaseBrowser();
        handler->Release();
        // Puts the host back, so that neither the service nor the chain maker, which refers to
        // this case's chain, reaches later code.
        hostsim::setOrvAppService(false);
        hostsim::setResourceRequestHandlerChainMaker(nullptr);
    }
}

// The account component's provider sees every request on thread 5, even one
// without a request, and only when the application offers it.
TEST_P(RequestCallbacks, TheAuthProviderSeesEachRequestWhenOffered)
{
    vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QStringLiteral("https://api.test/x?token=1"));
    auto frame = vtest::makeFake<vtest::RecordingFrame>(42, true);
    const auto load = [&](IJSApiCefFrame *f, IJSApiCefRequest *q) {
        vtest::runOnEngine(5, [&] { m_handler->OnBeforeResourceLoad(nullptr, f, q, nullptr, nullptr); });
    };
    struct Case {
        const char *name;
        bool sdk;
        bool provider;
        // Each case makes two loads, one with a frame and request and one with neither, so an
        // offered provider sees 2 calls and the others 0.
        int calls;
    } const cases[] = {{"no component", false, true, 0}, {"no provider", true, false, 0}, {"offered", true, true, 2}};
    for (const Case &c : cases) {
        hostsim::setAccountSdkPresent(c.sdk);
        hostsim::setAuthProviderPresent(c.provider);
        hostsim::clearAuthResourceLoads();
        load(frame.get(), r.get());
        load(nullptr, nullptr);
        const QVector<hostsim::AuthResourceLoad> seen = hostsim::authResourceLoads();
        // Stops here on a mismatch, because the checks below index the first two entries.
        ASSERT_EQ(seen.size(), c.calls) << c.name;
        if (c.calls == 0)
            continue;
        EXPECT_TRUE(seen[0].hadFrame && seen[0].hadRequest);
        EXPECT_EQ(seen[0].frameId, 42);
        // The provider gets the full URL, query included.
        EXPECT_EQ(seen[0].url, QStringLiteral("https://api.test/x?token=1"));
        EXPECT_EQ(seen[0].thread, 5);
        EXPECT_FALSE(seen[1].hadFrame || seen[1].hadRequest);
    }
    hostsim::setAccountSdkPresent(false);
}

// Once the browser is being closed a request is left as it came: no
// Origin header, no account step, one line.
TEST_P(RequestCallbacks, AClosingBrowsersRequestsAreLeftAlone)
{
    // The component and provider are both offered, so an empty record below can only come from the
    // closing state.
    hostsim::setAccountSdkPresent(true);
    hostsim::setAuthProviderPresent(true);
    ASSERT_TRUE(m_handler->originHeaderEnabled());
    EXPECT_EQ(m_handler->CloseBrowser(true), S_FALSE);  // no browser: only the closing state
    ASSERT_TRUE(m_handler->isBrowserClosed());
    // Clears the records and the log after the close, so that the checks see this one request
    // alone.
    hostsim::clearAuthResourceLoads();
    hostsim::clearLog();
    vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QStringLiteral("https://api.test/x?token=1"));
    r->SetReferrer(QStringLiteral("https://pages.test/"), 0);
    auto frame = vtest::makeFake<vtest::RecordingFrame>(42, true);
    vtest::runOnEngine(5, [&] { m_handler->OnBeforeResourceLoad(nullptr, frame.get(), r.get(), nullptr, nullptr); });
    EXPECT_EQ(r->GetHeaderByName(QStringLiteral("Origin")), QString());
    EXPECT_TRUE(hostsim::authResourceLoads().isEmpty());
    // The expected text ends before the "?token=1" of the request's URL, and it must be found
    // exactly once.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("OnBeforeResourceLoad cancel: browserclosed, frameID: 42, "
                                              "url: https://api.test/x"))
                  .size(),
              1);
    hostsim::setAccountSdkPresent(false);
}

// gtest runs a TEST_P body only once its suite is instantiated, so the tests above depend on this
// line.
VTEST_ENGINE_LAYOUTS(RequestCallbacks);

} // namespace
