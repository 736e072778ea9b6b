// The load-trace record as the host's context of the browser receives it:
// at a load end or load error before the report, on the Qt thread, and not
// at all without a script core, a context or an engine browser.
#include "hostapi/ilumjscore.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <memory>

namespace {

// Most of these tests start from one fixture, whose view has finished a blank load. They give the
// simulated host a context or withhold it, load another page, and compare the records handed to
// the host with the events posted. The fixture's load() waits for a signal counter to rise and
// then lets the engine go idle, so checks after it read a settled state. Contexts, the script core
// switch and the hand-over hook belong to the simulation and not to the view, so they are put back
// explicitly. The last test uses no fixture and calls the private update directly.
const QString kBlank = QStringLiteral("about:blank");
const QString kPage = QStringLiteral("https://trace.test/index");
const QString kNext = QStringLiteral("https://trace.test/next");
const QString kBroken = QStringLiteral("https://trace.test/broken");
const QString kEvent = QStringLiteral("browser_cef_load_url_trace");

// Counts over the whole call log since it was last cleared, so a test that expects an exact number
// calls clearLumJsCoreCalls() first. Queries for other browser ids are left out.
int browserContextQueries(int id)
{
    int n = 0;
    for (const hostsim::HostCall &c : hostsim::lumJsCoreCalls())
        n += c.op == QLatin1String("GetBrowserContext") && c.args.value(0).toInt() == id;
    return n;
}

// A web view whose browser has loaded a blank page: its record is not
// reported yet, and the host has no context for the browser.
class LoadTraceToHost : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        // The failing page has to be known to the engine before anything navigates to it; only the
        // load error test does.
        hostsim::ScriptedPage broken;
        broken.errorCode = -105;
        broken.errorText = QStringLiteral("ERR_NAME_NOT_RESOLVED");
        hostsim::scriptPage(kBroken, broken);
        view = vtest::makeWebView();
        // Both counters are connected before createBrowser(), otherwise the end of the blank load
        // could be missed and the wait for finished == 1 would time out.
        QObject::connect(view.get(), &VxCefWebView::loadFinished, [this](bool) { ++finished; });
        QObject::connect(view.get(), &VxCefWebView::loadError,
                         [this](bool, qlonglong, const QString &, const QString &, int) { ++errors; });
        view->createBrowser(kBlank, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        ASSERT_TRUE(vtest::waitUntil([this] { return finished == 1; }));
        settle();
        // This view's browser is the newest one created, so its identifier is the last in the
        // list.
        browserId = hostsim::createdBrowsers().constLast().identifier;
        // The tests need a record that can still change: once reported it is frozen and no load
        // would be handed over.
        record = view->webViewPrivate()->loadUrlTrace();
        ASSERT_FALSE(record->reported);
        // Drops whatever setup posted, so that an event count of 1 in a test means its own load.
        hostsim::clearDcEvents();
    }
    void TearDown() override
    {
        // The view goes first and its browser must be gone before the engine stops. In the test
        // where the host has already deleted the view, this reset does nothing.
        view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        hostsim::setBrowserContext(browserId, nullptr);
        hostsim::setLumJsCorePresent(true);
        vtest::stopEngineExpectingClean();
    }
    // Delivering Qt events can give the engine new work, hence the second wait. A failed ASSERT
    // here leaves only this helper, and the calling test runs on.
    void settle()
    {
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        ASSERT_TRUE(hostsim::waitEngineIdle());
    }
    // Pass finished or errors, whichever signal the page should end with. The wait is relative to
    // the value before navigating: finished is 1 after the blank load, so the first good page
    // waits for 2.
    void load(const QString &url, int &counter)
    {
        const int before = counter;
        view->navigate(url);
        ASSERT_TRUE(vtest::waitUntil([&] { return counter > before; }));
        settle();
    }
    // The Qt thread as the simulated engine names it.
    int qtThread() const { return qtLayout() ? 0 : -1; }

    std::unique_ptr<VxCefWebView> view;
    // Borrowed from the view's private object and never deleted here. Tests compare its address
    // with the one the host was handed.
    VCefLoadUrlTrace *record = nullptr;
    int browserId = 0;
    int finished = 0;
    int errors = 0;
};

TEST_P(LoadTraceToHost, LoadEndHandsTheRecordOnceBeforeTheReport)
{
    // The blank load asked for a context and, finding none, handed nothing.
    EXPECT_GE(browserContextQueries(browserId), 1);
    EXPECT_TRUE(hostsim::handedLoadTraces().isEmpty());

    // Added only after the blank load, so the single hand-over counted below must come from kPage.
    const hostsim::SimBrowserContext context = hostsim::addBrowserContext(browserId, false);
    load(kPage, finished);

    const QVector<hostsim::HandedLoadTrace> handed = hostsim::handedLoadTraces();
    ASSERT_EQ(handed.size(), 1);
    const hostsim::HandedLoadTrace &h = handed[0];
    EXPECT_EQ(h.contextId, browserId);
    // Equal addresses show that the host gets the view's own record, not a copy.
    EXPECT_EQ(h.record, reinterpret_cast<quintptr>(record));
    // Two different ids: this one is the textual trace id, the next is the engine's number for the
    // browser.
    EXPECT_EQ(h.browserId, view->getBrowserTraceIds().value(QStringLiteral("browserid")).toString());
    EXPECT_EQ(h.cefBrowserId, browserId);
    EXPECT_EQ(h.loadedWith, QLatin1String("OnLoadEnd"));
    EXPECT_GT(h.loadedTime, 0);
    // Equality is allowed because a simulated load can start and end within the same clock tick.
    EXPECT_GE(h.loadedTime, h.loadStartTime);
    EXPECT_EQ(h.loadingWith, QLatin1String("onChangeLoading"));
    EXPECT_EQ(h.loadedUrl, kPage);
    EXPECT_EQ(h.beforeLoadUrl, kPage);
    EXPECT_EQ(h.httpCode, 200);
    EXPECT_FALSE(h.reported) << "handed at the load end, before the loaded state is reported";
    EXPECT_EQ(h.thread, qtThread());
    EXPECT_EQ(hostsim::dcPostedEvents(kEvent).size(), 1);
    ASSERT_TRUE(record->reported);

    // Reported records are frozen: later loads hand nothing more.
    load(kNext, finished);
    EXPECT_EQ(hostsim::handedLoadTraces().size(), 1);
    // Counts at the context object as well, so that a second call would show even if the list of
    // handed records stayed at one.
    int setCalls = 0;
    for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(context.context))
        setCalls += c.op == QLatin1String("SetLoadTrace");
    EXPECT_EQ(setCalls, 1);
}

