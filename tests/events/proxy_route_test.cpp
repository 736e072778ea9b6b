// Engine events as the client handler delivers them: queued invocations of
// the proxy's slots, made from another thread, reach the widget's signals
// on the Qt thread.

#include "tests/support/fakes.h"
#include "tests/support/private_access.h"

#include "browserhost/cef_ref_types.h"
#include "browserhost/vxqtcefproxy.h"
#include "base/qt_handoff.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

using vtest::RecordingBrowser;

// Invokes a proxy slot from a thread of its own, the way engine threads do.
template <class F>
void fromOtherThread(F f)
{
    // The new thread reports its own end with leaving(), as the last thing it runs. The caller's
    // joined() follows only once wait() has returned, so the two calls bracket the thread's end in
    // that order.
    std::unique_ptr<QThread> t(QThread::create([f] {
        f();
        vxcef::leaving(QThread::currentThread());
    }));
    t->start();
    // ASSERT macros return from the function they stand in, which is why this helper returns void.
    // It blocks the Qt thread without running its event loop, so calls queued by f stay pending
    // when it returns.
    ASSERT_TRUE(t->wait(5000));
    vxcef::joined(t.get());
}

TEST(ProxyRoute, QueuedLoadEventsBecomeSignalsOnTheQtThread)
{
    auto view = vtest::makeWebView();
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    ASSERT_TRUE(proxy);
    // The reference a new browser starts with belongs to the test. Once view and proxy are gone,
    // refs() must be back at 1, and the last Release() gives that one up.
    auto *browser = new RecordingBrowser(5);
    QStringList fired;
    QThread *signalThread = nullptr;
    // Connected without a context object, so the lambda runs directly in whatever thread emits.
    // That is what makes currentThread() a record of the emitting thread.
    QObject::connect(view.get(), &VxCefWebView::loadFinishedWithCode, [&](const QUrl &url, int code) {
        fired << QStringLiteral("code %1 %2").arg(url.toString()).arg(code);
        signalThread = QThread::currentThread();
    });
    QObject::connect(view.get(), &VxCefWebView::loadFinished,
                     [&](bool ok) { fired << QStringLiteral("finished %1").arg(ok); });
    QObject::connect(view.get(), &VxCefWebView::loadError,
                     [&](bool, qlonglong, const QString &, const QString &text, int code) {
                         fired << QStringLiteral("error %1 %2").arg(text).arg(code);
                     });

    // The raw pointer is enough for the other thread because the shared pointer above keeps the
    // proxy alive until the queued calls have run.
    VxQtCefProxy *target = proxy.data();
    fromOtherThread([target, browser] {
        browser->AddRef(); // the invocation carries one reference
        // invokeMethod finds the slot by name and argument types at run time and returns false
        // when none matches or a queued type is not registered. The expectation therefore also
        // guards the slot's signature.
        EXPECT_TRUE(vxcef::handOver(target, [&] {
            return QMetaObject::invokeMethod(target, "OnLoadFinished", Qt::QueuedConnection,
                                             Q_ARG(JSApiCefBrowserPtr, browser), Q_ARG(bool, true),
                                             Q_ARG(qlonglong, 1), Q_ARG(QString, QStringLiteral("https://q.example/")),
                                             Q_ARG(int, 200));
        }));
        EXPECT_TRUE(vxcef::handOver(target, [&] {
            return QMetaObject::invokeMethod(target, "OnLoadError", Qt::QueuedConnection, Q_ARG(bool, true),
                                             Q_ARG(qlonglong, 1), Q_ARG(QString, QStringLiteral("https://q.example/2")),
                                             Q_ARG(QString, QStringLiteral("ERR_CONNECTION_REFUSED")),
                                             Q_ARG(int, -102));
        }));
    });
    // The slots were only queued, and the Qt thread has been blocked in wait() since, so nothing
    // may have fired yet.
    EXPECT_TRUE(fired.isEmpty());
    ASSERT_TRUE(vtest::waitUntil([&] { return fired.size() == 4; }));
    // Each event yields two signals: the load gives its code, then finished(true), and the error
    // gives its text, then finished(false). QString::arg prints the bool as 1 or 0.
    EXPECT_EQ(fired, QStringList({QStringLiteral("code https://q.example/ 200"), QStringLiteral("finished 1"),
                                  QStringLiteral("error ERR_CONNECTION_REFUSED -102"), QStringLiteral("finished 0")}));
    EXPECT_EQ(signalThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(view->getErrorText(), QStringLiteral("ERR_CONNECTION_REFUSED"));
    EXPECT_EQ(vtest::Access::browser(view->webViewPrivate()), browser);

    vtest::dropBrowser(view.get());
    proxy->SetBrowser(nullptr);
    view.reset();
    proxy.reset();
    EXPECT_EQ(browser->refs(), 1);
    browser->Release();
}

TEST(ProxyRoute, QueuedBrowserCreationAnnouncesBothSignals)
{
    auto view = vtest::makeWebView();
    QSharedPointer<VxQtCefProxy> proxy = view->webViewPrivate()->proxy();
    auto *browser = new RecordingBrowser(9);
    QStringList fired;
    QObject::connect(view.get(), &VxCefWebView::browserCreated, [&] { fired << QStringLiteral("browserCreated"); });
    QObject::connect(view.get(), &VxCefWebView::sigBrowserCreated,
                     [&](int id) { fired << QStringLiteral("sigBrowserCreated(%1)").arg(id); });
    VxQtCefProxy *target = proxy.data();
    fromOtherThread([target, browser] {
        EXPECT_TRUE(vxcef::handOver(target, [&] {
            // Here the argument is a qz_stdptr, which Qt copies into the queued event, so no
            // AddRef() by hand goes with it as it does for the raw pointer above.
            return QMetaObject::invokeMethod(target, "OnBrowserCreated", Qt::QueuedConnection,
                                             Q_ARG(qz_stdptr<IJSApiCefBrowser>, qz_stdptr<IJSApiCefBrowser>(browser)));
        }));
    });
    ASSERT_TRUE(vtest::waitUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired, QStringList({QStringLiteral("browserCreated"), QStringLiteral("sigBrowserCreated(9)")}));
    EXPECT_TRUE(view->isBrowserCreated());

    vtest::dropBrowser(view.get());
    proxy->SetBrowser(nullptr);
    view.reset();
    proxy.reset();
    // Runs what is still queued before the count is read, so that a pending event is not mistaken
    // for a leaked reference.
    vtest::pumpEvents();
    EXPECT_EQ(browser->refs(), 1);
    browser->Release();
}

} // namespace
