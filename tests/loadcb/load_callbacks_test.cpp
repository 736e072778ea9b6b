// Page-load and display callbacks of the client handler, called from engine
// thread 0 in both thread layouts, arriving at the web view's proxy on the
// Qt thread.
#include "handler/vxcefhandler.h"
#include "handler/vxcefhandler_names.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_host.h"
#include "browserhost/vxqtcefproxy.h"
#include "webview/vxcefwebview.h"
#include "tests/support/fakes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

// A web-view proxy that records the notifications the handler sends it: the
// same slot signatures as VxQtCefProxy, found first by name because they are
// declared on the derived class.
namespace loadtest {

using vtest::postToEngine;

// The argument order differs from the fake's own: callers here pass id, url, isMain, while
// RecordingFrame is built from id, isMain, url. The swap happens in this one place.
inline vbase::qz_comptr<vtest::RecordingFrame> makeFrame(int64_t id, const QString &url, bool isMain)
{
    return vtest::makeFake<vtest::RecordingFrame>(id, isMain, url);
}

// The browser keeps its own reference to the main frame it is given, so a test that counts frame
// references has to include it: one for the test and one for the browser makes 2. Null is accepted
// and gives a browser without a main frame.
inline vbase::qz_comptr<vtest::RecordingBrowser> makeBrowser(IJSApiCefFrame *mainFrame = nullptr)
{
    auto browser = vtest::makeFake<vtest::RecordingBrowser>(1);
    browser->setMainFrame(mainFrame);
    return browser;
}

// One recorded slot call. The thread pointer is only compared with other thread pointers, to tell
// delivery on the Qt thread from a direct call on an engine thread.
struct Delivery {
    QString slot;      // slot name
    QString args;      // arguments as text
    QThread *thread;   // thread the slot ran on
};

// The slots turn their arguments into text so that a whole call can be compared as one string.
// Most arrive through the Qt thread, but the identity questions run directly on the asking engine
// thread, so the record is shared between threads and guarded by a mutex. Q_OBJECT in a source
// file is the reason for the .moc include at the end.
class RecordingProxy : public VxQtCefProxy {
    Q_OBJECT
public:
    // A real web view whose private counts as this proxy's private; the
    // recording slots shadow the forwarding ones, so it only answers
    // "attached".
    std::unique_ptr<VxCefWebView> host;

    // Returns a copy with its own buffer. Qt containers share their data on copy, so without the
    // detach the returned vector and m_deliveries would still point at one buffer after the lock
    // is released, while slots go on appending.
    QVector<Delivery> deliveries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QVector<Delivery> out = m_deliveries;  // detached under the lock, as CallLog::calls() is
        out.detach();
        return out;
    }
    // This is what the waits poll, possibly while another thread is inside add(), so it takes the
    // lock as well.
    int count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deliveries.size();
    }
    // Takes no lock of its own because deliveries() already does; std::mutex is not recursive, so
    // locking here too would deadlock.
    QStringList slotsSeen()
    {
        QStringList names;
        for (const Delivery &d : deliveries())
            names << d.slot;
        return names;
    }

    // What the load-start slot learned through the frame wrapper.
    QString frameUrl;
    // Written by the load-start slot without the mutex, as frameUrl is. Read both only after
    // waiting for that delivery.
    bool frameIsMain = false;
    QString scriptForFrame;  // run through the wrapper when set

    // The answer OnOpenURLFromTab gives. Change it only while no callback is running, since the
    // slot reads it without a lock.
    bool takeUrlFromTab = false;
    QString traceId = QStringLiteral("trace-1");
    QString appId = QStringLiteral("app-1");

public slots:
    // The frame wrapper is used only inside this call, so whatever a test wants to know about it
    // is copied out here.
    void OnLoadStart(VxWebViewFrame *frame)
    {
        frameUrl = frame->getUrl();
        frameIsMain = frame->isMain();
        if (!scriptForFrame.isEmpty())
            frame->executeJavaScript(scriptForFrame);
        // Recorded last on purpose: once a test sees the delivery counted, frameUrl and
        // frameIsMain are written and the optional script has been run.
        add("OnLoadStart", frameUrl);
    }
    void OnLoadFinished(JSApiCefBrowserPtr browser, bool isMain, qlonglong frameId, QString url, int status)
    {
        add("OnLoadFinished", QStringLiteral("%1,%2,%3,%4").arg(int(isMain)).arg(frameId).arg(url).arg(status));
        dropCarriedBrowser(browser);
    }
    void OnLoadError(bool isMain, qlonglong frameId, QString url, QString name, int code)
    {
        add("OnLoadError",
            QStringLiteral("%1,%2,%3,%4,%5").arg(int(isMain)).arg(frameId).arg(url, name).arg(code));
    }
    void OnLoadingStateChange(bool loading, bool back, bool forward)
    {
        add("OnLoadingStateChange", QStringLiteral("%1,%2,%3").arg(int(loading)).arg(int(back)).arg(int(forward)));
    }
    void OnTitleChange(QString title) { add("OnTitleChange", title); }
    // The leading count keeps an empty list apart from a list holding one empty string: the first
    // is recorded as "0:", the second as "1:".
    void OnFaviconURLChange(QStringList urls)
    {
        add("OnFaviconURLChange", QString::number(urls.size()) + QLatin1Char(':') + urls.join(QLatin1Char('|')));
    }
    void OnFullscreenModeChange(bool on) { add("OnFullscreenModeChange", QString::number(int(on))); }
    void OnRenderViewReady() { add("OnRenderViewReady", {}); }
    void OnRenderAbnormalTerminate(int status) { add("OnRenderAbnormalTerminate", QString::number(status)); }
    void OnConsoleMessage(QString message, QString source, int line)
    {
        add("OnConsoleMessage", QStringLiteral("%1,%2,%3").arg(message, source).arg(line));
    }
    // The rectangle is written as x, y, width and height separated by spaces, and commas separate
    // the other values, as in "1,4,10 20 30 40,2,1".
    void OnFindResult(int id, int count, QRect rect, int ordinal, bool final)
    {
        add("OnFindResult", QStringLiteral("%1,%2,%3 %4 %5 %6,%7,%8")
                                .arg(id).arg(count)
                                .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                                .arg(ordinal).arg(int(final)));
    }
    void OnCursorChange(int type) { add("OnCursorChange", QString::number(type)); }
    void OnMainResourceVerificationFailed(QString url) { add("OnMainResourceVerificationFailed", url); }
    // The answer goes back through the reference, so the caller has to stay blocked until this
    // slot has returned. That makes it different from the plain notifications, which can be
    // queued.
    void OnOpenURLFromTab(VxWebViewOpenURLContext context, bool &handled)
    {
        add("OnOpenURLFromTab", QStringLiteral("%1,%2,%3").arg(context.url).arg(context.disposition)
                                    .arg(int(context.userGesture)));
        handled = takeUrlFromTab;
    }
    // Called directly on the thread that asks, which may be an engine thread. The recorded thread
    // is what proves that no detour through the Qt thread was made.
    QString getTraceId()
    {
        add("getTraceId", {});
        return traceId;
    }
    QString getAppId()
    {
        add("getAppId", {});
        return appId;
    }

