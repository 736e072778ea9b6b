// Host calls from other threads: every operation of the web view's
// interface is queued to the Qt thread (nothing returned) or answered from
// published values or refused (a value returned); queued calls keep their
// order and survive views going away, in both engine layouts.

#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "tests/support/private_access.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Runs fn on a thread of its own and waits for it.
void onHostThread(const std::function<void()> &fn)
{
    // std::thread takes its own copy of fn, and join returns only after that copy has finished.
    // Callers can therefore capture locals by reference and read the results on the next line. The
    // calling Qt thread handles no events while it waits here, so whatever fn queues to it stays
    // queued until a later pump.
    std::thread worker(fn);
    worker.join();
}

// Parameterised by engine layout through its base, so a TEST_P below runs once per layout. The
// rule itself is checked in TearDown: whatever a test did from other threads, the fake engine must
// have counted no call on a wrong thread and no object may be left alive.
class ThreadRule : public vtest::EngineLayoutTest {
protected:
    // The order matters. The first pump runs calls still queued by the test, which can give the
    // engine new work. After the engine is idle, the second pump takes what it posted back. The
    // base class then tears down, a last pump clears what that left behind, and the counters are
    // read after that.
    void TearDown() override
    {
        vtest::pumpEvents();
        // EXPECT rather than ASSERT: a failed ASSERT would return from TearDown here and skip the
        // base class's own teardown.
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        vtest::EngineLayoutTest::TearDown();
        vtest::pumpEvents();
        EXPECT_EQ(hostsim::liveFakeObjects(), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
    }

    // Cache and cookies go to the test's own temporary directory. NoProxy is given explicitly
    // because a default-constructed QNetworkProxy means the application's default proxy instead.
    void createBrowser(IVxWebView *web, const QString &url)
    {
        web->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy), m_profile.path() + QStringLiteral("/cache"),
                           m_profile.path() + QStringLiteral("/cookies"));
    }

    // A fixture member, so the directory is removed when the fixture is destroyed, which
    // googletest does after TearDown has run.
    QTemporaryDir m_profile;
};

// One operation of the interface, called with default arguments.
struct Operation {
    // Position of the operation in the interface, as vtest::slotOf reports it.
    // NamesEveryOperationOnce requires it to equal the entry's index in allOperations.
    long slot;
    // Separates operations that can be queued (void) from those that have to be answered or
    // refused on the spot.
    bool returnsValue;
    // Hides the differing signatures behind one type, so a loop can call any entry with just a
    // view.
    std::function<void(IVxWebView *)> call;
};

// R and A are deduced from the member pointer, so the return type and the default arguments follow
// the interface without being written down here. An overloaded name gives nothing to deduce from
// and needs a static_cast at the call. A const member would not match this parameter type.
template <class R, class... A>
Operation op(R (IVxWebView::*member)(A...))
{
    // decay_t strips const and references, so a const QString & parameter receives a temporary
    // QString{} and a qint64 receives 0. The temporaries die when the call returns, while a queued
    // call runs later, on the Qt thread.
    return {vtest::slotOf(member), !std::is_void<R>::value,
            [member](IVxWebView *view) { (view->*member)(std::decay_t<A>{}...); }};
}

