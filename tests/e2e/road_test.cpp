// The whole road as a host drives it: create a web view through the
// exported function, create its browser, navigate, run scripts, observe the
// signals, close; in both engine thread layouts.
#include "entry/module_entry.h"
#include "hostapi/cef_resources.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/smart_network_plugin.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <thread>

namespace {

// What the three addresses answer is scripted in SetUp: the first two load with a title, the third
// fails with a network error.
const QString kFirst = QStringLiteral("https://pages.test/first");
const QString kSecond = QStringLiteral("https://pages.test/second");
const QString kBroken = QStringLiteral("https://pages.test/broken");

// Records the signal names of one web view in arrival order.
class SignalLog : public QObject {
public:
    // Has to be built before createBrowser, or the creation signals are missed. Each connection
    // has this object as its context, so it ends with whichever of view and log goes first.
    explicit SignalLog(VxCefWebView *view)
    {
        connect(view, &VxCefWebView::browserCreated, this, [this] { m_names << QStringLiteral("browserCreated"); });
        connect(view, &VxCefWebView::sigBrowserCreated, this, [this](int) { m_names << QStringLiteral("sigBrowserCreated"); });
        connect(view, &VxCefWebView::loadStart, this, [this](VxWebViewFrame *) { m_names << QStringLiteral("loadStart"); });
        // The names list keeps only the order across signals; arguments go to lists of their own.
        connect(view, &VxCefWebView::addressChange, this, [this](const QString &url) {
            m_names << QStringLiteral("addressChange");
            m_addresses << url;
        });
        connect(view, &VxCefWebView::titleChanged, this, [this](const QString &title) {
            m_names << QStringLiteral("titleChanged");
            m_titles << title;
        });
        connect(view, &VxCefWebView::loadFinished, this, [this](bool ok) {
            // The outcome is part of the name, so a wait for loadFinished(ok) is not ended by a
            // failed load.
            m_names << (ok ? QStringLiteral("loadFinished(ok)") : QStringLiteral("loadFinished(failed)"));
        });
        // Leaves m_names alone, so this signal never shows up in the order checks.
        connect(view, &VxCefWebView::loadFinishedWithCode, this, [this](const QUrl &, int code) { m_codes << code; });
        connect(view, &VxCefWebView::loadError, this,
                [this](bool, qlonglong, const QString &, const QString &errorText, int errorCode) {
                    m_names << QStringLiteral("loadError");
                    // A failed lookup gives "-105 ERR_NAME_NOT_RESOLVED", the form
                    // FailedLoadReportsItsErrorName takes apart.
                    m_errors << QStringLiteral("%1 %2").arg(errorCode).arg(errorText);
                });
    }
    // Tests clear m_names between two navigations; the other lists keep growing, so they are
    // searched with contains.
    QStringList m_names, m_addresses, m_titles, m_errors;
    QList<int> m_codes;
};

class RoadTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::ScriptedPage first;
        first.title = QStringLiteral("First");
        hostsim::scriptPage(kFirst, first);
        hostsim::ScriptedPage second;
        second.title = QStringLiteral("Second");
        // A status other than the 200 of the first page tells the two loads apart in m_codes,
        // which still holds the first one's code.
        second.httpStatus = 201;
        hostsim::scriptPage(kSecond, second);
        hostsim::ScriptedPage broken;
        // The engine's network error number for a name that does not resolve; the text below is
        // its symbolic name.
        broken.errorCode = -105;
        broken.errorText = QStringLiteral("ERR_NAME_NOT_RESOLVED");
        hostsim::scriptPage(kBroken, broken);
    }

    void TearDown() override { vtest::stopEngineExpectingClean(); }

    // The caller owns the view and wraps it in a unique_ptr. With a parent, the view must be
    // deleted before that parent, or the parent deletes it first.
    VxCefWebView *create(QWidget *parent = nullptr)
    {
        IVxWebView *web = CreateCEFWebView(parent, nullptr, Qt::Widget, 0);
        return web ? static_cast<VxCefWebView *>(web) : nullptr;
    }

    // Browsers made within one test share the cache and cookie paths, since both lie under the
    // fixture's one profile directory.
    void createBrowser(IVxWebView *web, const QString &url)
    {
        web->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy), m_profile.path() + QStringLiteral("/cache"),
                           m_profile.path() + QStringLiteral("/cookies"));
    }

    QTemporaryDir m_profile;
};