private:
    // The common end of the slots. It notes the thread it runs on, so it must be called from the
    // slot itself and not be handed on to another thread.
    void add(const char *slot, const QString &args)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deliveries.push_back({QString::fromLatin1(slot), args, QThread::currentThread()});
    }

    // Guards m_deliveries only; the public fields rely on tests waiting for a delivery or an idle
    // engine before they touch them.
    std::mutex m_mutex;
    QVector<Delivery> m_deliveries;
};

} // namespace loadtest

namespace loadtest {

// The web view is created on the first call with true and kept from then on. Passing false only
// clears the private pointer in the proxy; the web view object itself lives on until the proxy is
// destroyed, so a test can simulate a vanished view without destroying one.
inline void setPrivateAlive(const QSharedPointer<RecordingProxy> &proxy, bool alive)
{
    if (alive && !proxy->host)
        proxy->host = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 0);
    proxy->SetWebViewPrivate(alive ? proxy->host->webViewPrivate() : nullptr);
}

// With deleteLater as the deleter the proxy is destroyed by the event loop of its own thread,
// whichever thread drops the last reference. The deletion therefore needs a later round of event
// processing, which is why teardown pumps events after the reset.
inline QSharedPointer<RecordingProxy> makeRecordingProxy()
{
    auto proxy = QSharedPointer<RecordingProxy>(new RecordingProxy, &QObject::deleteLater);
    setPrivateAlive(proxy, true);
    return proxy;
}

inline void attachProxy(VxCefHandler *handler, const QSharedPointer<RecordingProxy> &proxy)
{
    handler->SetQtCefProxy(proxy);
}

// An empty pointer stands for "no proxy". This is a different state from a proxy whose web view
// private is null: some callbacks are still sent in the second case, none in the first.
inline void detachProxy(VxCefHandler *handler) { handler->SetQtCefProxy({}); }

inline void addReliableScheme(VxCefHandler *handler, const QString &scheme)
{
    handler->AddReliableProtocol(scheme);
}

} // namespace loadtest

using namespace loadtest;

namespace {

// Gives each test a fresh handler with an attached recording proxy. The tests play the engine by
// calling the handler on engine thread 0 and then look at what the proxy recorded.
class LoadCallbacks : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the handler and proxy exist only
        // while it is in place.
        vtest::EngineLayoutTest::SetUp();
        // The wrong-thread counters and the log are shared by the whole process. Clearing them
        // here makes the checks in TearDown and the log checks in the tests speak about this test
        // alone.
        hostsim::resetWrongThreadCalls();
        hostsim::clearLog();
        handler.attach(vtest::newHandler());
        proxy = makeRecordingProxy();
        attachProxy(handler.get(), proxy);
    }
    void TearDown() override
    {
        // The engine has to be idle before the counters are read, otherwise a task still running
        // could add a wrong-thread call after the check. The event round that follows lets queued
        // slots run while the proxy still exists.
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
        // The handler goes first because it holds a reference to the proxy; only then can the
        // reset below drop the last one and schedule the deletion, which the next event round
        // carries out.
        handler = nullptr;
        proxy.reset();
        vtest::pumpEvents();
        vtest::EngineLayoutTest::TearDown();
    }

    // Runs the function on engine thread 0 and waits until it has run.
    void onUiThread(std::function<void()> function)
    {
        // Atomic because thread 0 sets it while the test thread polls it.
        std::atomic<bool> done{false};
        ASSERT_TRUE(postToEngine(0, [&] {
            function();
            done = true;
        }));
        // The wait has to keep Qt events flowing: OnOpenURLFromTab is answered on the Qt thread
        // before the posted function can return. A failed ASSERT here leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(vtest::waitUntil([&] { return done.load(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
    }

    // Waits for the queued notifications to arrive.
    bool waitDeliveries(int n)
    {
        // Accepts more than n, so it proves only that enough has arrived. Tests that care about
        // surplus calls pump events and then compare the exact count.
        return vtest::waitUntil([&] { return proxy->count() >= n; });
    }

    vbase::qz_comptr<VxCefHandlerObject> handler;
    QSharedPointer<RecordingProxy> proxy;
};

