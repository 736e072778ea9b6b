// Commands on a live page, against the simulated engine in both thread
// layouts: zoom with its deferral and its post off engine thread 0, history
// over two loads, find to the widget's signal, synthetic mouse input, the
// page window, background colour, the performance sample and
// accessibility; bad input is refused with one log line.

#include "handler/vxcefhandler.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QRect>

#include <cmath>
#include <memory>

namespace {

const QString kFirst = QStringLiteral("https://page.test/first");
const QString kSecond = QStringLiteral("https://page.test/second");

// The details of one operation recorded on a fake engine object, in order.
QStringList detailsOf(IUnknown *object, const QString &op)
{
    // Operation names are compared whole, and the recorded order is kept, so last() on the result
    // is the most recent call.
    QStringList out;
    for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(object))
        if (c.op == op)
            out << c.detail;
    return out;
}

// The arguments of one findResultUpdated signal, kept in the order the signal passes them.
struct FindResult {
    int identifier = 0;
    int count = 0;
    QRect selection;
    int ordinal = 0;
    bool final = false;
};

// Holds one web view whose browser has finished loading the first page, plus the engine-side
// objects the tests read back: the browser's record and its host. Commands go in through web(),
// and their effect is read from the calls recorded on host or from the signals collected in
// finished and finds.
class LivePage : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::ScriptedPage first;
        // The text holds three matches for "apple" when case is ignored and exactly one when it is
        // honoured. The class attribute is there as bait: counting markup would give four.
        first.body = QByteArrayLiteral("<html><body><p>Apple pie, apple tart.</p><p class=\"apple\">APPLE</p>"
                                       "</body></html>");
        hostsim::scriptPage(kFirst, first);
        hostsim::ScriptedPage second;
        second.body = QByteArrayLiteral("<p>pear</p>");
        hostsim::scriptPage(kSecond, second);

        view = vtest::makeWebView();
        // The view is also the context object, so these connections end with it. A view made later
        // by recreate has none, and there loadAndWait and findAndWait would wait in vain.
        QObject::connect(view.get(), &VxCefWebView::loadFinishedWithCode, view.get(),
                         [this](const QUrl &url, int) { finished << url.toString(); });
        QObject::connect(view.get(), &VxCefWebView::findResultUpdated, view.get(),
                         [this](int id, int count, const QRect &rect, int ordinal, bool final) {
                             finds.push_back(FindResult{id, count, rect, ordinal, final});
                         });
        web()->createBrowser(kFirst, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        ASSERT_TRUE(vtest::waitUntil([&] { return web()->isBrowserCreated() && finished.contains(kFirst); }));
        // The engine is drained first and the Qt queue after it, so work left over from the first
        // load does not show up among the calls a test records.
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        // value(0) gives an empty record when no browser was created, and the null check on the
        // next line then stops the test where indexing would read past the end.
        record = hostsim::createdBrowsers().value(0);
        ASSERT_NE(record.browser, nullptr);
        record.browser->GetHost(host.receive());
        ASSERT_TRUE(host);
    }
    void TearDown() override
    {
        // The host reference is dropped before the view, so the fixture itself holds nothing of
        // the browser while waiting for the live count to reach 0.
        host = nullptr;
        view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        // These answers belong to the simulator and would outlast a test that stopped halfway
        // after changing them.
        hostsim::setBackgroundColorAnswer(true);
        hostsim::setAddNamedEntryAnswer(true);
        vtest::EngineLayoutTest::TearDown();
        // Checked after the base class has torn down, so calls made during shutdown count too.
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    }

    // A web view of its own again: the first goes, a new one is set up by
    // prepare and creates its browser.
    void recreate(const std::function<void()> &prepare)
    {
        // As in TearDown, the reference goes before the view. It is not fetched again below, so
        // after recreate host stays null and tests read record or the simulator's own lists.
        host = nullptr;
        view.reset();
        ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        // Clearing here leaves only the new creation in the list, which lets a test expect exactly
        // one call.
        hostsim::clearCreateBrowserCalls();
        view = vtest::makeWebView();
        // Runs when the view exists but its browser does not, which is the state these tests want
        // to store things in. An ASSERT inside prepare returns only from prepare; the browser is
        // still created.
        prepare();
        web()->createBrowser(kFirst, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        ASSERT_TRUE(vtest::waitUntil([&] { return web()->isBrowserCreated(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        // The new browser is the latest one, so its record is taken from the end and not from
        // index 0 as in SetUp.
        record = hostsim::createdBrowsers().last();
    }

    // Looked up on each call and never cached, so it stays right after recreate has swapped the
    // view.
    IVxWebView *web() const { return view.get(); }
    VxCefWebViewPrivate *d() const { return view->webViewPrivate(); }
    QStringList hostCalls(const char *op) const { return detailsOf(host.get(), QString::fromLatin1(op)); }
    bool loadAndWait(const QString &url, const std::function<void()> &start)
    {
        // Cleared before the start, because an earlier load of the same address would satisfy the
        // wait at once; going back to the first page is such a case.
        finished.clear();
        start();
        return vtest::waitUntil([&] { return finished.contains(url); }) && hostsim::waitEngineIdle();
    }
    FindResult findAndWait(const QString &text, bool forward, bool matchCase, bool findNext)
    {
        // Each search is told from the last by the list growing. If nothing arrives, the
        // expectation fails, and with an empty list value(-1) gives a default result instead of a
        // bad read.
        const int before = finds.size();
        web()->find(9, text, forward, matchCase, findNext);
        EXPECT_TRUE(vtest::waitUntil([&] { return finds.size() > before; }));
        return finds.value(finds.size() - 1);
    }

    std::unique_ptr<VxCefWebView> view;
    QStringList finished;
    QVector<FindResult> finds;
    hostsim::BrowserRecord record;
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
};

// ---- zoom ----

struct ZoomCase {
    double factor;
    double level;
};

TEST(PageZoom, FactorsMapToLevelsOfOnePointTwo)
{
    // The level is log(factor) / log(1.2): 1.44 is 1.2 squared and gives 2, 1.728 is its cube and
    // gives 3, and 1 / 1.2 gives -1.
    const ZoomCase cases[] = {{1.0, 0.0}, {1.44, 2.0}, {1.2, 1.0}, {1.0 / 1.2, -1.0}, {1.728, 3.0}};
    for (const ZoomCase &c : cases) {
        auto view = vtest::makeWebView();
        IVxWebView *web = view.get();
        web->setZoomFactor(c.factor);
        // Going through logarithms and back does not return exact doubles, hence the tolerance in
        // both directions.
        EXPECT_NEAR(view->webViewPrivate()->getZoomLevel(), c.level, 1e-9) << c.factor;
        EXPECT_NEAR(web->getZoomFactor(), c.factor, 1e-9) << c.factor;
    }
}

TEST(PageZoom, WhileDeferredOneZoomWaitsWithTheLatestLevel)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    d->setInvokeDelayed(true);
    // As every load end asks again.
    d->setZoomLevel(1.0);
    d->setZoomLevel(2.0);
    d->interceptRequest(true);
    d->setZoomLevel(3.0);
    // Four calls were deferred but only two wait: the three zooms share one entry, and
    // interceptRequest has the other.
    EXPECT_EQ(d->delayedCallCount(), 2);
    // A deferred zoom is not stored either, so the level is still 0 and the factor 1.2 to the
    // power 0, which is 1.
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<IVxWebView *>(view.get())->getZoomFactor(), 1.0);

    // Deferral is switched off first, then notify(0) runs what waited. The result is 3.0, the last
    // level asked for, not the 1.0 that first made the entry.
    d->setInvokeDelayed(false);
    d->notify(0);
    EXPECT_EQ(d->delayedCallCount(), 0);
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 3.0);
    // A zoom deferred after the replay waits again, once.
    d->setInvokeDelayed(true);
    // The replay must also have forgotten the old entry; otherwise 4.0 and 5.0 would update
    // something already run and the count would stay 0.
    d->setZoomLevel(4.0);
    d->setZoomLevel(5.0);
    EXPECT_EQ(d->delayedCallCount(), 1);
    d->setInvokeDelayed(false);
    d->notify(0);
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 5.0);
}

