// Data providers and their handler: delivery at once, later, from another
// thread or never; reads; headers; suffixes.
#include "resources/vceflocaldataresources.h"
#include "tests/resources/resources_support.h"
#include "tests/support/engine_fixture.h"

#include "hostsim/testing.h"
#include "base/vcomobject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Handler = vbase::VJCQZ_RefCountWarp<VCefLocalDataResourceHandler>;

// Counts Continue; may read the handler back from inside it.
class CountingCallback final : public IJSApiCefCallback {
public:
    std::function<void()> onContinue;
    std::atomic<int> continues{0};
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override { return uint32_t(--m_refs); }  // lives on the test's stack
    void Continue() override
    {
        ++continues;
        if (onContinue)
            onContinue();
    }
    void Cancel() override {}

private:
    std::atomic<int> m_refs{1};
};

class DataHandler : public vtest::EngineLayoutTest {
protected:
    Handler *make(const QString &url, VCefResourceProvider provider)
    {
        m_request = vrestest::request(url);
        auto *h = new Handler();
        m_accepted = h->Init(provider, nullptr, nullptr, m_request.get());
        return h;
    }
    vbase::qz_comptr<IJSApiCefRequest> m_request;
    bool m_accepted = false;
};

TEST_P(DataHandler, FinishBeforeTheReadyCallbackContinuesAtOnce)
{
    Handler *h = make(QStringLiteral("app://data/x.txt"), [](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        cb->finish({{QStringLiteral("resourceData"), QByteArray("0123456789")}});
        return true;
    });
    EXPECT_TRUE(m_accepted);
    CountingCallback cb;
    h->SetReadyCallback(&cb);
    EXPECT_EQ(cb.continues.load(), 1);
    EXPECT_TRUE(h->IsReady());
    EXPECT_EQ(h->GetDataLength(), 10);
    char buf[8];
    qint64 n = -1;
    bool atEnd = true;
    const qint64 expected[] = {4, 4, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h->Read(buf, 4, &n, &atEnd), 0);
        EXPECT_EQ(n, expected[i]);
        EXPECT_EQ(atEnd, i >= 2);
    }
    h->Release();
}

TEST_P(DataHandler, LateFinishFromAnotherThreadContinuesOnceAndUnlocked)
{
    std::shared_ptr<IWebViewResourceProviderCallback> kept;
    Handler *h = make(QStringLiteral("app://data/late.js"), [&](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        kept = cb;
        return true;
    });
    CountingCallback cb;
    // The engine reads back from inside Continue: the handler is unlocked.
    cb.onContinue = [&] {
        EXPECT_TRUE(h->IsReady());
        EXPECT_FALSE(h->GetHeaders().empty());
    };
    h->SetReadyCallback(&cb);
    EXPECT_EQ(cb.continues.load(), 0);
    std::thread provider([&] { kept->finish({{QStringLiteral("resourceData"), QByteArray("late")}}); });
    provider.join();
    EXPECT_EQ(cb.continues.load(), 1);
    // A second finish is ignored and said so.
    hostsim::clearLog();
    kept->finish({{QStringLiteral("resourceData"), QByteArray("other")}});
    EXPECT_EQ(h->GetDataLength(), 4);
    EXPECT_FALSE(hostsim::findLog(QStringLiteral("second finish ignored")).isEmpty());
    kept.reset();
    h->Release();
}

TEST_P(DataHandler, ACallbackDroppedUnfinishedDeliversAnEmptyResult)
{
    std::shared_ptr<IWebViewResourceProviderCallback> kept;
    Handler *h = make(QStringLiteral("app://data/never"), [&](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
        kept = cb;
        return true;
    });
    CountingCallback cb;
    h->SetReadyCallback(&cb);
    kept.reset();
    EXPECT_EQ(cb.continues.load(), 1);
    EXPECT_FALSE(h->IsReady());
    EXPECT_EQ(h->GetDataLength(), 0);
    char buf[4];
    EXPECT_EQ(h->Read(buf, 4, nullptr, nullptr), -2);
    h->Release();
}

TEST_P(DataHandler, FinishRacingTheReadyCallbackContinuesExactlyOnce)
{
    for (int round = 0; round < 200; ++round) {
        std::shared_ptr<IWebViewResourceProviderCallback> kept;
        Handler *h = make(QStringLiteral("app://data/race"), [&](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
            kept = cb;
            return true;
        });
        CountingCallback cb;
        std::thread provider([&] { kept->finish({{QStringLiteral("resourceData"), QByteArray("r")}}); });
        h->SetReadyCallback(&cb);
        provider.join();
        ASSERT_EQ(cb.continues.load(), 1) << "round " << round;
        kept.reset();
        h->Release();
    }
}

// Requests of type 0 (main frame); the media case runs end to end.
struct HeaderCase {
    const char *name;
    const char *url;
    bool signVerify;
};

const HeaderCase kHeaderCases[] = {
    {"QrcMainFrame", "qrc:/x/page.html", true},
    {"OtherScheme", "app://x/page.html", false},
};

TEST(DataHandlerHeaders, FixedHeadersByUrlAndType)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    for (const HeaderCase &c : kHeaderCases) {
        vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QString::fromLatin1(c.url));
        auto *h = new Handler();
        h->Init([](std::shared_ptr<IWebViewResourceProviderCallback> cb) {
            cb->finish({{QStringLiteral("headerMap"), QVariantMap{{QStringLiteral("Access-Control-Allow-Origin"),
                                                                   QStringLiteral("x")},
                                                                  {QStringLiteral("Bad"), QStringLiteral("a\r\nb")}}}});
            return true;
        }, nullptr, nullptr, r.get());
        const JSApiHeaderMap headers = h->GetHeaders();
        // The provider's header stands beside the fixed one; CR/LF is refused.
        EXPECT_EQ(headers.count(QStringLiteral("Access-Control-Allow-Origin")), 2u) << c.name;
        EXPECT_EQ(headers.count(QStringLiteral("Bad")), 0u) << c.name;
        EXPECT_EQ(headers.count(QStringLiteral("Is-Needs-Sign-Verify")), c.signVerify ? 1u : 0u) << c.name;
        h->Release();
    }
    hostsim::stopEngine();
}

TEST(DataHandlerSuffix, FromTheDecodedFileName)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    const QPair<const char *, const char *> cases[] = {
        {"app://d/app.js?x=1", "js"}, {"app://d/folder/", "html"}, {"app://d/README", "html"}, {"app://d/a%2Ecss", "css"}};
    for (const auto &c : cases) {
        vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QString::fromLatin1(c.first));
        auto *h = new Handler();
        h->Init([](std::shared_ptr<IWebViewResourceProviderCallback>) { return true; }, nullptr, nullptr, r.get());
        EXPECT_EQ(h->GetFileSuffix(), QString::fromLatin1(c.second)) << c.first;
        h->Release();
    }
    hostsim::stopEngine();
}

VTEST_ENGINE_LAYOUTS(DataHandler);

} // namespace