// One page load in the engine's order reaches the proxy in that order, on
// the Qt thread, with the engine's values.
TEST_P(LoadCallbacks, PageLoadArrivesInOrderOnQtThread)
{
    // The query and fragment are there to tell two paths apart: the proxy must get the URL whole,
    // while the log must get it cut off before the question mark.
    auto mainFrame = makeFrame(7, QStringLiteral("https://example.test/page?token=secret#x"), true);
    auto browser = makeBrowser(mainFrame.get());
    // Taken before the handler has seen the browser, so that later differences show just what the
    // handler and the queued call added.
    const int browserRefs = browser->refs();

    onUiThread([&] {
        handler->OnLoadingStateChange(browser.get(), true, false, false);
        handler->OnLoadStart(browser.get(), mainFrame.get(), 0);
        handler->OnTitleChange(browser.get(), QStringLiteral("Example"));
        handler->OnLoadEnd(browser.get(), mainFrame.get(), 200);
        handler->OnLoadingStateChange(browser.get(), false, true, false);
    });
    ASSERT_TRUE(waitDeliveries(5));

    const auto seen = proxy->deliveries();
    // Fatal on mismatch, because the lines below index into the list.
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(proxy->slotsSeen(),
              (QStringList{"OnLoadingStateChange", "OnLoadStart", "OnTitleChange", "OnLoadFinished",
                           "OnLoadingStateChange"}));
    EXPECT_EQ(seen[0].args, QStringLiteral("1,0,0"));
    EXPECT_EQ(seen[1].args, QStringLiteral("https://example.test/page?token=secret#x"));
    EXPECT_EQ(seen[2].args, QStringLiteral("Example"));
    EXPECT_EQ(seen[3].args, QStringLiteral("1,7,https://example.test/page?token=secret#x,200"));
    EXPECT_EQ(seen[4].args, QStringLiteral("0,1,0"));
    for (const Delivery &d : seen)
        EXPECT_EQ(d.thread, QCoreApplication::instance()->thread()) << d.slot.toStdString();

    // The frame wrapper answered during the call.
    EXPECT_TRUE(proxy->frameIsMain);
    // The handler keeps the browser; the reference that travelled with the
    // load-finished call was given back by the slot.
    EXPECT_EQ(handler->browser().get(), browser.get());
    // Exactly one more than at the start: the handler's stored reference. A count of two more
    // would mean that the load-finished slot kept the one it was handed.
    EXPECT_EQ(browser->refs(), browserRefs + 1);
    EXPECT_FALSE(handler->initialLoad());

    // Logged URLs carry no query or fragment.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnLoadStart frameID: 7, url: https://example.test/page")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("token=secret")));
}

// A script run through the load-start frame reaches the engine frame while
// the notification is still open.
TEST_P(LoadCallbacks, LoadStartFrameRunsScriptDuringTheCall)
{
    // Not a main frame although the browser is given it as one; the isMain flag that the proxy
    // sees comes from the frame.
    auto frame = makeFrame(3, QStringLiteral("https://example.test/"), false);
    auto browser = makeBrowser(frame.get());
    proxy->scriptForFrame = QStringLiteral("document.title = 'x';");
    onUiThread([&] { handler->OnLoadStart(browser.get(), frame.get(), 0); });
    ASSERT_TRUE(waitDeliveries(1));
    EXPECT_FALSE(proxy->frameIsMain);
    // Needs no further wait: the slot runs the script before it records its delivery, and that
    // delivery has been waited for.
    const auto runs = frame->scripts();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].code, proxy->scriptForFrame);
    EXPECT_EQ(runs[0].scriptUrl, QStringLiteral("https://example.test/"));
    // Only the frame wrapper's own reference was added and it is gone.
    EXPECT_EQ(frame->refs(), 2);  // the test's and the browser's
}

TEST_P(LoadCallbacks, LoadStartWithoutFrameNeitherLogsNorNotifies)
{
    auto browser = makeBrowser();
    onUiThread([&] { handler->OnLoadStart(browser.get(), nullptr, 0); });
    // A call that must not happen cannot be waited for. Processing the pending events first gives
    // a wrongly queued notification the chance to show up before the count is checked.
    vtest::pumpEvents();
    EXPECT_EQ(proxy->count(), 0);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("OnLoadStart")));
}

// The engine's error page of a main frame is never reported as loaded; a
// sub-frame at that URL is.
TEST_P(LoadCallbacks, EngineErrorPageIsNotReportedForMainFrame)
{
    // Upper case here and lower case for the sub-frame: the main frame's page is filtered although
    // its scheme is in capitals, so the match ignores case, and the sub-frame shows that the URL
    // alone does not decide.
    auto mainFrame = makeFrame(1, QStringLiteral("CHROME-ERROR://chromewebdata/"), true);
    auto subFrame = makeFrame(2, QStringLiteral("chrome-error://chromewebdata/"), false);
    auto browser = makeBrowser(mainFrame.get());
    onUiThread([&] {
        handler->OnLoadEnd(browser.get(), mainFrame.get(), 0);
        handler->OnLoadEnd(browser.get(), subFrame.get(), 0);
    });
    ASSERT_TRUE(waitDeliveries(1));
    vtest::pumpEvents();
    const auto seen = proxy->deliveries();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].args, QStringLiteral("0,2,chrome-error://chromewebdata/,0"));
    // Suppressing the notification does not skip the bookkeeping: the browser is stored and the
    // initial load counts as over.
    EXPECT_EQ(handler->browser().get(), browser.get());
    EXPECT_FALSE(handler->initialLoad());
}

