/*
 * Turns cookie lists into short texts, runs commands on a chosen thread and gives the live tests a
 * fixture around one web view. The fixture's open() creates the browser, waits for its cookie
 * manager and keeps the request context; handler(), context() and the reads depend on that, and
 * close() undoes it. CallingThread runs a function either directly or on a worker with an event
 * loop, and returns when it has finished.
 */
#include "tests/cookies/cookie_support.h"

#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "base/qt_handoff.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview_private.h"

#include <QNetworkProxy>

#include <future>
#include <memory>

namespace cookietest {

// Cookies named one and two give "2:one,two", and an empty list gives "0:". The order is that of
// the list, so tests can check it.
QString describe(const QList<QNetworkCookie> &cookies)
{
    QStringList names;
    for (const QNetworkCookie &c : cookies)
        names << QString::fromUtf8(c.name());
    return QStringLiteral("%1:%2").arg(cookies.size()).arg(names.join(QLatin1Char(',')));
}

QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &domain, const QString &path)
{
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(path);
    return c;
}

CallingThread::CallingThread(bool worker) : m_onWorker(worker)
{
    if (m_onWorker) {
        m_worker.start();
        // Calls queued for m_context run on the thread it lives on, so this move is what sends
        // them to the worker.
        m_context.moveToThread(&m_worker);
    }
}

CallingThread::~CallingThread() { stop(); }

// Without a worker this is the thread that asks, not one remembered from construction.
QThread *CallingThread::thread() const { return m_onWorker ? const_cast<QThread *>(&m_worker) : QThread::currentThread(); }

void CallingThread::run(const std::function<void()> &fn)
{
    if (!m_onWorker) {
        fn();
        return;
    }
    // Handed over so that ThreadSanitizer sees the post; the promise orders
    // what fn did before the return.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    const bool posted = vxcef::handOver(&m_context, [&] {
        return QMetaObject::invokeMethod(
            &m_context,
            [&fn, ran] {
                fn();
                ran->set_value();
            },
            Qt::QueuedConnection);
    });
    // A failed post must leave here, since the promise would stay unset and the wait below would
    // not end. That wait is also what allows fn to be captured by reference.
    ASSERT_TRUE(posted);
    done.wait();
}

void CallingThread::stop()
{
    // Makes a second stop harmless: the destructor calls it again after a test has already done
    // so.
    if (!m_onWorker || m_worker.isFinished())
        return;
    // Finishing runs the worker's pending deletions.
    m_worker.quit();
    m_worker.wait();
}

void LiveView::SetUp() { vtest::EngineLayoutTest::SetUp(); }

void LiveView::TearDown()
{
    // Comes before the base teardown, so that the view is gone first. A test may have closed
    // already; repeating it on an empty view does no harm.
    close();
    vtest::EngineLayoutTest::TearDown();
}

void LiveView::open(const QString &url, const QString &cachePath)
{
    view = vtest::makeWebView();
    web()->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy), cachePath, QString());
    ASSERT_TRUE(vtest::waitUntil([&] { return web()->isBrowserCreated() && handler()->cookieManager(); }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    // Drops any context from an earlier open before the new one is received.
    m_context.clear();
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    handler()->browser()->GetHost(host.receive());
    ASSERT_TRUE(host);
    host->GetRequestContext(m_context.receive());
    ASSERT_TRUE(m_context);
}

void LiveView::close()
{
    m_context.clear();
    view.reset();
    vtest::pumpEvents();
    // Releasing the view can set off work in the engine, which may in turn queue events here,
    // hence a pump on either side of this wait.
    EXPECT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
}

VxCefHandler *LiveView::handler() const
{
    // Needs a view, so it must not be called after close().
    return static_cast<VxCefHandler *>(view->webViewPrivate()->cefHandler());
}

IJSApiCefRequestContext *LiveView::context() { return m_context.get(); }

QStringList LiveView::storedNames()
{
    QStringList names;
    for (const JSApiCookie &c : hostsim::storedCookies(context()))
        names << c.name + QLatin1Char('@') + c.domain + c.path;
    return names;
}

QString LiveView::retrieve(const QString &url)
{
    auto answers = std::make_shared<Answers>();
    web()->retrieveCookies(url, [answers](QList<QNetworkCookie> cookies) { answers->add(describe(cookies)); });
    EXPECT_TRUE(vtest::waitUntil([&] { return answers->count() > 0; }));
    // If the wait timed out, this is an empty string, which differs even from the "0:" of an empty
    // list.
    return answers->answers.value(0);
}

} // namespace cookietest