// Every operation, in slot order.
std::vector<Operation> allOperations()
{
    // Position is meaning here: index 0 must be Destroy, and a new operation goes in at its own
    // slot, not at the end. The casts pick one overload each, and since each overload has a slot
    // of its own, their order within a pair counts too.
    return {
        op(&IVxWebView::Destroy),
        op(&IVxWebView::widget),
        op(&IVxWebView::createBrowser),
        op(&IVxWebView::setJSObject),
        op(static_cast<void (IVxWebView::*)(const QString &, qint64)>(&IVxWebView::navigate)),
        op(static_cast<void (IVxWebView::*)(const QString &)>(&IVxWebView::navigate)),
        op(&IVxWebView::navigateRequest),
        op(&IVxWebView::reload),
        op(&IVxWebView::stopLoad),
        op(&IVxWebView::isLoading),
        op(&IVxWebView::invokeMainFrameJS),
        op(&IVxWebView::isBrowserCreated),
        op(&IVxWebView::setZoomFactor),
        op(&IVxWebView::getZoomFactor),
        op(&IVxWebView::interceptLinkClickedOnMainFrame),
        op(&IVxWebView::interceptReliableProtocol),
        op(&IVxWebView::interceptRequest),
        op(&IVxWebView::interceptFullScreenModeChange),
        op(&IVxWebView::getMainFrameUrl),
        op(&IVxWebView::setProxy),
        op(&IVxWebView::setIgnoreCertificateErrors),
        op(&IVxWebView::setCookie),
        op(&IVxWebView::retrieveCookies),
        op(&IVxWebView::deleteCookies),
        op(&IVxWebView::flushCookieStore),
        op(&IVxWebView::setHttpCookieEnabled),
        op(&IVxWebView::disableScrollBar),
        op(&IVxWebView::disableScrollBarX),
        op(&IVxWebView::disableScrollBarY),
        op(&IVxWebView::getMainUrl),
        op(&IVxWebView::isRenderProcessTerminated),
        op(&IVxWebView::getRenderProcessStatus),
        op(&IVxWebView::getErrorText),
        op(&IVxWebView::setDragDropEnabled),
        op(&IVxWebView::setOsrEnable),
        op(&IVxWebView::setUseQOsrWidget),
        op(&IVxWebView::setStartFullScreen),
        op(&IVxWebView::showDevTools),
        op(&IVxWebView::closeDevTools),
        op(&IVxWebView::hasDevTools),
        op(&IVxWebView::inspectElementAt),
        op(&IVxWebView::canGoBack),
        op(&IVxWebView::canGoForward),
        op(&IVxWebView::goBack),
        op(&IVxWebView::goForward),
        op(&IVxWebView::addReliableProtocol),
        op(&IVxWebView::setSchemeShowCommand),
        op(&IVxWebView::isReliableProtocol),
        op(&IVxWebView::find),
        op(&IVxWebView::stopFinding),
        op(static_cast<void (IVxWebView::*)(const VxWebViewPdfPrintSettings &, const QString &, VxWebViewPdfPrintCallback)>(&IVxWebView::printToPdf)),
        op(static_cast<void (IVxWebView::*)(const QString &)>(&IVxWebView::printToPdf)),
        op(&IVxWebView::fullScreen),
        op(&IVxWebView::isFullScreen),
        op(&IVxWebView::focusInWebView),
        op(&IVxWebView::startDownload),
        op(&IVxWebView::sendMouseClickEvent),
        op(&IVxWebView::sendMouseMoveEvent),
        op(&IVxWebView::sendMouseWheelEvent),
        op(&IVxWebView::addCustomScheme),
        op(&IVxWebView::notify),
        op(&IVxWebView::getBrowserWidgetHwnd),
        op(&IVxWebView::setPopupPolicy),
        op(&IVxWebView::initBrowser),
        op(&IVxWebView::setInvokeDelayed),
        op(&IVxWebView::setFocusMode),
        op(&IVxWebView::setAppId),
        op(&IVxWebView::getAppId),
        op(&IVxWebView::setCefPerfBaseTime),
        op(&IVxWebView::setJsApiClient),
        op(&IVxWebView::getTitle),
        op(&IVxWebView::getFavicons),
        op(&IVxWebView::addDragRegion),
        op(&IVxWebView::addClickRegion),
        op(&IVxWebView::clearDragRegions),
        op(&IVxWebView::clearClickRegions),
        op(&IVxWebView::isInDragRegion),
        op(&IVxWebView::isInClickRegion),
        op(&IVxWebView::isDragging),
        op(&IVxWebView::dragOrigin),
        op(&IVxWebView::reserved),
        op(static_cast<bool (IVxWebView::*)(const QMap<QString, VxWebViewResourceProvider> &)>(&IVxWebView::addLocalResources)),
        op(static_cast<bool (IVxWebView::*)(const QList<QPair<QString, QString>> &, int)>(&IVxWebView::addLocalResources)),
        op(&IVxWebView::removeLocalResources),
        op(&IVxWebView::clearLocalResources),
        op(&IVxWebView::addLocalFaviconMapping),
        op(&IVxWebView::removeLocalFaviconMapping),
        op(&IVxWebView::clearLocalFaviconMapping),
        op(&IVxWebView::getBrowserTraceInfo),
        op(&IVxWebView::setBrowserTraceInfo),
        op(&IVxWebView::getBrowserTraceIds),
        op(&IVxWebView::setBrowserTraceIds),
        op(&IVxWebView::setBrowserSwitch1),
        op(&IVxWebView::clearCookies),
        op(&IVxWebView::setBrowserSwitch2),
        op(&IVxWebView::setDpiScaleEnabled),
        op(&IVxWebView::enableRedrawOnPaint),
        op(&IVxWebView::markBrowserDestroying),
        op(&IVxWebView::setWebViewBackgroundColor),
        op(&IVxWebView::setBrowserSwitch3),
        op(&IVxWebView::addNamedEntry),
        op(&IVxWebView::removeNamedEntry),
        op(&IVxWebView::clearNamedEntries),
        op(&IVxWebView::setWebViewApiIntegrity),
        op(&IVxWebView::setExtraString),
        op(&IVxWebView::setCustomHeaders),
        op(&IVxWebView::setAttachAuthCookies),
        op(&IVxWebView::setDownloadStatusCallback),
        op(&IVxWebView::changeDownloadOption),
        op(&IVxWebView::enableReservedFlagA),
        op(&IVxWebView::enableMediaAccessRequest),
        op(&IVxWebView::enableAutoMediaAccess),
        op(&IVxWebView::setMediaAccessPermission),
        op(&IVxWebView::showCloseButton),
        op(&IVxWebView::forceCreateFlag),
        op(&IVxWebView::setHostValue),
        op(&IVxWebView::setCreateWindowFlag),
        op(&IVxWebView::SetAccessibilityState),
        op(&IVxWebView::modifyLocation),
        op(&IVxWebView::setWebViewExtensionAuthInfo),
        op(&IVxWebView::setBrowserSettingValue),
        op(&IVxWebView::setDefaultBackgroundColor),
        op(&IVxWebView::setMinimumFontSize),
        op(&IVxWebView::setAllowClose),
        op(&IVxWebView::enableEmptyCookies),
        op(&IVxWebView::enableIgnoreRedirects),
        op(&IVxWebView::enableUrlAuthorizer),
        op(&IVxWebView::enableReservedFlagB),
        op(&IVxWebView::enableReservedWidgetFlag),
        op(&IVxWebView::setCreateBrowserValue),
        op(&IVxWebView::getWebViewAttributes),
        op(&IVxWebView::setWebViewAttributes),
        op(&IVxWebView::getCefOsrViewDelegate),
    };
}