TEST_P(LoadCallbacks, LoadEndWithoutFrameOnlyStoresTheBrowser)
{
    auto browser = makeBrowser();
    onUiThread([&] { handler->OnLoadEnd(browser.get(), nullptr, 200); });
    vtest::pumpEvents();
    EXPECT_EQ(proxy->count(), 0);
    EXPECT_EQ(handler->browser().get(), browser.get());
    // Unlike the error page above, a load end without a frame does not finish the initial load.
    EXPECT_TRUE(handler->initialLoad());
}

// After the web view has gone the proxy still gets load start and load
// end (and drops them), the rest is not sent; after the proxy reference is
// dropped nothing is sent. Browser references stay balanced either way.
TEST_P(LoadCallbacks, CallbacksAfterTheWebViewHasGoneAreDropped)
{
    auto mainFrame = makeFrame(5, QStringLiteral("https://example.test/"), true);
    auto browser = makeBrowser(mainFrame.get());
    const int browserRefs = browser->refs();

    // Clears only the proxy's private pointer. The handler still holds the proxy, so load start
    // and load end are sent and four of the six calls below are not.
    setPrivateAlive(proxy, false);
    handler->setNavigationVetoed(true);
    onUiThread([&] {
        handler->OnLoadingStateChange(browser.get(), true, false, false);
        handler->OnLoadStart(browser.get(), mainFrame.get(), 0);
        handler->OnLoadError(browser.get(), mainFrame.get(), -105, QStringLiteral("x"),
                             QStringLiteral("https://example.test/"));
        handler->OnTitleChange(browser.get(), QStringLiteral("t"));
        handler->OnRenderViewReady(browser.get());
        handler->OnLoadEnd(browser.get(), mainFrame.get(), 200);
    });
    // Two are expected; the event round after the wait would bring in any of the other four that
    // had been queued by mistake.
    ASSERT_TRUE(waitDeliveries(2));
    vtest::pumpEvents();
    EXPECT_EQ(proxy->slotsSeen(), (QStringList{"OnLoadStart", "OnLoadFinished"}));

    // The reference is dropped: nothing reaches the old proxy any more.
    detachProxy(handler.get());
    // The cursor change is included because it is sent even when the web view is gone. Its absence
    // here can only come from the missing proxy.
    onUiThread([&] {
        handler->OnLoadStart(browser.get(), mainFrame.get(), 0);
        handler->OnLoadEnd(browser.get(), mainFrame.get(), 200);
        handler->OnCursorChange(browser.get(), nullptr, 2, nullptr);
    });
    vtest::pumpEvents();
    EXPECT_EQ(proxy->count(), 2);
    EXPECT_EQ(browser->refs(), browserRefs + 1);  // the handler's own
    // Gives back the reference the handler took when it stored the browser, which brings the count
    // to its starting value.
    handler->ReleaseBrowser();
    EXPECT_EQ(browser->refs(), browserRefs);
}

// ---- load-error filters

struct ErrorCase {
    const char *name;
    int code;
    const char *url;
    // The veto state before the error arrives; vetoedAfter is the state expected once it has been
    // handled.
    bool vetoed;
    QVector<int> certErrors;  // recorded for the URL, oldest first
    const char *certUrl;      // where they are recorded (default: the URL)
    const char *reliableScheme;
    // When this is false, reportedCode and reportedName are placeholders and are not compared.
    bool reported;
    // Differs from code when a recorded certificate error takes the place of an abort, as with -3
    // reported as -201.
    int reportedCode;
    const char *reportedName;
    bool vetoedAfter;
    // Counted under certUrl, so a row whose errors belong to another URL expects them to be still
    // there.
    int certErrorsLeft;
};

// An abort (-3) is reported only under a veto, and takes the newest certificate error recorded for
// exactly that URL: with -202 then -201 recorded, -201 is reported and one entry stays. Other
// codes leave the recorded errors alone. An unknown scheme (-302) is swallowed, with the veto
// kept, only if the URL starts with a reliable scheme in the same case followed by a colon, so
// "vxapp:open" matches "vxapp" but "VXAPP:open" and "vxappx:open" do not. The remaining rows end
// with the veto cleared.
const ErrorCase kErrorCases[] = {
    {"AbortedWhileVetoed", -3, "https://a.test/", true, {}, nullptr, nullptr, true, -3, "ERR_ABORTED", false, 0},
    {"AbortedNotVetoed", -3, "https://a.test/", false, {}, nullptr, nullptr, false, 0, "", false, 0},
    {"AbortedTakesNewestCertError", -3, "https://a.test/", true, {-202, -201}, nullptr, nullptr, true, -201,
     "ERR_CERT_DATE_INVALID", false, 1},
    // Not reported without the veto, and the entry is used up all the same.
    {"AbortedNotVetoedUsesUpCertError", -3, "https://a.test/", false, {-202}, nullptr, nullptr, false, 0, "", false,
     0},
    {"CertErrorOfOtherUrlCase", -3, "https://a.test/", true, {-202}, "https://A.test/", nullptr, true, -3,
     "ERR_ABORTED", false, 1},
    {"UnknownSchemeReliable", -302, "vxapp:open", true, {}, nullptr, "vxapp", false, 0, "", true, 0},
    {"UnknownSchemeOtherCase", -302, "VXAPP:open", true, {}, nullptr, "vxapp", true, -302,
     "ERR_UNKNOWN_URL_SCHEME", false, 0},
    {"UnknownSchemeNeedsColon", -302, "vxappx:open", false, {}, nullptr, "vxapp", true, -302,
     "ERR_UNKNOWN_URL_SCHEME", false, 0},
    {"OtherErrorClearsVeto", -105, "https://a.test/", true, {-202}, nullptr, nullptr, true, -105,
     "ERR_NAME_NOT_RESOLVED", false, 1},
    {"UnnamedCode", -999, "https://a.test/", false, {}, nullptr, nullptr, true, -999, "UnknownError", false, 0},
    {"SchemeErrorOnUnreliableScheme", -302, "weird:thing", false, {}, nullptr, nullptr, true, -302,
     "ERR_UNKNOWN_URL_SCHEME", false, 0},
};

