// Engine threads calling into the proxy, in both engine layouts.

#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/host_widgets.h"
#include "hostsim/testing_widgets.h"
#include "tests/support/fake_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMap>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace {

using vtest::EngineLayoutTest;

// Each TEST_P of this suite runs once per engine layout, instantiated by the macro at the end of
// the file. A new case has to hold in both layouts.
class ProxyThreads : public EngineLayoutTest {};

TEST_P(ProxyThreads, QueuedNotificationsArriveOnTheQtThreadInOrder)
{
    auto view = vtest::makeWebView();
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    QStringList titles;
    bool offThread = false;
    QObject::connect(view.get(), &VxCefWebView::titleChanged, view.get(), [&](const QString &t) {
        titles << t;
        offThread |= QThread::currentThread() != qApp->thread();
    });
    // The task captures the shared pointer by value, so the proxy stays alive until the last of
    // the 50 calls has been queued, whatever happens to the view.
    ASSERT_TRUE(vtest::postToEngine(0, [proxy] {
        for (int i = 0; i < 50; ++i)
            vxcef::queueToProxy(proxy, vxcef::ProxyNeed::Alive, "OnTitleChange", proxy->tag(),
                                Q_ARG(QString, QString::number(i)));
    }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // The queued calls run only once the Qt thread takes them up, so an idle engine alone does not
    // mean the titles are in. This has to be an ASSERT: the loop below reads titles[0] to
    // titles[49] and a shorter list would be indexed past its end.
    ASSERT_TRUE(vtest::waitUntil([&] { return titles.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(titles[i], QString::number(i));
    EXPECT_FALSE(offThread);
}

TEST_P(ProxyThreads, AnswersTheEngineWaitsForComeFromTheQtThread)
{
    auto view = vtest::makeWebView();
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    const QString expected = view->webViewPrivate()->getTraceId();
    for (int thread : {0, 5}) {
        std::atomic<bool> done{false};
        QString answer;
        // Starts as true, the opposite of the expected answer, so the check below passes only if
        // the call really wrote false into it.
        bool contextMenu = true;
        ASSERT_TRUE(vtest::postToEngine(thread, [&] {
            answer = proxy->getTraceId(); // a plain call
            vxcef::callProxyAndWait(proxy, vxcef::ProxyNeed::Set, "OnContextMenuCommand", proxy->tag(),
                                    Q_RETURN_ARG(bool, contextMenu), Q_ARG(CefContextMenuParamsRefPtr, nullptr),
                                    Q_ARG(int, 1), Q_ARG(int, 0));
            // Set last: the atomic store makes answer and contextMenu, both written through
            // references by the engine thread, visible to the Qt thread once it sees done.
            done = true;
        }));
        ASSERT_TRUE(vtest::waitUntil([&] { return done.load(); })) << "thread " << thread;
        EXPECT_EQ(answer, expected) << "thread " << thread;
        EXPECT_FALSE(contextMenu) << "a command without its parameters is refused";
    }
}

// Runs fn once, when the first queued call reaches the object it watches.
class OnFirstQueuedCall : public QObject {
public:
    explicit OnFirstQueuedCall(std::function<void()> fn) : m_fn(std::move(fn)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt delivers a queued invocation as a MetaCall event posted to the receiver. Other events
        // pass through without using up the callback.
        if (event->type() == QEvent::MetaCall && m_fn) {
            // The callback is taken out of the member before it runs, so a further MetaCall
            // arriving during fn finds m_fn empty and cannot run it twice. The explicit null is
            // needed because a moved-from std::function has an unspecified state.
            const std::function<void()> fn = std::move(m_fn);
            m_fn = nullptr;
            fn();
        }
        // Returning false lets the event go on to the watched object, so the queued call is still
        // delivered, but after fn has done its work.
        return false;
    }

private:
    std::function<void()> m_fn;
};

// Makes the same request twice: first with the widget alive, to show that an answer does arrive,
// then with the widget destroyed between the posting of the call and its delivery. The waiting
// thread must be released in both cases.
TEST_P(ProxyThreads, DestroyingTheWidgetWhileAnAnswerIsPendingDoesNotDeadlock)
{
    hostsim::setContainerCustomHeadersPartial({{QStringLiteral("X-Part"), QStringLiteral("2")}});
    VxCefWebViewContainer container;
    auto view = vtest::makeWebView(nullptr, &container);
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    vtest::pumpEvents();
    // Thread 5 asks for the headers and waits for the Qt thread's answer.
    const auto ask = [&] {
        // Fresh locals for each request: headers starts empty, so what it holds afterwards was
        // written by this call. The engine task writes to it by reference, and it is returned only
        // after done is seen.
        std::atomic<bool> done{false};
        QMap<QString, QString> headers;
        EXPECT_TRUE(vtest::postToEngine(5, [&] {
            vxcef::callProxyAndWait(proxy, vxcef::ProxyNeed::Set, "OnGetCustomHeaderPartial", proxy->tag(),
                                    Q_ARG(QUrl, QUrl(QStringLiteral("https://h.test/"))),
                                    QArgument<QMap<QString, QString> &>("QMap<QString,QString>&", headers));
            done = true;
        }));
        EXPECT_TRUE(vtest::waitUntil([&] { return done.load(); }));
        return headers;
    };
    EXPECT_EQ(ask(), (QMap<QString, QString>{{QStringLiteral("X-Part"), QStringLiteral("2")}}));

    // The widget goes while thread 5 waits, just before the Qt thread takes
    // up the call.
    OnFirstQueuedCall destroy([&] { view.reset(); });
    // Installed after the first request, otherwise that one would already have triggered the
    // destruction.
    proxy->installEventFilter(&destroy);
    EXPECT_TRUE(ask().isEmpty());
    // Shows that the filter did fire, so the empty answer above comes from the destroyed widget.
    EXPECT_FALSE(view);
    // The test's own shared pointer keeps the proxy valid after the view is gone.
    proxy->removeEventFilter(&destroy);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    hostsim::setContainerCustomHeadersPartial({});
}

// The ids and the window info are copies the Qt thread published: engine
// threads read them while the Qt thread is busy elsewhere, and they go with
// the private.
TEST_P(ProxyThreads, PublishedValuesAreReadWithoutTheQtThread)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *d = view->webViewPrivate();
    d->setParentClassName(QStringLiteral("HostFrame"));
    d->setCreateWindowFlag();
    QSharedPointer<VxQtCefProxy> proxy = d->proxy();
    for (int thread : {0, 5}) {
        // The wait below spins without processing events, so a task posted to this very thread
        // would never run and the loop would never end.
        if (thread == 0 && qtLayout())
            continue;  // thread 0 is this thread
        std::atomic<bool> done{false};
        QString traceId, name;
        // Both flags start as the opposite of what is expected, so each must have been written by
        // the call.
        bool offScreen = true, createWindow = false;
        ASSERT_TRUE(vtest::postToEngine(thread, [&] {
            traceId = proxy->getTraceId();
            proxy->getBrowserWindowInfo(&name, &offScreen, &createWindow);
            done = true;
        }));
        // No events are processed here until the reader is done.
        while (!done)
            QThread::yieldCurrentThread();
        EXPECT_EQ(traceId, d->getTraceId()) << "thread " << thread;
        EXPECT_EQ(name, QStringLiteral("HostFrame")) << "thread " << thread;
        EXPECT_FALSE(offScreen) << "thread " << thread;
        EXPECT_TRUE(createWindow) << "thread " << thread;
    }
    view.reset();
    // The proxy outlives the view through the shared pointer held here, but the published trace id
    // is cleared.
    EXPECT_TRUE(proxy->getTraceId().isEmpty());
    QString name = QStringLiteral("kept");
    bool offScreen = true, createWindow = false;
    // With the private gone the call leaves its outputs untouched, so callers must initialise
    // them: the name, true and false all survive.
    proxy->getBrowserWindowInfo(&name, &offScreen, &createWindow);
    EXPECT_EQ(name, QStringLiteral("kept"));
    EXPECT_TRUE(offScreen);
    EXPECT_FALSE(createWindow);
}

VTEST_ENGINE_LAYOUTS(ProxyThreads);

} // namespace