TEST_P(RoadTest, CreateNavigateLoadAndClose)
{
    std::unique_ptr<VxCefWebView> view(create());
    ASSERT_TRUE(view);
    view->resize(400, 300);
    view->show();
    // Connected before the browser is asked for, because the first two recorded names are compared
    // below.
    SignalLog log(view.get());
    IVxWebView *web = view.get();

    createBrowser(web, kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadFinished(ok)")); }));
    EXPECT_TRUE(web->isBrowserCreated());
    // Nothing may come ahead of these two: a loadStart recorded earlier would shift the list and
    // fail the comparison.
    EXPECT_EQ(log.m_names.mid(0, 2), (QStringList{QStringLiteral("browserCreated"), QStringLiteral("sigBrowserCreated")}));
    // Load start comes before the end, the title before the end.
    const int start = log.m_names.indexOf(QStringLiteral("loadStart"));
    const int end = log.m_names.indexOf(QStringLiteral("loadFinished(ok)"));
    // indexOf gives -1 for a missing name, and -1 would pass the comparison with the end, so
    // presence is asserted first.
    ASSERT_GE(start, 0);
    EXPECT_LT(start, end);
    EXPECT_LT(log.m_names.indexOf(QStringLiteral("titleChanged")), end);
    // Also shows that titleChanged did arrive, which the position check alone cannot, as a missing
    // name counts as -1 there.
    EXPECT_TRUE(log.m_titles.contains(QStringLiteral("First")));

    // The browser window lives inside the container window of the view.
    const hostsim::BrowserRecord record = hostsim::createdBrowsers().value(0);
    ASSERT_NE(record.window, nullptr);
    EXPECT_NE(record.parent, nullptr);

    // Must come before navigate: the entry of the first load would otherwise end the next wait at
    // once.
    log.m_names.clear();
    web->navigate(kSecond);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadFinished(ok)")); }));
    EXPECT_TRUE(log.m_codes.contains(201));
    EXPECT_EQ(web->getMainFrameUrl(), QUrl(kSecond));

    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

// The optional smart-network plug-in hears of each completed load.
vtest::SmartNetworkRecorder g_loadRecorder;
// A plain function pointer can capture nothing, so the recorder it hands out has to be a global.
void *loadRecorder() { return &g_loadRecorder; }

TEST_P(RoadTest, CompletedLoadsReachTheSmartNetworkPlugin)
{
    // Another part of the process has loaded the plug-in.
    vtest::LoadedSmartNetworkPlugin plugin(&loadRecorder);
    ASSERT_TRUE(plugin.loaded());

    std::unique_ptr<VxCefWebView> view(create());
    SignalLog log(view.get());
    createBrowser(view.get(), kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadFinished(ok)")); }));
    // The signal does not prove that the plug-in has been told yet, so the engine's outstanding
    // work is run down before the recorder is read.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(g_loadRecorder.loads().contains(QStringLiteral("1 200 ") + kFirst))
        << g_loadRecorder.loads().join(QLatin1Char('|')).toStdString();
    view->navigate(kBroken);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadError")); }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const QStringList loads = g_loadRecorder.loads();
    // A failure has the flag 0. The number between flag and address is left open, and the test for
    // an empty list has to come first because last() needs an element.
    EXPECT_TRUE(!loads.isEmpty() && loads.last().startsWith(QStringLiteral("0 ")) && loads.last().endsWith(kBroken))
        << loads.join(QLatin1Char('|')).toStdString();
    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

TEST_P(RoadTest, FailedLoadReportsItsErrorName)
{
    std::unique_ptr<VxCefWebView> view(create());
    SignalLog log(view.get());
    createBrowser(view.get(), kBroken);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadError")); }));
    // first() may not be called on an empty list, hence the assertion ahead of the two checks.
    ASSERT_FALSE(log.m_errors.isEmpty());
    EXPECT_TRUE(log.m_errors.first().startsWith(QStringLiteral("-105")));
    EXPECT_TRUE(log.m_errors.first().contains(QStringLiteral("ERR_NAME_NOT_RESOLVED")));
}

TEST_P(RoadTest, ScriptsQueuedBeforeTheMainFrameRunInOrder)
{
    std::unique_ptr<VxCefWebView> view(create());
    SignalLog log(view.get());
    IVxWebView *web = view.get();
    // No browser exists yet, so both scripts have to be kept until there is a main frame, and then
    // run ahead of third(), which is sent only after the load.
    web->invokeMainFrameJS(QStringLiteral("first();"));
    web->invokeMainFrameJS(QStringLiteral("second();"));
    createBrowser(web, kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadFinished(ok)")); }));
    web->invokeMainFrameJS(QStringLiteral("third();"));
    // The web view runs scripts of its own too; only the host's count here.
    const QRegularExpression ours(QStringLiteral("^(first|second|third)\\(\\);$"));
    // Fetches the browser record anew on each poll, so scripts that arrive later are seen. The
    // anchored pattern matches whole scripts only.
    auto hostScripts = [&] { return hostsim::createdBrowsers().value(0).scripts.filter(ours); };
    ASSERT_TRUE(vtest::waitUntil([&] { return hostScripts().size() >= 3; }));
    // The wait accepts three or more; this comparison also fails on a script that ran twice or out
    // of order.
    EXPECT_EQ(hostScripts(), (QStringList{QStringLiteral("first();"), QStringLiteral("second();"),
                                             QStringLiteral("third();")}));
}

TEST_P(RoadTest, NavigationFromAnotherThread)
{
    std::unique_ptr<VxCefWebView> view(create());
    SignalLog log(view.get());
    IVxWebView *web = view.get();
    createBrowser(web, kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadFinished(ok)")); }));
    log.m_names.clear();
    // The join blocks the Qt thread, so navigate has to return without waiting for that thread's
    // event loop. The load itself is observed once the wait below runs.
    std::thread other([web] { web->navigate(kSecond); });
    other.join();
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadFinished(ok)")); }));
    EXPECT_TRUE(log.m_titles.contains(QStringLiteral("Second")));
}

TEST_P(RoadTest, DestroyedWhileTheBrowserIsBeingCreated)
{
    std::unique_ptr<VxCefWebView> view(create());
    // Turns null when the view is destroyed, which lets the handler below tell a late signal from
    // a timely one.
    QPointer<VxCefWebView> guard(view.get());
    int signalsAfter = 0;
    createBrowser(view.get(), kFirst);
    QObject::connect(view.get(), &VxCefWebView::browserCreated, [&] { if (!guard) ++signalsAfter; });
    // No event is processed between createBrowser and this line, so the view goes while its
    // creation may still be under way.
    view.reset();
    // First what is already queued for the Qt thread, then the engine's own work, then whatever
    // that work queued for the Qt thread in turn.
    vtest::pumpEvents();
    hostsim::waitEngineIdle();
    vtest::pumpEvents();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    EXPECT_EQ(signalsAfter, 0);
}

TEST_P(RoadTest, DestroyedWhileALoadIsInFlight)
{
    hostsim::ScriptedPage slow;
    // Long enough that the load is still pending when the view is destroyed right after navigate.
    slow.delayMs = 100;
    hostsim::scriptPage(QStringLiteral("https://pages.test/slow"), slow);
    std::unique_ptr<VxCefWebView> view(create());
    SignalLog log(view.get());
    createBrowser(view.get(), kFirst);
    ASSERT_TRUE(vtest::waitUntil([&] { return log.m_names.contains(QStringLiteral("loadFinished(ok)")); }));
    view->navigate(QStringLiteral("https://pages.test/slow"));
    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

TEST_P(RoadTest, WithoutABrowserNavigationIsLoggedAndDropped)
{
    std::unique_ptr<VxCefWebView> view(create());
    // Cleared so that the line found below can only come from the navigate call.
    hostsim::clearLog();
    view->navigate(kFirst);
    EXPECT_FALSE(hostsim::findLog(QStringLiteral("navigate")).isEmpty());
    EXPECT_TRUE(hostsim::createdBrowsers().isEmpty());
}

VTEST_ENGINE_LAYOUTS(RoadTest);

// Many web views created, navigated and destroyed with callbacks in flight.
class StressTest : public RoadTest {};

TEST_P(StressTest, FiftyViewsComeAndGo)
{
    // Declared outside the loop so that it outlives the views. Each view is deleted first and
    // takes itself off its parent, so nothing is deleted twice.
    QWidget window;
    for (int round = 0; round < 50; ++round) {
        std::unique_ptr<VxCefWebView> view(create(&window));
        IVxWebView *web = view.get();
        createBrowser(web, kFirst);
        // The result is ignored on purpose: the wait only varies how far creation has come. Round
        // 0 takes all three branches, round 1 none, round 2 navigates without having waited.
        if (round % 3 == 0)
            vtest::waitUntil([&] { return web->isBrowserCreated(); }, std::chrono::milliseconds(2000));
        if (round % 2 == 0)
            web->navigate(kSecond);
        web->invokeMainFrameJS(QStringLiteral("tick();"));
        if (round % 5 == 0)
            QCoreApplication::processEvents();
        // Goes without waiting for the browser, so closing browsers of several rounds can overlap.
        view.reset();
    }
    // Ten seconds instead of the default, as many browsers may still be closing when the loop
    // ends.
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }, std::chrono::milliseconds(10000)));
}

// Parameterised tests are instantiated per suite, so the derived class needs this line although
// RoadTest has its own.
VTEST_ENGINE_LAYOUTS(StressTest);

} // namespace