// Runs one row of the table per test, with a new handler each time, so recorded certificate
// errors, reliable schemes and the veto do not leak from row to row.
class LoadErrorFilters : public vtest::EngineLayoutTableTest<ErrorCase> {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTableTest<ErrorCase>::SetUp();
        hostsim::resetWrongThreadCalls();
        handler.attach(vtest::newHandler());
        proxy = makeRecordingProxy();
        attachProxy(handler.get(), proxy);
    }
    void TearDown() override
    {
        EXPECT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
        handler = nullptr;
        proxy.reset();
        vtest::pumpEvents();
        vtest::EngineLayoutTableTest<ErrorCase>::TearDown();
    }
    vbase::qz_comptr<VxCefHandlerObject> handler;
    QSharedPointer<RecordingProxy> proxy;
};

TEST_P(LoadErrorFilters, Table)
{
    const ErrorCase &c = tableCase();
    const QString url = QString::fromLatin1(c.url);
    const QString certUrl = c.certUrl ? QString::fromLatin1(c.certUrl) : url;
    // Recorded in table order, which makes the last number of the list the newest.
    for (int e : c.certErrors)
        handler->recordCertificateError(certUrl, e);
    if (c.reliableScheme)
        addReliableScheme(handler.get(), QString::fromLatin1(c.reliableScheme));
    // The handler's state is complete before the error is posted, so the task on thread 0 sees all
    // of it.
    handler->setNavigationVetoed(c.vetoed);

    auto frame = makeFrame(9, url, true);
    auto browser = makeBrowser(frame.get());
    std::atomic<bool> done{false};
    ASSERT_TRUE(postToEngine(0, [&] {
        // The engine's own text is deliberately unlike any expected name: the proxy must receive a
        // name derived from the code, not this string.
        handler->OnLoadError(browser.get(), frame.get(), c.code, QStringLiteral("engine text"), url);
        done = true;
    }));
    ASSERT_TRUE(vtest::waitUntil([&] { return done.load(); }));
    // Gives a notification that should have been filtered out the chance to arrive before the
    // count is compared with zero.
    vtest::pumpEvents();

    if (c.reported) {
        ASSERT_TRUE(vtest::waitUntil([&] { return proxy->count() == 1; }));
        EXPECT_EQ(proxy->deliveries()[0].args,
                  QStringLiteral("1,9,%1,%2,%3").arg(url, QLatin1String(c.reportedName)).arg(c.reportedCode));
    } else {
        EXPECT_EQ(proxy->count(), 0);
    }
    EXPECT_EQ(handler->navigationVetoed(), c.vetoedAfter);
    EXPECT_EQ(handler->certificateErrorCount(certUrl), c.certErrorsLeft);
}

VTEST_ENGINE_LAYOUTS_TABLE(LoadErrorFilters, kErrorCases);

// Two certificate errors of one URL are used up by two aborted loads, the
// newest first.
TEST_P(LoadCallbacks, CertificateErrorsAreUsedNewestFirst)
{
    const QString url = QStringLiteral("https://cert.test/");
    // Two entries and three aborts: the first abort is reported as -201, the second as -202, and
    // the third finds nothing left and keeps its own -3.
    handler->recordCertificateError(url, -202);
    handler->recordCertificateError(url, -201);
    auto frame = makeFrame(4, url, true);
    auto browser = makeBrowser(frame.get());
    onUiThread([&] {
        handler->setNavigationVetoed(true);
        handler->OnLoadError(browser.get(), frame.get(), -3, QString(), url);
        // The veto has to be set again before each abort, because handling the previous one
        // cleared it and an abort without a veto is not reported.
        handler->setNavigationVetoed(true);
        handler->OnLoadError(browser.get(), frame.get(), -3, QString(), url);
        handler->setNavigationVetoed(true);
        handler->OnLoadError(browser.get(), frame.get(), -3, QString(), url);
    });
    ASSERT_TRUE(waitDeliveries(3));
    const auto seen = proxy->deliveries();
    EXPECT_EQ(seen[0].args, QStringLiteral("1,4,%1,ERR_CERT_DATE_INVALID,-201").arg(url));
    EXPECT_EQ(seen[1].args, QStringLiteral("1,4,%1,ERR_CERT_AUTHORITY_INVALID,-202").arg(url));
    EXPECT_EQ(seen[2].args, QStringLiteral("1,4,%1,ERR_ABORTED,-3").arg(url));
}

// ---- display and identity

