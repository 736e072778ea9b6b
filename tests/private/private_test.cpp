// The web-view private: deferral and replay, notify, teardown order,
// window id and defaults.

#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QNetworkProxy>

#include <memory>

namespace {

using vtest::CallLog;
using vtest::newBrowser;


// Counts the log lines that report op as not available yet. Zero after a replay means the call did
// not end in an unbuilt handler part.
int pendingLines(const QString &op)
{
    return hostsim::findLog(QStringLiteral("%1 is not available yet").arg(op)).size();
}

// While deferral is on, each setter adds one entry to the private's list and its body does not
// run, so eight calls give a count of 8 and no log line from a handler.
TEST(PrivateDeferral, TheEightSettersAreStoredWhileDeferralIsOn)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    hostsim::clearLog();
    d->setInvokeDelayed(true);
    d->setZoomLevel(1.0);
    d->interceptLinkClickedOnMainFrame(true);
    d->interceptRequest(true);
    d->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 8080));
    d->setIgnoreCertificateErrors(true);
    d->setCookie(QStringLiteral("https://a.example/"), QNetworkCookie("n", "v"), {});
    d->setDragDropEnabled(true);
    d->addReliableProtocol(QStringLiteral("app"));
    EXPECT_EQ(d->delayedCallCount(), 8);
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("is not available yet")).isEmpty()) << "nothing ran";

    // The getter is not deferred: it answers from the stored value, which the waiting 1.0 has not
    // touched.
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 0.0) << "a deferred level is not stored yet";

    // With deferral off each goes on to its body at once.
    d->setInvokeDelayed(false);
    // Turning deferral off does not replay anything. The eight old entries stay in the list, this
    // call goes past them, and the count is still 8 while the level is already 2.0.
    d->setZoomLevel(2.0);
    EXPECT_EQ(d->delayedCallCount(), 8);
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 2.0);
}

TEST(PrivateDeferral, NotifyReplaysInOrderAndEmptiesTheList)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    d->setInvokeDelayed(true);
    d->setZoomLevel(1.0);
    // Each replayed call leaves its own line: a refused proxy host, a
    // cookie without a domain.
    d->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("bad;host"), 8080));
    d->setCookie(QStringLiteral("https://a.example/"), QNetworkCookie("n", "v"), {});
    // Deferral has to be off before notify(0), or each replayed call would go back into the list
    // instead of running.
    d->setInvokeDelayed(false);
    // From here on the log holds only what the replay writes.
    hostsim::clearLog();
    d->notify(0);
    EXPECT_EQ(d->delayedCallCount(), 0);
    QStringList order;
    // Keeps the first word of each line that belongs to one of the three calls, so a line such as
    // "ApplyNetworkProxy refused host" counts as "ApplyNetworkProxy" and the order can be compared
    // without the details.
    for (const hostsim::LogLine &l : hostsim::logLines())
        if (l.message == QLatin1String("setZoomLevel") || l.message.startsWith(QLatin1String("ApplyNetworkProxy"))
            || l.message.startsWith(QLatin1String("SetCookie")))
            order << l.message.section(QLatin1Char(' '), 0, 0);
    // Only the first three words are compared, so further lines of these kinds after the replay do
    // not matter here.
    EXPECT_EQ(order.mid(0, 3), (QStringList{QStringLiteral("setZoomLevel"), QStringLiteral("ApplyNetworkProxy"),
                                            QStringLiteral("SetCookie")}));
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 1.0);
    // The creation stages were recorded by notify.
    EXPECT_TRUE(d->loadUrlTrace()->byNotify);
    EXPECT_NE(d->loadUrlTrace()->createBrowserTime, 0);
}

// Replaying with deferral on must neither run the calls nor loop over the entries they add. The
// list keeps its size through each notify(0) until deferral is turned off.
TEST(PrivateDeferral, ACallThatDefersAgainDuringReplayWaitsForTheNextNotify)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    d->setInvokeDelayed(true);
    d->setZoomLevel(1.0);
    // A refused proxy host leaves one line when the call reaches the handler.
    d->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("bad;host"), 8080));
    hostsim::clearLog();
    // Deferral still on: every replayed call stores itself again, once.
    d->notify(0);
    // Two, not four: the old entries left the list and each replayed call put one new entry in.
    EXPECT_EQ(d->delayedCallCount(), 2);
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("is not available yet")).isEmpty());
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("ApplyNetworkProxy refused host")).isEmpty());
    d->notify(0);
    EXPECT_EQ(d->delayedCallCount(), 2);
    // After two rounds the level is still the initial one, because setZoomLevel has been stored
    // three times and has not reached its body.
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 0.0);
    d->setInvokeDelayed(false);
    d->notify(0);
    EXPECT_EQ(d->delayedCallCount(), 0);
    EXPECT_DOUBLE_EQ(d->getZoomLevel(), 1.0);
    // interceptRequest is built: it reached the handler, not the pending log.
    EXPECT_EQ(pendingLines(QStringLiteral("interceptRequest")), 0);
    // setProxy is built: it reached the handler once.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("ApplyNetworkProxy refused host")).size(), 1);
}