TEST_P(LivePage, ZoomIsStoredAtOnceAndReachesTheEngineOnThreadZero)
{
    // Loading the page may have posted tasks of its own; only those from the next call are of
    // interest.
    hostsim::clearPostedDelayedTasks();
    web()->setZoomFactor(1.44);
    EXPECT_NEAR(d()->getZoomLevel(), 2.0, 1e-9) << "stored at once";
    const QVector<hostsim::PostedTaskRecord> posted = hostsim::postedDelayedTasks();
    if (qtLayout()) {
        // The Qt thread is engine thread 0: applied at once.
        EXPECT_TRUE(posted.isEmpty());
        ASSERT_FALSE(hostCalls("SetZoomLevel").isEmpty());
    } else {
        // From outside the engine's threads the zoom travels as one delayed task for thread 0. The
        // -1 is what the simulator records for this caller, the Qt thread.
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].thread, 0);
        EXPECT_EQ(posted[0].delayMs, 500);
        EXPECT_EQ(posted[0].fromThread, -1);
        // Lets the posted task run; without it the host's calls below could be read too early.
        ASSERT_TRUE(hostsim::waitEngineIdle());
    }
    // Collected by hand because hostCalls keeps only the details, and the thread of the call
    // matters here.
    QVector<hostsim::FakeCall> zooms;
    for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(host.get()))
        if (c.op == QLatin1String("SetZoomLevel"))
            zooms.push_back(c);
    ASSERT_FALSE(zooms.isEmpty());
    EXPECT_EQ(zooms.last().detail, QStringLiteral("2"));
    EXPECT_EQ(zooms.last().thread, 0);
    // The recorded detail reads "2", but the engine holds the computed double, so the expected
    // value is computed by the same formula.
    EXPECT_DOUBLE_EQ(host->GetZoomLevel(), std::log(1.44) / std::log(1.2));
}

