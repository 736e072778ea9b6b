// A second browser request on one web view: the earlier browser is closed
// with force before the new one is asked for, a request made while one is
// still on its way waits for it (the newest one is sent), and once the view
// is gone nothing is left.
#include "browserhost/vxbrowsercreateparameter.h"
#include "entry/module_entry.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"
#include "trace/vcefloadurltrace.h"

#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QNetworkProxy>

#include <atomic>
#include <memory>
#include <thread>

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
    // A request for `kept` made now waits for the earlier one; the view
    // ends with one browser, showing `kept`, after `browsers` were made in
    // all, and the kept request is the one the cache holds.
    void expectKeptAndSent(const QString &kept, int browsers)
    {
        request(kept);
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("kept until the earlier browser is created or closed")));
        ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kept); }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(made(), browsers);
        EXPECT_EQ(hostsim::liveBrowsers(), 1);
        EXPECT_FALSE(m_finished.contains(kSecond));  // taken over by the newer request
        EXPECT_EQ(m_view->webViewPrivate()->createCache()->url, kept);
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

TEST_P(Recreate, RequestsWhileTheEarlierOneIsOnItsWayWaitForIt)
{
    request(kFirst);
    request(kSecond);  // the first browser has not been reported yet
    expectKeptAndSent(kThird, 2);
}

// notify(0) asks the handler for its creation notice while the first
// browser is still on its way: that notice carries no browser and ends no
// request, so the kept one still waits and no browser is left unclosed.
TEST_P(Recreate, ANoticeWithoutABrowserLeavesTheRequestOnItsWay)
{
    // Thread 0 is held so the first browser comes after the notice; in the
    // Qt layout it comes first and the row checks the plain order.
    std::atomic<bool> held{layout() == hostsim::EngineLayout::Separate};
    if (held) {
        ASSERT_TRUE(vtest::postToEngine(0, [&] {
            while (held.load())
                std::this_thread::yield();
        }));
    }
    request(kFirst);
    web()->notify(0);
    request(kSecond);
    vtest::pumpEvents();
    held = false;
    ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kSecond); }));
    EXPECT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(made(), 2);
    EXPECT_EQ(hostsim::liveBrowsers(), 1);
    EXPECT_EQ(m_view->webViewPrivate()->createCache()->url, kSecond);
    destroyAndExpectNothingLeft();
}

TEST_P(Recreate, RequestsWhileTheEarlierBrowserClosesWaitForIt)
{
    request(kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_created.size() == 1; }));
    request(kSecond);
    expectKeptAndSent(kThird, 2);  // the first is still closing, the second waits for it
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

// However the request on its way ends, a later request reaches the engine
// and shows its page, and once the view is gone nothing of it is left.
enum class Ending { BrowserCreated, RefusedByHost, ContextFailed, FailureEvent, BrowserException, EngineStopped,
                    ViewDestroyed };

struct EndingCase {
    const char *name;
    Ending ending;
};

const EndingCase kEndings[] = {
    {"BrowserCreated", Ending::BrowserCreated},     {"RefusedByHost", Ending::RefusedByHost},
    {"ContextFailed", Ending::ContextFailed},       {"FailureEvent", Ending::FailureEvent},
    {"BrowserException", Ending::BrowserException}, {"EngineStopped", Ending::EngineStopped},
    {"ViewDestroyed", Ending::ViewDestroyed},
};

class CreationEndings : public vtest::EngineLayoutTableTest<EndingCase> {
protected:
    void newView()
    {
        m_view.reset(static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)));
        m_view->resize(400, 300);
        m_view->show();
        QObject::connect(m_view.get(), &VxCefWebView::loadFinishedWithCode,
                         [this](const QUrl &url, int) { m_finished << url.toString(); });
    }
    void request(const QString &url)
    {
        static_cast<IVxWebView *>(m_view.get())->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy),
                                                               QString(), QString());
    }
    static void fault(Ending ending, bool on)
    {
        if (ending == Ending::RefusedByHost)
            hostsim::setCreateBrowserResult(on ? int32_t(0x80004005u) : 0);
        if (ending == Ending::ContextFailed)
            hostsim::setCreateRequestContextFails(on);
        if (ending == Ending::FailureEvent)
            hostsim::setCreateBrowserFailsLater(on);  // the engine never answers
        if (ending == Ending::BrowserException)
            hostsim::setCreateBrowserFailsLater(on, 3);
    }
    static void settle()
    {
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
    }

    std::unique_ptr<VxCefWebView> m_view;
    QStringList m_finished;
};

TEST_P(CreationEndings, ALaterRequestReachesTheEngine)
{
    const Ending ending = tableCase().ending;
    const int64_t objectsBefore = hostsim::liveFakeObjects();
    hostsim::clearLog();
    newView();
    fault(ending, true);
    request(kFirst);
    switch (ending) {
    case Ending::BrowserCreated:
        ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kFirst); }));
        break;
    case Ending::FailureEvent:
        settle();
        hostsim::sendBrowserFailureEvent(hostsim::jsIpcEventHub(), 1,
                                         m_view->webViewPrivate()->loadUrlTrace()->ids.browserId);
        break;
    case Ending::EngineStopped:
        hostsim::stopEngine();
        vtest::pumpEvents();
        hostsim::startEngine(layout());
        break;
    case Ending::ViewDestroyed:
        m_view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        newView();
        break;
    default:
        break;
    }
    settle();
    fault(ending, false);

    const int callsBefore = hostsim::createBrowserCalls().size();
    request(kSecond);
    ASSERT_TRUE(vtest::waitUntil([&] { return m_finished.contains(kSecond); }));
    EXPECT_EQ(hostsim::createBrowserCalls().size(), callsBefore + 1);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("kept until the earlier browser")));
    EXPECT_EQ(hostsim::liveBrowsers(), 1);

    m_view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    settle();
    settle();
    EXPECT_EQ(hostsim::liveFakeObjects(), objectsBefore);
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
}

} // namespace

VTEST_ENGINE_LAYOUTS(Recreate);
VTEST_ENGINE_LAYOUTS_TABLE(CreationEndings, kEndings);