TEST_P(LoadCallbacks, DisplayCallbacksReachTheProxy)
{
    auto browser = makeBrowser();
    // Starts as true so that the final check shows the console callback really wrote false.
    bool handled = true;
    onUiThread([&] {
        // The repeated icon is intentional: the list must reach the proxy in its order and with
        // its duplicate.
        handler->OnFaviconURLChange(browser.get(), {QStringLiteral("a.ico"), QStringLiteral("b.png"),
                                                    QStringLiteral("a.ico")});
        handler->OnFaviconURLChange(browser.get(), {});
        handler->OnFullscreenModeChange(browser.get(), true);
        handler->OnRenderViewReady(browser.get());
        handler->OnRenderProcessTerminated(browser.get(), 3);
        handler->OnCursorChange(browser.get(), nullptr, 5, nullptr);
        // The second argument, 2, does not travel further; the slot gets only the message, the
        // source and the line.
        handler->OnConsoleMessage(browser.get(), 2, QStringLiteral("hello"), QStringLiteral("app.js"), 12,
                                  &handled);
        handler->OnFindResult(browser.get(), 1, 4, JSApiRect{10, 20, 30, 40}, 2, true);
    });
    ASSERT_TRUE(waitDeliveries(8));
    const auto seen = proxy->deliveries();
    // Joining name and arguments lets one comparison check the calls, their values and their
    // order.
    QStringList got;
    for (const Delivery &d : seen) {
        got << d.slot + QLatin1Char('(') + d.args + QLatin1Char(')');
        EXPECT_EQ(d.thread, QCoreApplication::instance()->thread());
    }
    EXPECT_EQ(got, (QStringList{"OnFaviconURLChange(3:a.ico|b.png|a.ico)", "OnFaviconURLChange(0:)",
                                "OnFullscreenModeChange(1)", "OnRenderViewReady()",
                                "OnRenderAbnormalTerminate(3)", "OnCursorChange(5)",
                                "OnConsoleMessage(hello,app.js,12)", "OnFindResult(1,4,10 20 30 40,2,1)"}));
    EXPECT_FALSE(handled);
}

TEST_P(LoadCallbacks, DisplayCallbacksWithoutWebViewAreDroppedButCursorIsSent)
{
    setPrivateAlive(proxy, false);
    auto browser = makeBrowser();
    bool handled = true;
    onUiThread([&] {
        handler->OnTitleChange(browser.get(), QStringLiteral("Gone"));
        handler->OnFullscreenModeChange(browser.get(), true);
        handler->OnConsoleMessage(browser.get(), 0, QStringLiteral("m"), QStringLiteral("s"), 1, &handled);
        // The only one of the four that does not depend on the web view; the wait below also
        // relies on it to know that the earlier calls have been handled.
        handler->OnCursorChange(browser.get(), nullptr, 1, nullptr);
    });
    ASSERT_TRUE(waitDeliveries(1));
    vtest::pumpEvents();
    EXPECT_EQ(proxy->slotsSeen(), (QStringList{"OnCursorChange"}));
    EXPECT_FALSE(handled);
    // The title is logged although its notification is dropped, so the logging does not depend on
    // an attached web view.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnTitleChange: Gone")));
}

TEST_P(LoadCallbacks, IdentityQuestionsAreAnsweredOnTheCallersThread)
{
    // Starting values that no answer uses, so an output left unwritten would be noticed.
    QString traceId = QStringLiteral("untouched");
    QString appId = QStringLiteral("untouched");
    int32_t integrity = -1;
    bool notMode1 = true;
    QString className = QStringLiteral("untouched");
    bool offscreen = true, createWindow = true;
    QThread *caller = nullptr;
    onUiThread([&] {
        // Remembered inside the task, for comparison with the thread on which the proxy's getters
        // ran.
        caller = QThread::currentThread();
        handler->OnGetTraceId(&traceId);
        handler->OnGetAppId(&appId);
        handler->OnGetApiIntegrity(&integrity);
        handler->OnGetBrowserWindowInfo(&className, &offscreen, &notMode1, &createWindow);
    });
    EXPECT_EQ(traceId, QStringLiteral("trace-1"));
    EXPECT_EQ(appId, QStringLiteral("app-1"));
    EXPECT_EQ(integrity, 0);
    EXPECT_FALSE(notMode1);
    // Answered from what the proxy publishes: no wait for the Qt thread.
    for (const Delivery &d : proxy->deliveries())
        EXPECT_EQ(d.thread, caller) << d.slot.toStdString();
    EXPECT_EQ(proxy->slotsSeen(), (QStringList{"getTraceId", "getAppId"}));

    // They may be asked on any engine thread: no thread assertion fails.
    std::atomic<bool> asked{false};
    // Any thread check for thread 0 inside these callbacks would raise the counter that is read
    // below.
    ASSERT_TRUE(postToEngine(5, [&] {
        handler->OnGetTraceId(&traceId);
        handler->OnGetAppId(&appId);
        handler->OnGetApiIntegrity(&integrity);
        handler->OnGetBrowserWindowInfo(&className, &offscreen, &notMode1, &createWindow);
        asked = true;
    }));
    ASSERT_TRUE(vtest::waitUntil([&] { return asked.load(); }));
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    EXPECT_EQ(traceId, QStringLiteral("trace-1"));

    // Without a proxy the strings stay as they were.
    detachProxy(handler.get());
    traceId = appId = QStringLiteral("kept");
    onUiThread([&] {
        handler->OnGetTraceId(&traceId);
        handler->OnGetAppId(&appId);
        handler->OnGetApiIntegrity(&integrity);
    });
    EXPECT_EQ(traceId, QStringLiteral("kept"));
    EXPECT_EQ(appId, QStringLiteral("kept"));
    EXPECT_EQ(integrity, 0);
}

TEST_P(LoadCallbacks, WindowInfoReportsModeWithoutProxy)
{
    // The flag is true for modes 2 and 3 and false for 1. The other three outputs start with
    // recognisable values and must keep them, so a caller has to initialise them itself.
    for (int mode : {1, 2, 3}) {
        vbase::qz_comptr<VxCefHandlerObject> h;
        h.attach(VxCefHandlerObject::CreateInstance());
        h->Init(mode, false, nullptr, 0);
        bool notMode1 = false;
        QString className = QStringLiteral("untouched");
        bool offscreen = true, createWindow = true;
        onUiThread([&] { h->OnGetBrowserWindowInfo(&className, &offscreen, &notMode1, &createWindow); });
        EXPECT_EQ(notMode1, mode != 1) << mode;
        EXPECT_EQ(className, QStringLiteral("untouched"));
        EXPECT_TRUE(offscreen);
        EXPECT_TRUE(createWindow);
    }
}