TEST(PrivateNotify, OtherValuesDoNothingAndOneNotifiesTheHost)
{
    CallLog log;
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    d->setInvokeDelayed(true);
    d->setZoomLevel(1.0);
    d->notify(2);
    EXPECT_EQ(d->delayedCallCount(), 1);
    // The time is still zero, so a value other than 0 or 1 neither replays the list nor records a
    // creation stage.
    EXPECT_EQ(d->loadUrlTrace()->createBrowserTime, 0);

    // The test holds one reference to the fake browser and the private takes its own in
    // setBrowserForTest. Setting nullptr gives that one back, which the count of 1 below proves
    // before the test releases the last.
    auto *b = newBrowser(&log);
    d->setBrowserForTest(b);
    d->notify(1);
    EXPECT_EQ(log.count(QStringLiteral("host.NotifyMoveOrResizeStarted")), 1);
    d->setBrowserForTest(nullptr);
    EXPECT_EQ(b->refs(), 1);
    b->Release();
}

// notify(0) with a browser hands it the pending schemes in the order they
// were added and empties the list, also when the browser cannot take them.
TEST(PrivateNotify, PendingSchemesGoToTheBrowserAndTheListEmpties)
{
    // The two rounds differ only in whether the browser offers the extension that takes schemes.
    for (bool withExtension : {true, false}) {
        SCOPED_TRACE(withExtension);
        CallLog log;
        auto view = vtest::makeWebView();
        VxCefWebViewPrivate *d = view->webViewPrivate();
        // One scheme without a domain and one with: the fake records the first as "app" and the
        // second as "res/x.test", so the expected log shows both the order and the domain.
        VxWebViewScheme app;
        app.scheme = QStringLiteral("app");
        VxWebViewScheme res;
        res.scheme = QStringLiteral("res");
        res.domain = QStringLiteral("x.test");
        d->addCustomScheme(app);
        d->addCustomScheme(res);
        // No browser is attached yet, so both schemes wait in the private.
        ASSERT_EQ(d->pendingSchemes().size(), 2);
        auto *b = newBrowser(&log);
        if (withExtension)
            b->answerExtension();
        d->setBrowserForTest(b);
        d->notify(0);
        EXPECT_EQ(log.ops({QStringLiteral("browser.ext.RegisterSchemeHandlerFactory")}),
                  withExtension ? (QStringList{QStringLiteral("browser.ext.RegisterSchemeHandlerFactory(app)"),
                                               QStringLiteral("browser.ext.RegisterSchemeHandlerFactory(res/x.test)")})
                                : QStringList());
        // Emptied in both rounds, so a later notify(0) has nothing left to offer, even if this
        // browser could not take the schemes.
        EXPECT_TRUE(d->pendingSchemes().isEmpty());
        d->setBrowserForTest(nullptr);
        b->Release();
    }
}

// notify(0) asks the handler for its creation notice again: the road on
// which a view that adopted a pop-up's handler attaches that browser.
TEST(PrivateNotify, TheAdoptedHandlersBrowserIsAttachedByNotify)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    QList<int> created;
    QObject::connect(view.get(), &VxCefWebView::sigBrowserCreated, [&](int id) { created << id; });
    HWND window = vtest::engineWindow(nullptr, WS_CHILD);
    // The id 9 is what sigBrowserCreated must carry at the end.
    auto *browser = new vtest::RecordingBrowser(9);
    auto *host = new vtest::RecordingBrowserHost(window);
    browser->setHost(host);
    VxCefHandlerObject *handler = VxCefHandlerObject::CreateInstance();
    handler->Init(0, true, nullptr, 3);
    // The engine reported the pop-up's browser before any view listened.
    static_cast<IJSApiCefClient *>(handler)->OnAfterCreated(browser);
    // The creation notice came before this line, so adopting the handler alone emits no signal;
    // the pump shows that none was queued either.
    d->setHandler(handler);
    vtest::pumpEvents();
    EXPECT_TRUE(created.isEmpty());

    // Leads the view to ask for the notice again. The signal then comes exactly once, with the id
    // of the browser the handler already had.
    static_cast<IVxWebView *>(view.get())->initBrowser(QString(), QNetworkProxy(), QString(), QString());
    vtest::pumpEvents();
    EXPECT_EQ(created, QList<int>{9});

    // The view goes first, while the handler it adopted is still valid. Then the handler lets go
    // of its browser and the test drops its own references; the window goes last because the fake
    // host was built on it.
    view.reset();
    static_cast<IClientHandler *>(handler)->ReleaseBrowser();
    static_cast<IClientHandler *>(handler)->Release();
    vtest::pumpEvents();
    browser->Release();
    host->Release();
    ::DestroyWindow(window);
}