// The operations answered off the Qt thread; every other one that returns a
// value is refused there.
const QSet<long> kAnsweredSlots{1, 11, 29, 30, 31, 32, 67, 70};

// Guards the table that the next test indexes by slot. A plain TEST is enough, as no view is made.
TEST(ThreadRuleTable, NamesEveryOperationOnce)
{
    const std::vector<Operation> ops = allOperations();
    // ASSERT, because with a wrong size the comparison below would only repeat the same mistake
    // entry by entry.
    ASSERT_EQ(int(ops.size()), kIVxWebViewSlotCount);
    // Equal size together with slot == index rules out gaps and duplicates. Swapping reload and
    // stopLoad, for example, would fail at entries 7 and 8.
    for (size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(ops[i].slot, long(i)) << "table entry " << i;
}

// Calls each operation from a fresh thread and tells the outcomes apart by the log: a refusal
// writes one warning, a queued or answered call writes none. The pump afterwards shows that the
// queued calls do run, and Destroy is checked apart because it ends the view.
TEST_P(ThreadRule, EveryOperationOffTheQtThreadIsQueuedAnsweredOrRefused)
{
    // The unique_ptr gives up ownership because the queued Destroy is what ends this view.
    // QPointer turns null when the object is deleted, and the checks at the end read that.
    QPointer<VxCefWebView> view = vtest::makeWebView().release();
    IVxWebView *web = view.data();
    const std::vector<Operation> ops = allOperations();
    // The logContains checks below search the log as a whole, so lines from before this point have
    // to go.
    hostsim::clearLog();
    // One call at a time, so each refusal's warning is its own. Destroy
    // (slot 0) goes last, below.
    const QString refusal = QStringLiteral("called off the Qt thread: refused");
    for (size_t i = 1; i < ops.size(); ++i) {
        const int before = hostsim::findLog(refusal).size();
        // The thread is joined before the log is counted, so a warning written during the call is
        // already there. No events are pumped inside the loop, so the queued calls pile up until
        // it ends.
        onHostThread([&] { ops[i].call(web); });
        // Slot 9, isLoading, returns a value and is not in the answered set, so one warning is
        // expected. Slot 29, getMainUrl, is in the set, and slot 5, navigate, returns nothing, so
        // neither may warn.
        const bool refused = ops[i].returnsValue && !kAnsweredSlots.contains(ops[i].slot);
        EXPECT_EQ(hostsim::findLog(refusal).size() - before, refused ? 1 : 0) << "slot " << ops[i].slot;
    }
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("isLoading called off the Qt thread: refused")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("getMainUrl called off the Qt thread")));
    // The queued ones run on the Qt thread; the view takes them all.
    vtest::pumpEvents();
    // ASSERT, since the raw pointer web is used again below and would dangle if one of the queued
    // calls had deleted the view.
    ASSERT_TRUE(view);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("dropped")));
    // The view must outlive this call and be gone after the next pump. Together the two checks
    // show that Destroy was queued and not run on the calling thread.
    onHostThread([&] { ops[0].call(web); });
    ASSERT_TRUE(view) << "Destroy ran off the Qt thread";
    vtest::pumpEvents();
    EXPECT_FALSE(view);
}