TEST_P(LoadCallbacks, OpenUrlFromTabAsksTheWidget)
{
    auto browser = makeBrowser();
    // The starting value -1 differs from both possible answers. S_OK means the URL was not taken
    // and S_FALSE that it was; both count as success for the SUCCEEDED macro, so a caller must
    // compare the exact value.
    HRESULT notTaken = -1, taken = -1;
    bool handled = true;
    onUiThread([&] {
        notTaken = handler->OnOpenURLFromTab(browser.get(), nullptr, QStringLiteral("https://t.test/"), 3,
                                             true, &handled);
    });
    EXPECT_EQ(notTaken, S_OK);
    EXPECT_TRUE(handled);  // not written on this path
    // Can be set from here because onUiThread returned only after the engine was idle, so no slot
    // is reading it.
    proxy->takeUrlFromTab = true;
    onUiThread([&] {
        taken = handler->OnOpenURLFromTab(browser.get(), nullptr, QStringLiteral("https://t.test/"), 3,
                                          false, &handled);
    });
    EXPECT_EQ(taken, S_FALSE);
    // Read without waiting for deliveries: the slot must have answered before the callback could
    // return its result.
    const auto seen = proxy->deliveries();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].args, QStringLiteral("https://t.test/,3,1"));
    EXPECT_EQ(seen[0].thread, QCoreApplication::instance()->thread());

    detachProxy(handler.get());
    HRESULT none = -1;
    onUiThread([&] {
        none = handler->OnOpenURLFromTab(browser.get(), nullptr, QStringLiteral("https://t.test/"), 3,
                                         false, &handled);
    });
    EXPECT_EQ(none, S_OK);
    EXPECT_FALSE(handled);
}

TEST_P(LoadCallbacks, MainResourceVerificationFailureReachesProxyWithoutWebView)
{
    setPrivateAlive(proxy, false);
    onUiThread([&] { handler->OnMainResourceVerificationFailed(QStringLiteral("https://v.test/")); });
    // Also read without a wait, so the notification has to be complete by the time the engine
    // thread is idle and cannot merely be queued for later.
    EXPECT_EQ(proxy->slotsSeen(), (QStringList{"OnMainResourceVerificationFailed"}));
}

// ---- developer console script: read once per process, run on every main
// frame's load end before the load-finished notification, never on
// sub-frames, and never written to the log.

class DevMode : public vtest::EngineLayoutTest {};

TEST_P(DevMode, ScriptRunsOnMainFramesBeforeTheNotification)
{
    // Has to come before the first load end, because the handler reads the setting once and keeps
    // the answer.
    hostsim::setConfigValue(QStringLiteral("plugins/cef/enableDevMode"), true);
    hostsim::resetWrongThreadCalls();
    vbase::qz_comptr<VxCefHandlerObject> handler;
    handler.attach(VxCefHandlerObject::CreateInstance());
    handler->Init(1, false, nullptr, 0);
    auto proxy = makeRecordingProxy();
    attachProxy(handler.get(), proxy);

    auto mainFrame = makeFrame(1, QStringLiteral("https://dev.test/a?q=1"), true);
    auto subFrame = makeFrame(2, QStringLiteral("https://dev.test/frame"), false);
    auto browser = makeBrowser(mainFrame.get());
    // The value -1 means "not measured yet", which no script count can be.
    std::atomic<int> scriptsWhenQueued{-1};
    std::atomic<bool> done{false};
    ASSERT_TRUE(postToEngine(0, [&] {
        handler->OnLoadEnd(browser.get(), mainFrame.get(), 200);
        // Taken on thread 0 directly after the callback returns, which shows that the script is
        // run within the callback and not queued.
        scriptsWhenQueued = mainFrame->scripts().size();
        handler->OnLoadEnd(browser.get(), subFrame.get(), 200);
        // Switching the setting later changes nothing.
        hostsim::setConfigValue(QStringLiteral("plugins/cef/enableDevMode"), false);
        handler->OnLoadEnd(browser.get(), mainFrame.get(), 200);
        done = true;
    }));
    // All three load ends are reported, the sub-frame's included; only the script is limited to
    // main frames.
    ASSERT_TRUE(vtest::waitUntil([&] { return done.load() && proxy->count() == 3; }));
    EXPECT_EQ(scriptsWhenQueued.load(), 1);
    const auto runs = mainFrame->scripts();
    // Two main-frame load ends give two runs, and the second came after the setting was switched
    // off.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].scriptUrl, QStringLiteral("https://dev.test/a?q=1"));
    EXPECT_EQ(runs[0].engineThread, 0);
    EXPECT_TRUE(subFrame->scripts().isEmpty());
    const QString script = mainFrame->lastScript();
    // The quote directly before the slash shows that no domain was put in front of the path.
    EXPECT_TRUE(script.contains(QStringLiteral("'/dev-tools/vconsole-cookies.min.js'")));
    EXPECT_TRUE(script.contains(QStringLiteral("crossorigin', 'anonymous'")));
    // The script text contains createElement, so finding that word in the log would mean the
    // script had been written there.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("createElement")));

    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    // This fixture has no TearDown of its own, so the test releases the handler before the proxy
    // and then pumps events for the deferred deletion.
    handler = nullptr;
    proxy.reset();
    vtest::pumpEvents();
}

