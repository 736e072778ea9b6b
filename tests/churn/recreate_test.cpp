// A second browser request on one web view: the earlier browser is closed
// with force before the new one is asked for, a request made while one is
// still on its way is refused, and once the view is gone nothing is left.
#include "browserhost/vxbrowsercreateparameter.h"
#include "entry/module_entry.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QNetworkProxy>

#include <memory>

namespace {

const QString kFirst = QStringLiteral("https://pages.test/first");
const QString kSecond = QStringLiteral("https://pages.test/second");
const QString kThird = QStringLiteral("https://pages.test/third");

// Windows of web views and browsers; the handlers' one hidden temporary
// window lives for the process.
int viewWindows()
{
    return win32model::liveWindowCount() - win32model::liveWindowCount(L"Client_TempWindow");
}

class Recreate : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        m_windowsBefore = viewWindows();
        m_objectsBefore = hostsim::liveFakeObjects();
        m_browsersBefore = hostsim::createdBrowsers().size();
        IVxWebView *web = CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0);
        ASSERT_NE(web, nullptr);
        m_view.reset(static_cast<VxCefWebView *>(web));
        m_view->resize(400, 300);
        m_view->show();
        QObject::connect(m_view.get(), &VxCefWebView::sigBrowserCreated, [this](int id) { m_created << id; });
        QObject::connect(m_view.get(), &VxCefWebView::loadFinishedWithCode,
                         [this](const QUrl &url, int) { m_finished << url.toString(); });
    }

    void request(const QString &url)
    {
        web()->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
    }
    IVxWebView *web() { return m_view.get(); }

    // Destroys the view and checks that nothing of it is left, before the
    // engine stops (which would tear down whatever was left over).
    void destroyAndExpectNothingLeft()
    {
        m_view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(hostsim::liveBrowsers(), 0);
        EXPECT_EQ(viewWindows(), m_windowsBefore);
        EXPECT_EQ(win32model::liveWindowCount(L"Chrome_WidgetWin_0"), 0);
        EXPECT_EQ(hostsim::liveFakeObjects(), m_objectsBefore);
    }

    std::unique_ptr<VxCefWebView> m_view;
    QList<int> m_created;
    QStringList m_finished;
    // A request for `refused` made now is refused; the view ends with one
    // browser, showing loaded, after `browsers` were made in all.
    void expectRefusedUntil(const QString &refused, const QString &loaded, int browsers)
    {
        request(refused);
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("createBrowser refused")));
        ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(loaded); }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(made(), browsers);
        EXPECT_EQ(hostsim::liveBrowsers(), 1);
        EXPECT_FALSE(m_finished.contains(refused));
        destroyAndExpectNothingLeft();
    }

    int made() const { return hostsim::createdBrowsers().size() - m_browsersBefore; }

    int m_windowsBefore = 0;
    int m_browsersBefore = 0;
    int64_t m_objectsBefore = 0;
};

TEST_P(Recreate, SecondRequestClosesTheEarlierBrowserWithForceFirst)
{
    request(kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kFirst); }));
    ASSERT_EQ(m_created.size(), 1);
    const int first = m_created.first();
    hostsim::clearLog();

    request(kSecond);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kSecond); }));
    ASSERT_EQ(m_created.size(), 2);
    EXPECT_NE(m_created.last(), first);
    EXPECT_TRUE(hostsim::logContains(
        QStringLiteral("closing the earlier browser %1 with force first").arg(first)));
    EXPECT_TRUE(hostsim::browserRecord(first).closed);
    EXPECT_EQ(hostsim::liveBrowsers(), 1);
    EXPECT_EQ(win32model::liveWindowCount(L"Chrome_WidgetWin_0"), 1);
    EXPECT_EQ(m_view->webViewPrivate()->createCache()->url, kSecond);

    // The new browser is the view's: navigation reaches it.
    web()->navigate(kThird);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kThird); }));
    EXPECT_EQ(hostsim::browserRecord(m_created.last()).lastLoadedUrl, kThird);

    destroyAndExpectNothingLeft();
}

TEST_P(Recreate, RequestWhileTheEarlierOneIsOnItsWayIsRefused)
{
    request(kFirst);
    expectRefusedUntil(kThird, kFirst, 1);  // the first browser has not been reported yet
}

TEST_P(Recreate, RequestWhileTheEarlierBrowserClosesIsRefused)
{
    request(kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_created.size() == 1; }));
    request(kSecond);
    expectRefusedUntil(kThird, kSecond, 2);  // the first is still closing, the second waits for it
}

TEST_P(Recreate, ViewDestroyedWhileTheEarlierBrowserClosesLeavesNothing)
{
    request(kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_created.size() == 1; }));
    request(kSecond);
    destroyAndExpectNothingLeft();
    EXPECT_EQ(made(), 1);
}

// The engine goes while the view holds its browser: nothing can close that
// browser any more, and once the view is gone nothing of it stays alive.
TEST_P(Recreate, EngineStoppedUnderTheViewLeavesNothingOnceTheViewGoes)
{
    request(kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kFirst); }));
    EXPECT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    hostsim::stopEngine();

    int completions = 0;
    web()->navigate(kSecond);
    web()->reload(false);
    web()->invokeMainFrameJS(QStringLiteral("go()"));
    web()->setZoomFactor(1.5);
    web()->setCookie(kFirst, QNetworkCookie("a", "b"), [&](bool) { ++completions; });
    web()->retrieveCookies(kFirst, [&](const QList<QNetworkCookie> &) { ++completions; });
    web()->find(1, QStringLiteral("x"), true, false, false);
    web()->notify(0);
    vtest::pumpEvents();
    EXPECT_EQ(completions, 2);

    m_view.reset();
    vtest::pumpEvents();
    hostsim::startEngine(layout());
    vtest::stopEngineExpectingClean();
    EXPECT_EQ(hostsim::liveFakeObjects(), m_objectsBefore);
    hostsim::startEngine(layout());  // for TearDown
}

} // namespace

VTEST_ENGINE_LAYOUTS(Recreate);