// Asks the same questions on both threads and compares: first on a fresh view, then after its
// state has changed, and last around a navigation that is still queued.
TEST_P(ThreadRule, AnswersOffTheQtThreadAreThoseOfTheQtThread)
{
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    IVxWebView *web = view.get();
    VxCefWebViewPrivate *p = view->webViewPrivate();
    // One field for each slot in kAnsweredSlots. An operation added to that set needs a field
    // here, a term in operator== and a call in ask.
    struct Answers {
        QWidget *widget;
        bool browser, terminated;
        QUrl mainUrl;
        int status;
        QString error, appId, title;
        bool operator==(const Answers &o) const
        {
            return widget == o.widget && browser == o.browser && terminated == o.terminated && mainUrl == o.mainUrl
                && status == o.status && error == o.error && appId == o.appId && title == o.title;
        }
    };
    // Filled by position, so the calls must follow the field order. Swapping two of the QString
    // getters would still compile and put the answers under the wrong names.
    auto ask = [web] {
        return Answers{web->widget(),        web->isBrowserCreated(),       web->isRenderProcessTerminated(),
                       web->getMainUrl(),    web->getRenderProcessStatus(), web->getErrorText(),
                       web->getAppId(),      web->getTitle()};
    };
    // Capturing a by reference is sound because onHostThread joins before the return reads it.
    auto askElsewhere = [&] {
        Answers a{};
        onHostThread([&] { a = ask(); });
        return a;
    };
    EXPECT_TRUE(askElsewhere() == ask());
    // -1 is the status of a view whose render process has not been reported as ended. The 3 given
    // to OnRenderAbnormalTerminate below replaces it.
    EXPECT_EQ(askElsewhere().status, -1);

    // State is changed on the Qt thread by calling the private object's handlers directly, without
    // creating a browser. Nothing is pumped before the next question, so the values have to be
    // published by the time each call returns.
    web->navigate(QStringLiteral("https://site.example/a%2Fb?q=1"));
    vtest::Access::setAppId(p, QStringLiteral("app-7"));
    p->OnTitleChange(QStringLiteral("A title"));
    p->OnLoadError(true, 1, QStringLiteral("https://site.example/"), QStringLiteral("ERR_FAILED"), -2);
    p->OnRenderAbnormalTerminate(3);
    const Answers there = askElsewhere();
    // Equality alone would also hold if both threads gave the same wrong answer, so the literals
    // below pin the values themselves.
    EXPECT_TRUE(there == ask());
    EXPECT_EQ(there.widget, view.get());
    // The %2F of the navigated URL is expected back as a plain slash.
    EXPECT_EQ(there.mainUrl, QUrl(QStringLiteral("https://site.example/a/b?q=1")));
    EXPECT_EQ(there.title, QStringLiteral("A title"));
    EXPECT_EQ(there.error, QStringLiteral("ERR_FAILED"));
    EXPECT_EQ(there.appId, QStringLiteral("app-7"));
    EXPECT_EQ(there.status, 3);
    EXPECT_TRUE(there.terminated);

    // A navigation asked off the Qt thread is published once it ran there.
    onHostThread([web] { web->navigate(QStringLiteral("https://site.example/later")); });
    // Asked before any pump: the navigation is still queued, so the earlier URL must be the
    // answer. After the pump the new one is.
    EXPECT_EQ(askElsewhere().mainUrl, QUrl(QStringLiteral("https://site.example/a/b?q=1")));
    vtest::pumpEvents();
    EXPECT_EQ(askElsewhere().mainUrl, QUrl(QStringLiteral("https://site.example/later")));
}