// A host that deletes the web view while it holds the record: the view
// stops there, and the signals of that load do not come.
TEST_P(LoadTraceToHost, AHostDeletingTheViewInTheHandOverStopsTheView)
{
    hostsim::addBrowserContext(browserId, false);
    int detailed = 0;
    QObject::connect(view.get(), &VxCefWebView::loadFinishedWithDetail,
                     [&](bool, qlonglong, const QString &, int) { ++detailed; });
    // The hook runs inside the hand-over, so the view is destroyed while its own load-end handling
    // is still on the stack.
    hostsim::setLoadTraceHook([this] { view.reset(); });
    // load() is not used because it waits for a counter to rise; here the sign of completion is
    // that the view is gone.
    view->navigate(kPage);
    ASSERT_TRUE(vtest::waitUntil([this] { return !view; }));
    // The hook captures the fixture, so it is removed before more events are processed.
    hostsim::setLoadTraceHook({});
    settle();
    EXPECT_EQ(detailed, 0);
    EXPECT_EQ(hostsim::handedLoadTraces().size(), 1);
}

TEST_P(LoadTraceToHost, LoadErrorHandsTheRecordWithItsEvent)
{
    hostsim::addBrowserContext(browserId, false);
    load(kBroken, errors);

    const QVector<hostsim::HandedLoadTrace> handed = hostsim::handedLoadTraces();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].contextId, browserId);
    EXPECT_EQ(handed[0].record, reinterpret_cast<quintptr>(record));
    EXPECT_EQ(handed[0].loadedWith, QLatin1String("OnLoadError"));
    EXPECT_EQ(handed[0].loadedUrl, kBlank) << "the failed load never finished a main frame";
    EXPECT_EQ(handed[0].beforeLoadUrl, kBroken);
    EXPECT_FALSE(handed[0].reported);
    EXPECT_EQ(handed[0].thread, qtThread());
    // A load error hands the record over but neither reports nor freezes it, unlike a load end.
    EXPECT_FALSE(record->reported);
    EXPECT_TRUE(hostsim::dcPostedEvents(kEvent).isEmpty());
}

TEST_P(LoadTraceToHost, NoScriptCoreNoHandOffAndTheLoadStillReports)
{
    // With a context in place, only the absent script core can explain that nothing is handed
    // over.
    hostsim::addBrowserContext(browserId, false);
    hostsim::setLumJsCorePresent(false);
    // The blank load in SetUp already asked for a context; without clearing, the expected zero
    // would fail.
    hostsim::clearLumJsCoreCalls();
    load(kPage, finished);

    EXPECT_TRUE(hostsim::handedLoadTraces().isEmpty());
    EXPECT_EQ(browserContextQueries(browserId), 0);
    EXPECT_EQ(hostsim::dcPostedEvents(kEvent).size(), 1);
    EXPECT_TRUE(record->reported);
}

TEST_P(LoadTraceToHost, NoContextForTheBrowserNoHandOffAndTheLoadStillReports)
{
    // A context exists, but under another browser's id, so the lookup for this one must come back
    // empty.
    hostsim::addBrowserContext(browserId + 1000, false);
    hostsim::clearLumJsCoreCalls();
    load(kPage, finished);

    EXPECT_TRUE(hostsim::handedLoadTraces().isEmpty());
    EXPECT_EQ(browserContextQueries(browserId), 1);
    EXPECT_EQ(hostsim::dcPostedEvents(kEvent).size(), 1);
    // TearDown removes only the context of browserId, so this extra one is removed here.
    hostsim::setBrowserContext(browserId + 1000, nullptr);
}

// TEST_P bodies run only once their suite is instantiated. The expected thread follows the layout
// through qtThread().
VTEST_ENGINE_LAYOUTS(LoadTraceToHost);

// Without an engine browser the host is not asked at all.
TEST(LoadTraceToHostWithoutBrowser, LoadEndAndErrorAskNothing)
{
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    hostsim::clearLumJsCoreCalls();
    view->webViewPrivate()->updateLoadUrlTrace(VCefLoadUrlTrace::OnLoadEnd, QVariantMap());
    view->webViewPrivate()->updateLoadUrlTrace(VCefLoadUrlTrace::OnLoadError, QVariantMap());
    // The record is still updated without a browser: the second call has overwritten the OnLoadEnd
    // of the first.
    EXPECT_EQ(view->webViewPrivate()->loadUrlTrace()->loadedWith, QLatin1String("OnLoadError"));
    for (const hostsim::HostCall &c : hostsim::lumJsCoreCalls())
        EXPECT_NE(c.op, QLatin1String("GetBrowserContext"));
    EXPECT_TRUE(hostsim::handedLoadTraces().isEmpty());
}

} // namespace