// A handler with a recording proxy and a browser on one main frame.
struct DevModeRig {
    vbase::qz_comptr<VxCefHandlerObject> handler;
    QSharedPointer<RecordingProxy> proxy = makeRecordingProxy();
    vbase::qz_comptr<vtest::RecordingFrame> mainFrame = makeFrame(1, QStringLiteral("https://dev.test/"), true);
    // Must stay declared after mainFrame: members are initialised in declaration order, and this
    // one uses the frame.
    vbase::qz_comptr<vtest::RecordingBrowser> browser = makeBrowser(mainFrame.get());

    DevModeRig()
    {
        handler.attach(VxCefHandlerObject::CreateInstance());
        handler->Init(1, false, nullptr, 0);
        attachProxy(handler.get(), proxy);
    }
    // The handler's reference to the proxy has to go before the reset, and the event round then
    // carries out the deferred deletion.
    ~DevModeRig()
    {
        handler = nullptr;
        proxy.reset();
        vtest::pumpEvents();
    }
    // Main-frame load ends on thread 0, with fn run between them.
    bool loadEnds(int count, const std::function<void()> &between = {})
    {
        // Everything but the rig is captured by value, so temporaries such as a lambda passed for
        // between remain usable. That function runs count - 1 times: once for a count of 2, not at
        // all for 1.
        const bool posted = postToEngine(0, [this, count, between] {
            for (int i = 0; i < count; ++i) {
                if (i > 0 && between)
                    between();
                handler->OnLoadEnd(browser.get(), mainFrame.get(), 200);
            }
        });
        // The proxy's count starts when the rig is created and must match exactly, so call this
        // once per rig. After loadEnds(2), a loadEnds(1) would wait for a count of 1 while 3 are
        // recorded.
        return posted && vtest::waitUntil([&] { return proxy->count() == count; }) && hostsim::waitEngineIdle();
    }
};

// The script's source is the domain manager's URL for "globalvolccdn", asked
// once per process and kept inside its single-quoted script literal.
TEST_P(DevMode, SourceComesFromTheDomainManagerAsAScriptLiteral)
{
    hostsim::setConfigValue(QStringLiteral("plugins/cef/enableDevMode"), true);
    // The quote and the backslash would both break a single-quoted literal. Each must come out
    // with a backslash in front: a'b\c becomes a\'b\\c.
    hostsim::setDomainUrl(QStringLiteral("globalvolccdn"), QStringLiteral("https://cdn.test/a'b\\c"));
    DevModeRig rig;
    // Later answers of the manager change nothing.
    ASSERT_TRUE(rig.loadEnds(2, [] {
        hostsim::setDomainUrl(QStringLiteral("globalvolccdn"), QStringLiteral("https://other.test"));
    }));
    const QString expected = QStringLiteral(
        "const script = document.createElement('script');"
        "script.setAttribute('src', 'https://cdn.test/a\\'b\\\\c/dev-tools/vconsole-cookies.min.js');"
        "script.setAttribute('crossorigin', 'anonymous');"
        "document.body.appendChild(script);");
    const auto runs = rig.mainFrame->scripts();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].code, expected);
    // The same text as the first run although the manager would now answer with another URL: the
    // source is kept, not asked for again.
    EXPECT_EQ(runs[1].code, expected);
    EXPECT_EQ(hostsim::domainUrlRequests(QStringLiteral("globalvolccdn")), 1);
}

TEST_P(DevMode, WithoutADomainManagerTheSourceIsTheBarePath)
{
    hostsim::setConfigValue(QStringLiteral("plugins/cef/enableDevMode"), true);
    // A domain URL is set even though the manager is switched off next. If it turned up in the
    // script, the handler would have got it in some way other than through the manager.
    hostsim::setDomainUrl(QStringLiteral("globalvolccdn"), QStringLiteral("https://cdn.test"));
    hostsim::setDomainMgrPresent(false);
    {
        DevModeRig rig;
        ASSERT_TRUE(rig.loadEnds(1));
        EXPECT_TRUE(rig.mainFrame->lastScript().contains(QStringLiteral("'/dev-tools/vconsole-cookies.min.js'")));
    }
    EXPECT_EQ(hostsim::domainUrlRequests(QStringLiteral("globalvolccdn")), 0);
    // The switch lies outside the rig and is not reset by it, so the test puts it back for those
    // that follow.
    hostsim::setDomainMgrPresent(true);
}

TEST_P(DevMode, OffWhenTheValueIsMissing)
{
    vbase::qz_comptr<VxCefHandlerObject> handler;
    handler.attach(VxCefHandlerObject::CreateInstance());
    handler->Init(1, false, nullptr, 0);
    auto proxy = makeRecordingProxy();
    attachProxy(handler.get(), proxy);
    auto mainFrame = makeFrame(1, QStringLiteral("https://dev.test/"), true);
    auto browser = makeBrowser(mainFrame.get());
    // No setting was made beforehand: a missing value must count as off, which leaves the load end
    // reported but no script run.
    ASSERT_TRUE(postToEngine(0, [&] { handler->OnLoadEnd(browser.get(), mainFrame.get(), 200); }));
    ASSERT_TRUE(vtest::waitUntil([&] { return proxy->count() == 1; }));
    EXPECT_TRUE(mainFrame->scripts().isEmpty());
    handler = nullptr;
    proxy.reset();
    vtest::pumpEvents();
}

} // namespace

// A TEST_P suite runs only once it is instantiated. LoadErrorFilters has its own instantiation
// next to its table, because it also needs the rows.
VTEST_ENGINE_LAYOUTS(LoadCallbacks);
VTEST_ENGINE_LAYOUTS(DevMode);

#include "load_callbacks_test.moc"