// The suite runs with delays scaled away; here the engine waits the real
// 500 ms, and the zoom reaches the engine no sooner.
TEST_P(LivePage, ZoomPostedOffThreadZeroWaitsItsHalfSecond)
{
    if (qtLayout())
        GTEST_SKIP() << "thread 0 is the Qt thread: the zoom is applied at once";
    hostsim::setDelayedTaskScale(1);
    ASSERT_EQ(hostsim::delayedTaskScale(), 1.0);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // The first load may already have sent a zoom, so the wait is for the count to grow, not for
    // any call at all.
    const int before = hostCalls("SetZoomLevel").size();
    QElapsedTimer clock;
    // Started before the zoom is asked for, so the measured time cannot come out shorter than the
    // delay.
    clock.start();
    web()->setZoomFactor(1.44);
    ASSERT_TRUE(vtest::waitUntil([&] { return hostCalls("SetZoomLevel").size() > before; }));
    EXPECT_GE(clock.elapsed(), 500) << "applied before its delay";
    EXPECT_EQ(hostCalls("SetZoomLevel").last(), QStringLiteral("2"));
}

TEST_P(LivePage, EveryLoadEndAppliesTheStoredZoomAgain)
{
    web()->setZoomFactor(1.2);
    // The zoom's own task has to land before the calls are counted, or it would pass for the one
    // made by the load end.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const int before = hostCalls("SetZoomLevel").size();
    ASSERT_TRUE(loadAndWait(kSecond, [&] { web()->navigate(kSecond); }));
    // A load end handled on the Qt thread may post the zoom back to thread 0, so the Qt queue is
    // pumped first and the engine drained again after it.
    vtest::pumpEvents();
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const QStringList zooms = hostCalls("SetZoomLevel");
    ASSERT_GT(zooms.size(), before);
    EXPECT_EQ(zooms.last(), QStringLiteral("1"));
}

// ---- history ----

TEST_P(LivePage, HistoryOverTwoLoads)
{
    EXPECT_FALSE(web()->canGoBack());
    EXPECT_FALSE(web()->canGoForward());
    ASSERT_TRUE(loadAndWait(kSecond, [&] { web()->navigate(kSecond); }));
    EXPECT_TRUE(web()->canGoBack());
    EXPECT_FALSE(web()->canGoForward());

    // Going back moves within the two entries and drops neither, so forward becomes possible and
    // back does not.
    ASSERT_TRUE(loadAndWait(kFirst, [&] { web()->goBack(); }));
    EXPECT_EQ(web()->getMainFrameUrl(), QUrl(kFirst));
    EXPECT_FALSE(web()->canGoBack());
    EXPECT_TRUE(web()->canGoForward());

    ASSERT_TRUE(loadAndWait(kSecond, [&] { web()->goForward(); }));
    EXPECT_EQ(web()->getMainFrameUrl(), QUrl(kSecond));
    EXPECT_TRUE(web()->canGoBack());
    EXPECT_FALSE(web()->canGoForward());
}

