// Navigation through the host's extensions against the simulated engine:
// a main-frame load made on engine thread 0 carries the container's custom
// headers when the frame answers its extension, and falls back to the plain
// load when it does not; the frame-id form goes through the browser
// extension and leaves the main URL alone.

#include "hostapi/host_widgets.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_widgets.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <QNetworkProxy>
#include <QPair>

#include <memory>

namespace {

const QString kStart = QStringLiteral("https://nav.test/start");

using Headers = QVector<QPair<QString, QString>>;

int opCount(IUnknown *object, const QString &op)
{
    int n = 0;
    for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(object))
        n += c.op == op ? 1 : 0;
    return n;
}

// The last main-resource load of url as the engine saw it.
hostsim::LoadRecord lastLoadOf(const QString &url)
{
    hostsim::LoadRecord found;
    for (const hostsim::LoadRecord &r : hostsim::loadRecords())
        if (r.url == url)
            found = r;
    return found;
}

bool loaded(const QString &url) { return !lastLoadOf(url).url.isEmpty(); }

class FrameExtension : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::setContainerCustomHeaders({{QStringLiteral("X-Tenant"), QStringLiteral("t-1")},
                                            {QStringLiteral("Accept-Hint"), QStringLiteral("lite")}});
        view = vtest::makeWebView(nullptr, &container);
        web()->createBrowser(kStart, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        ASSERT_TRUE(vtest::waitUntil([&] { return web()->isBrowserCreated() && loaded(kStart); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        browser = hostsim::createdBrowsers().constLast().browser;
        ASSERT_NE(browser, nullptr);
        browser->GetMainFrame(mainFrame.receive());
        ASSERT_TRUE(mainFrame);
    }
    void TearDown() override
    {
        hostsim::setExtensionAnswered(hostsim::Extension::Frame, true);
        hostsim::setExtensionAnswered(hostsim::Extension::Browser, true);
        mainFrame = nullptr;
        view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        vtest::EngineLayoutTest::TearDown();
    }

    IVxWebView *web() const { return view.get(); }
    // navigate(url) called by the host on its Qt thread, or from engine
    // thread 0 (forwarded to the Qt thread, so the same rules hold).
    void navigateFrom(bool engineThread, const QString &url)
    {
        IVxWebView *w = web();
        if (engineThread)
            vtest::runOnEngine(0, [w, url] { w->navigate(url); });
        else
            w->navigate(url);
        ASSERT_TRUE(vtest::waitUntil([&] { return loaded(url); }));
    }

    VxCefWebViewContainer container;
    std::unique_ptr<VxCefWebView> view;
    IJSApiCefBrowser *browser = nullptr;
    vbase::qz_comptr<IJSApiCefFrame> mainFrame;
};

// The navigation runs on the Qt thread; only where that is engine thread 0
// does the frame extension carry the container's headers, otherwise the
// load is posted to thread 0 without them.
TEST_P(FrameExtension, ContainerHeadersGoWhenTheQtThreadIsThreadZero)
{
    const Headers expected{{QStringLiteral("Accept-Hint"), QStringLiteral("lite")},
                           {QStringLiteral("X-Tenant"), QStringLiteral("t-1")}};
    for (bool engineThread : {false, true}) {
        SCOPED_TRACE(engineThread ? "called on engine thread 0" : "called on the Qt thread");
        const QString url = engineThread ? QStringLiteral("https://nav.test/from-engine?q=1")
                                         : QStringLiteral("https://nav.test/from-host?q=1");
        const int withHeaders = opCount(mainFrame.get(), QStringLiteral("LoadURLWithHeaders"));
        const int plain = opCount(mainFrame.get(), QStringLiteral("LoadURL"));
        navigateFrom(engineThread, url);
        EXPECT_EQ(lastLoadOf(url).requestHeaders, qtLayout() ? expected : Headers());
        EXPECT_EQ(opCount(mainFrame.get(), QStringLiteral("LoadURLWithHeaders")) - withHeaders, qtLayout() ? 1 : 0);
        EXPECT_EQ(opCount(mainFrame.get(), QStringLiteral("LoadURL")) - plain, qtLayout() ? 0 : 1);
        EXPECT_EQ(web()->getMainUrl(), QUrl(url));
    }
}

TEST_P(FrameExtension, WithoutTheExtensionThePlainLoadRuns)
{
    hostsim::setExtensionAnswered(hostsim::Extension::Frame, false);
    const QString url = QStringLiteral("https://nav.test/plain");
    navigateFrom(false, url);
    EXPECT_TRUE(lastLoadOf(url).requestHeaders.isEmpty());
    EXPECT_EQ(opCount(mainFrame.get(), QStringLiteral("LoadURL")), 1);
    EXPECT_EQ(opCount(mainFrame.get(), QStringLiteral("LoadURLWithHeaders")), 0);
}

TEST_P(FrameExtension, FrameIdFormLoadsThroughTheBrowserExtension)
{
    const QString url = QStringLiteral("https://nav.test/by-id");
    web()->navigate(url, mainFrame->GetIdentifier());
    ASSERT_TRUE(vtest::waitUntil([&] { return loaded(url); }));
    EXPECT_EQ(opCount(browser, QStringLiteral("LoadURLInFrame")), 1);
    EXPECT_EQ(opCount(browser, QStringLiteral("GetFrameByIdentifier")), 0);
    EXPECT_EQ(web()->getMainUrl(), QUrl(kStart));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("navigate :https://nav.test/by-id, %1")
                                         .arg(mainFrame->GetIdentifier())));
}

TEST_P(FrameExtension, FrameIdFormWithoutTheExtensionLooksTheFrameUp)
{
    hostsim::setExtensionAnswered(hostsim::Extension::Browser, false);
    const QString url = QStringLiteral("https://nav.test/by-lookup");
    web()->navigate(url, mainFrame->GetIdentifier());
    ASSERT_TRUE(vtest::waitUntil([&] { return loaded(url); }));
    EXPECT_EQ(opCount(browser, QStringLiteral("LoadURLInFrame")), 0);
    EXPECT_EQ(opCount(browser, QStringLiteral("GetFrameByIdentifier")), 1);
    EXPECT_EQ(opCount(mainFrame.get(), QStringLiteral("LoadURL")), 1);
    EXPECT_EQ(web()->getMainUrl(), QUrl(url));
}

VTEST_ENGINE_LAYOUTS(FrameExtension);

} // namespace