TEST(PrivateTeardown, WithoutABrowserTwoReportsAndNoClose)
{
    auto view = vtest::makeWebView();
    // Read now, because the trace record dies with the view and the id is compared afterwards.
    const QString traceId = view->webViewPrivate()->loadUrlTrace()->ids.browserId;
    // Drops what construction recorded, so the two calls counted below come from the teardown.
    hostsim::clearWebviewTraceCalls();
    view.reset();
    const QVector<hostsim::TraceCall> calls = hostsim::webviewTraceCalls();
    // Asserted rather than expected, since the next lines index into the list.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].op, QLatin1String("QueryEvent"));
    EXPECT_EQ(calls[0].event, QLatin1String("WebviewDestroyed"));
    EXPECT_EQ(calls[0].traceId, traceId);
    EXPECT_EQ(calls[1].op, QLatin1String("ReportPerf"));
    EXPECT_EQ(calls[1].event, QLatin1String("CloseBeforeBrowserCreated"));
}

TEST(PrivateTeardown, WithABrowserTheWindowIsParkedBeforeTheForcedClose)
{
    CallLog log;
    HWND browserWindow = vtest::engineWindow(nullptr, 0);
    auto *b = newBrowser(&log, browserWindow);
    // Sampled inside the CloseBrowser call. The state after teardown alone could not tell whether
    // the window became message-only before or after the close.
    bool parkedAtClose = false;
    b->host()->onCall = [&](const vtest::RecordedCall &c) {
        if (c.op == QLatin1String("CloseBrowser"))
            parkedAtClose = win32model::window(browserWindow).messageOnly;
    };
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    // This shared pointer keeps the proxy alive past the view, so it can be asked afterwards
    // whether it still points to the private.
    QSharedPointer<VxQtCefProxy> proxy = d->proxy();
    d->setBrowserForTest(b);
    view.reset();
    // One close, and its argument 1 is the forced form.
    EXPECT_EQ(log.ops({QStringLiteral("host.CloseBrowser")}), QStringList{QStringLiteral("host.CloseBrowser(1)")});
    EXPECT_TRUE(parkedAtClose);
    EXPECT_TRUE(win32model::window(browserWindow).messageOnly);
    EXPECT_FALSE(vxProxyHasPrivate(proxy));
    EXPECT_EQ(b->refs(), 1) << "the private's reference went with it";
    b->Release();
    DestroyWindow(browserWindow);
}

TEST(PrivateTeardown, CallbacksStillQueuedWhenTheWidgetGoesAreDropped)
{
    auto view = vtest::makeWebView();
    // The proxy has to outlive the view here. If it died too, Qt would discard its queued events
    // by itself and the test would not exercise the proxy's own handling.
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    QObject::connect(view.get(), &VxCefWebView::titleChanged, [] { ADD_FAILURE() << "reached a dead widget"; });
    // Queued calls wait for the event loop, so all hundred are still undelivered when the view is
    // reset.
    for (int i = 0; i < 100; ++i)
        QMetaObject::invokeMethod(proxy.data(), "OnTitleChange", Qt::QueuedConnection, Q_ARG(QString, QString::number(i)));
    view.reset();
    hostsim::clearLog();
    // Delivers the queued calls to a proxy whose widget is gone: no signal and no log line may
    // come of it.
    vtest::pumpEvents();
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("is not available yet")).isEmpty());
}

TEST(PrivateDefaults, AttributesTraceIdAndWindowId)
{
    auto view = vtest::makeWebView();
    auto view2 = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    // The default mask has the bits 0x10, 0x8 and 0x1 set and no others.
    EXPECT_EQ(d->getWebViewAttributes(), 0x19u);
    EXPECT_TRUE(d->getTraceId().startsWith(QLatin1Char('{')));
    // Each view has an id of its own, and its proxy reports the same one, so traces from both
    // sides can be matched.
    EXPECT_NE(d->getTraceId(), view2->webViewPrivate()->getTraceId());
    EXPECT_EQ(d->proxy()->getTraceId(), d->getTraceId());
    EXPECT_FALSE(d->proxy()->isPopChildUseApiIntegrity());
    EXPECT_NE(d->getWinId(), WId(0));
}

} // namespace