TEST(PageHistory, WithoutABrowserNothingHappens)
{
    auto view = vtest::makeWebView();
    IVxWebView *web = view.get();
    EXPECT_FALSE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());
    // These calls have no result to compare; they must simply return with no browser behind them.
    web->goBack();
    web->goForward();
    web->find(1, QStringLiteral("x"), true, false, false);
    web->stopFinding(true);
    EXPECT_EQ(web->getBrowserWidgetHwnd(), nullptr);
}

// ---- find ----

TEST_P(LivePage, FindCountsTheBodysMatchesAndStepsThroughThem)
{
    // "Apple", "apple", "APPLE": the class attribute is markup, no match.
    FindResult r = findAndWait(QStringLiteral("apple"), true, false, false);
    EXPECT_EQ(r.identifier, 9);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.ordinal, 1);
    EXPECT_TRUE(r.final);
    EXPECT_FALSE(r.selection.isEmpty());
    EXPECT_EQ(hostCalls("Find").last(), QStringLiteral("9,apple,1,0,0"));

    // With the last argument true the search steps on from the current match. From 3 it wraps
    // forward to 1, and from 1 backwards to 3.
    EXPECT_EQ(findAndWait(QStringLiteral("apple"), true, false, true).ordinal, 2);
    EXPECT_EQ(findAndWait(QStringLiteral("apple"), true, false, true).ordinal, 3);
    EXPECT_EQ(findAndWait(QStringLiteral("apple"), true, false, true).ordinal, 1) << "wraps";
    EXPECT_EQ(findAndWait(QStringLiteral("apple"), false, false, true).ordinal, 3) << "backwards wraps";

    // The last argument is false again, so this starts a new search. Only the lower-case word in
    // "apple tart" matches now.
    r = findAndWait(QStringLiteral("apple"), true, true, false);
    EXPECT_EQ(r.count, 1) << "case honoured";
    EXPECT_EQ(hostCalls("Find").last(), QStringLiteral("9,apple,1,1,0"));

    r = findAndWait(QStringLiteral("banana"), true, false, false);
    // No match still produces a result, with ordinal 0, since matches are counted from 1.
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.ordinal, 0);

    web()->stopFinding(true);
    EXPECT_EQ(hostCalls("StopFinding"), QStringList{QStringLiteral("1")});
}

// ---- synthetic mouse input ----

TEST_P(LivePage, MouseInputReachesTheHostUnchanged)
{
    web()->sendMouseClickEvent(10, 20, 4, 2, true, 2);
    // Negative coordinates and wheel distances must keep their sign, and a bool is recorded as 1.
    web()->sendMouseMoveEvent(-5, 7, 8, true);
    web()->sendMouseWheelEvent(1, 2, 16, -120, 240);
    EXPECT_EQ(hostCalls("SendMouseClickEvent"), QStringList{QStringLiteral("10,20,4,2,1,2")});
    EXPECT_EQ(hostCalls("SendMouseMoveEvent"), QStringList{QStringLiteral("-5,7,8,1")});
    EXPECT_EQ(hostCalls("SendMouseWheelEvent"), QStringList{QStringLiteral("1,2,16,-120,240")});
}

TEST_P(LivePage, AMouseButtonOutsideTheEnginesThreeIsRefused)
{
    // One below the range, the first value above it, and one far out; 2 is accepted by the test
    // before this one.
    for (int button : {-1, 3, 1000}) {
        hostsim::clearLog();
        web()->sendMouseClickEvent(1, 1, 0, button, false, 1);
        EXPECT_EQ(hostsim::findLog(QStringLiteral("sendMouseClickEvent refused")).size(), 1) << button;
    }
    EXPECT_TRUE(hostCalls("SendMouseClickEvent").isEmpty());
}

// ---- page window, colour, sample, accessibility ----

TEST_P(LivePage, PageWindowIsTheFirstChildOfTheBrowserWindow)
{
    ASSERT_NE(record.window, nullptr);
    const HWND page = web()->getBrowserWidgetHwnd();
    ASSERT_NE(page, nullptr);
    // GW_CHILD names the child at the top of the Z order, and the page window must be that one.
    EXPECT_EQ(page, ::GetWindow(record.window, GW_CHILD));
    EXPECT_EQ(::GetParent(page), record.window);
}