// Covers a view that dies between the queuing of a call and its turn. The calls must then vanish
// with a log line each instead of reaching the deleted object.
TEST_P(ThreadRule, CallsQueuedForAViewDestroyedFirstAreDroppedAndLogged)
{
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    IVxWebView *web = view.get();
    hostsim::clearLog();
    onHostThread([web] {
        web->navigate(QStringLiteral("https://site.example/late"));
        web->invokeMainFrameJS(QStringLiteral("late()"));
        web->Destroy();
    });
    // Has to come after the thread is joined and before the pump: the calls are queued while the
    // view exists and come up for delivery once it is gone. Destroy is among them, so it must not
    // delete the view a second time.
    view.reset();
    vtest::pumpEvents();
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("navigate: dropped, the web view was destroyed before it ran")));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("invokeMainFrameJS: dropped, the web view was destroyed")));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("Destroy: dropped, the web view was destroyed")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("navigate :https://site.example/late")));
}

// 8 host threads drive 8 views with scripts and navigations, before and
// after their browsers attach, while the Qt thread makes and destroys other
// views. Every script arrives on its view's main frame exactly once, and
// those of one thread in the order that thread sent them.
TEST_P(ThreadRule, ScriptsFromManyThreadsArriveOnceAndInOrder)
{
    // 8 threads times 8 views times 40 rounds make 2560 scripts, 320 for each view.
    constexpr int kThreads = 8;
    constexpr int kViews = 8;
    constexpr int kRounds = 40;
    // ourScripts reads the records of created browsers, so those of earlier tests are dropped
    // first.
    hostsim::clearBrowserRecords();
    std::vector<std::unique_ptr<VxCefWebView>> views;
    for (int v = 0; v < kViews; ++v)
        views.push_back(vtest::makeWebView());
    // Half attach while the threads run, half only once they are half done.
    for (int v = 0; v < kViews / 2; ++v)
        createBrowser(views[size_t(v)].get(), QStringLiteral("https://site.example/start/%1").arg(v));

    // calls tells the Qt thread when half of the scripts have been sent, done tells it when to
    // stop churning. Both outlive the threads, which are joined below.
    std::atomic<int> calls{0};
    std::atomic<int> done{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t) {
        std::vector<IVxWebView *> targets;
        for (auto &view : views)
            targets.push_back(view.get());
        // t and targets are captured by value because both end with this loop iteration. The raw
        // pointers stay valid since views is not changed until the threads are joined.
        hosts.emplace_back([t, targets, &calls, &done] {
            for (int r = 0; r < kRounds; ++r) {
                for (size_t v = 0; v < targets.size(); ++v) {
                    // Each thread starts at a different view, so they do not move in step over the
                    // same one: thread 3 visits 3, 4, 5, 6, 7, 0, 1, 2. The view's index goes into
                    // the script text and is read back from it on arrival.
                    IVxWebView *web = targets[(v + size_t(t)) % targets.size()];
                    const int index = int((v + size_t(t)) % targets.size());
                    web->invokeMainFrameJS(QStringLiteral("v%1 t%2 r%3").arg(index).arg(t).arg(r));
                    // True in five of the 40 rounds, for thread 3 in rounds 3, 11, 19, 27 and 35.
                    // Scripts are thus mixed with navigations and must still arrive complete.
                    if (r % 8 == t % 8)
                        web->navigate(QStringLiteral("https://site.example/v%1/t%2/r%3").arg(index).arg(t).arg(r));
                    // Answered at once from what the Qt thread published.
                    (void)web->isBrowserCreated();
                    (void)web->getMainUrl();
                    ++calls;
                }
            }
            ++done;
        });
    }
    bool secondHalfCreated = false;
    std::unique_ptr<VxCefWebView> churn;
    int churned = 0;
    while (done.load() < kThreads) {
        // Reached at 1280 calls. By then views 4 to 7 have had scripts sent to them while they had
        // no browser.
        if (!secondHalfCreated && calls.load() >= kThreads * kViews * kRounds / 2) {
            for (int v = kViews / 2; v < kViews; ++v)
                createBrowser(views[size_t(v)].get(), QStringLiteral("https://site.example/start/%1").arg(v));
            secondHalfCreated = true;
        }
        // Each pass makes two short-lived views: one with a browser, reset after a single round of
        // events, and one without, which the assignment here destroys on the next pass.
        // processEvents also lets the queued host calls run during the churn.
        churn = vtest::makeWebView();
        createBrowser(churn.get(), QStringLiteral("https://site.example/churn/%1").arg(churned++));
        QCoreApplication::processEvents();
        churn.reset();
        churn = vtest::makeWebView();
        QCoreApplication::processEvents();
    }
    for (auto &host : hosts)
        host.join();
    churn.reset();
    // The threads can finish before the loop sees the halfway mark. Without this, views 4 to 7
    // would have no browser and their 1280 scripts no main frame to arrive on.
    if (!secondHalfCreated)
        for (int v = kViews / 2; v < kViews; ++v)
            createBrowser(views[size_t(v)].get(), QStringLiteral("https://site.example/start/%1").arg(v));

    const QRegularExpression ours(QStringLiteral("^v(\\d+) t(\\d+) r(\\d+)$"));
    // Groups the recorded scripts by the view named in their text, keeping the order within each
    // browser. The appended browser identifier lets the checks below notice a view whose scripts
    // were spread over two browsers.
    auto ourScripts = [&] {
        QVector<QStringList> perView(kViews);
        for (const hostsim::BrowserRecord &record : hostsim::createdBrowsers())
            for (const QString &script : record.scripts) {
                const auto m = ours.match(script);
                if (m.hasMatch())
                    perView[m.captured(1).toInt()] << script + QStringLiteral(" @") + QString::number(record.identifier);
            }
        return perView;
    };
    auto delivered = [&] {
        int n = 0;
        for (const QStringList &scripts : ourScripts())
            n += scripts.size();
        return n;
    };
    // Compares with >= so that a duplicate cannot make the wait run out its 60 seconds. The exact
    // number is checked per view below.
    EXPECT_TRUE(vtest::waitUntil([&] {
        hostsim::waitEngineIdle();
        return delivered() >= kThreads * kViews * kRounds;
    }, std::chrono::seconds(60)));
    // The wait stops as soon as the total is reached, so the engine and the event queue are
    // drained once more. A script delivered twice then still shows up in the counts.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();

    const QVector<QStringList> perView = ourScripts();
    for (int v = 0; v < kViews; ++v) {
        const QStringList &scripts = perView[v];
        // ASSERT also protects scripts.first() below from an empty list.
        ASSERT_EQ(scripts.size(), kThreads * kRounds) << "view " << v;
        // One browser ran them all.
        const QString browser = scripts.first().section(QLatin1Char('@'), 1);
        for (int t = 0; t < kThreads; ++t) {
            QStringList expected, seen;
            for (int r = 0; r < kRounds; ++r)
                expected << QStringLiteral("v%1 t%2 r%3 @%4").arg(v).arg(t).arg(r).arg(browser);
            const QString prefix = QStringLiteral("v%1 t%2 ").arg(v).arg(t);
            // Filtering keeps arrival order, so comparing the lists finds lost, repeated and
            // reordered scripts of one thread. How the threads interleave is left open. The space
            // that ends the prefix keeps t1 apart from t10 should kThreads grow.
            for (const QString &s : scripts)
                if (s.startsWith(prefix))
                    seen << s;
            EXPECT_EQ(seen, expected) << "view " << v << " thread " << t;
        }
    }
    views.clear();
}

// Supplies the layouts as parameters. Without an instantiation the TEST_P cases above would have
// nothing to run with.
VTEST_ENGINE_LAYOUTS(ThreadRule);

} // namespace