TEST_P(LivePage, BackgroundColourAnswersTheEngineAndIsKept)
{
    EXPECT_TRUE(web()->setWebViewBackgroundColor(255, 0, 0));
    EXPECT_EQ(d()->backgroundColor(), 0xFFFF0000u);
    hostsim::setBackgroundColorAnswer(false);
    // The engine's refusal is what the caller hears, yet the colour is stored all the same. The
    // channels pack as alpha FF, red 00, green 80, blue FF.
    EXPECT_FALSE(web()->setWebViewBackgroundColor(0, 128, 255));
    EXPECT_EQ(d()->backgroundColor(), 0xFF0080FFu);
    EXPECT_EQ(hostCalls("SetBackgroundColor"), (QStringList{QStringLiteral("ffff0000"), QStringLiteral("ff0080ff")}));
}

struct ColourCase {
    const char *name;
    int r, g, b;
};

TEST(PageColour, WithoutABrowserOpaqueColourIsStoredForTheNextCreation)
{
    auto view = vtest::makeWebView();
    IVxWebView *web = view.get();
    EXPECT_TRUE(web->setWebViewBackgroundColor(255, 0, 0));
    EXPECT_EQ(view->webViewPrivate()->backgroundColor(), 0xFFFF0000u);
    // Three different small values show the order of the channels, which pure red alone would not.
    EXPECT_TRUE(web->setWebViewBackgroundColor(1, 2, 3));
    EXPECT_EQ(view->webViewPrivate()->backgroundColor(), 0xFF010203u);
}

TEST(PageColour, AChannelOutOfRangeIsRefusedAndNothingIsStored)
{
    // Packed without a check, 256 in red would spill into the alpha bits, and 0x10000 in blue
    // would land in red as 1.
    const ColourCase cases[] = {{"red256", 256, 0, 0}, {"greenNegative", 0, -1, 0}, {"blueHuge", 0, 0, 0x10000},
                                {"allOut", -255, 300, 999}};
    auto view = vtest::makeWebView();
    IVxWebView *web = view.get();
    ASSERT_TRUE(web->setWebViewBackgroundColor(10, 20, 30));
    for (const ColourCase &c : cases) {
        hostsim::clearLog();
        EXPECT_FALSE(web->setWebViewBackgroundColor(c.r, c.g, c.b)) << c.name;
        EXPECT_EQ(hostsim::findLog(QStringLiteral("setWebViewBackgroundColor refused")).size(), 1) << c.name;
        // 10, 20, 30 is 0A, 14, 1E: the colour set before the loop survives every refusal.
        EXPECT_EQ(view->webViewPrivate()->backgroundColor(), 0xFF0A141Eu) << c.name;
    }
}

TEST_P(LivePage, TheColourReachesALaterBrowserCreation)
{
    recreate([&] { ASSERT_TRUE(web()->setWebViewBackgroundColor(0, 255, 0)); });
    const QVector<hostsim::CreateBrowserCall> calls = hostsim::createBrowserCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].settings.webViewBackgroundColor, 0xFF00FF00u);
}

TEST_P(LivePage, HostValueIsSentAndRememberedOnlyWithABrowser)
{
    web()->setHostValue(42);
    // The value reaches the engine under another name, SetPerfSample.
    EXPECT_EQ(hostCalls("SetPerfSample"), QStringList{QStringLiteral("42")});
    EXPECT_TRUE(d()->hostValueSet());
    EXPECT_EQ(d()->hostValue(), 42);
}

TEST(PageHostValue, BeforeTheBrowserNothingIsRemembered)
{
    auto view = vtest::makeWebView();
    static_cast<IVxWebView *>(view.get())->setHostValue(42);
    EXPECT_FALSE(view->webViewPrivate()->hostValueSet());
}

TEST_P(LivePage, AccessibilitySendsTheEnginesEnabledAndDisabledStates)
{
    // The engine's numbers run against the bool: false is sent as 2 and true as 1.
    web()->SetAccessibilityState(false);
    web()->SetAccessibilityState(true);
    EXPECT_EQ(hostCalls("SetAccessibilityState"), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
}

// ---- the handler's stored commands on a live browser ----

TEST_P(LivePage, EntriesKeptBeforeCreationAreMirroredIntoTheBrowser)
{
    // The names are given to the handler while no browser exists, so finding them in the browser's
    // record means they were kept and replayed at creation, in the same order.
    recreate([&] {
        IClientHandler *handler = d()->cefHandler();
        ASSERT_TRUE(handler);
        for (const char *name : {"alpha", "beta"})
            ASSERT_TRUE(handler->addNamedEntry(QString::fromLatin1(name), QString(), QString(), false, {}, {}));
    });
    EXPECT_EQ(hostsim::browserRecord(record.identifier).namedEntries,
              (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));

    IClientHandler *handler = d()->cefHandler();
    hostsim::setAddNamedEntryAnswer(false);
    // The engine declines this one, and the handler passes the false on. The removal below then
    // leaves only "beta", so "gamma" did not slip in.
    EXPECT_FALSE(handler->addNamedEntry(QStringLiteral("gamma"), QString(), QString(), false, {}, {}));
    hostsim::setAddNamedEntryAnswer(true);
    EXPECT_TRUE(handler->removeNamedEntry(QStringLiteral("alpha")));
    EXPECT_EQ(hostsim::browserRecord(record.identifier).namedEntries, QStringList{QStringLiteral("beta")});
    EXPECT_EQ(handler->clearNamedEntries(), S_OK);
    EXPECT_TRUE(hostsim::browserRecord(record.identifier).namedEntries.isEmpty());
}

TEST_P(LivePage, AuthStringsReachTheAccountExtensionAndNoLog)
{
    // Made-up markers, distinctive enough that finding one in a log can only mean it was written
    // there from this call.
    const QString first = QStringLiteral("tok-3f9e-first");
    const QString second = QStringLiteral("tok-51c2-second");
    hostsim::clearOrvExtensionCalls();
    recreate([&] { d()->cefHandler()->setAuthInfo(first, second); });
    QStringList ops;
    for (const hostsim::HostCall &c : hostsim::orvExtensionCalls())
        ops << c.op;
    EXPECT_EQ(ops, (QStringList{QStringLiteral("registerAuthInfo"), QStringLiteral("associateAuthInfoId")}));
    // The view is closed before the search so that lines written during the shutdown are searched
    // as well.
    view.reset();
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    for (const hostsim::LogLine &line : hostsim::logLines())
        EXPECT_FALSE(line.message.contains(first) || line.message.contains(second)) << line.message.toStdString();
    // Trace calls carry their data as separate values, so they are looked through one by one,
    // apart from the log lines.
    for (const hostsim::TraceCall &call : hostsim::webviewTraceCalls())
        for (const QVariant &value : call.data)
            EXPECT_FALSE(value.toString().contains(first) || value.toString().contains(second));
}

TEST_P(LivePage, TheDownloadOptionReachesTheBrowserExtensionUnchanged)
{
    qz_stdptr<IJSApiCefDownloadHandler> downloads(d()->cefHandler());
    ASSERT_TRUE(downloads);
    int value = 0;
    EXPECT_EQ(downloads->SendToBrowserExtension(&value), S_OK);
    // The address itself is recorded as a number, which shows that the pointer is handed over as
    // it is and not its content.
    EXPECT_EQ(detailsOf(record.browser, QStringLiteral("HandleExtensionCommand")),
              QStringList{QString::number(quintptr(&value))});

    hostsim::setExtensionAnswered(hostsim::Extension::Browser, false);
    // With the extension not answering, the caller still gets S_OK; the count below stays 1, so
    // nothing was sent.
    EXPECT_EQ(downloads->SendToBrowserExtension(&value), S_OK);
    hostsim::setExtensionAnswered(hostsim::Extension::Browser, true);
    EXPECT_EQ(detailsOf(record.browser, QStringLiteral("HandleExtensionCommand")).size(), 1);
}

TEST(PageDownloadOption, WithoutABrowserNothingIsSent)
{
    vbase::qz_comptr<VxCefHandlerObject> handler;
    handler.attach(vtest::newHandler());
    EXPECT_EQ(static_cast<IJSApiCefDownloadHandler *>(handler.get())->SendToBrowserExtension(nullptr), S_OK);
}

// Without this line the TEST_P bodies above would have no parameters to run with; it supplies the
// thread layouts.
VTEST_ENGINE_LAYOUTS(LivePage);

} // namespace
