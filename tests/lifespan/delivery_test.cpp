// What the life-span and window-message callbacks deliver to the web view's
// proxy, in both engine layouts. A spy derived from the proxy overrides the
// slots by name (the meta-object finds the most derived one first), counts
// and forwards them.
#include "browserhost/vxhostbrowserapp.h"
#include "browserhost/vxqtcefproxy.h"
#include "webview/vxcefwebview.h"
#include "handler/vxcefhandler.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"
#include "tests/lifespan/lifespan_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>

using namespace lifespantest;

namespace {

// Counts the slots the handler invokes, then runs the proxy's own.
class SpyProxy : public VxQtCefProxy {
    Q_OBJECT
public:
    std::atomic<int> browserCreated{0};
    IJSApiCefBrowser *lastBrowser = nullptr;
    QThread *browserCreatedThread = nullptr;
    std::atomic<int> newWindows{0};
    QString newWindowName;
    bool newWindowHandlerAlive = false;
    std::atomic<int> windowDestroying{0};
    std::atomic<int> beforeClose{0};
    std::function<void()> beforeCloseHook;
    bool beforeCloseInside = false;
    bool beforeCloseHandlerAlive = false;
    QThread *beforeCloseThread = nullptr;
    std::atomic<int> addressChanges{0};
    QString lastUrl;
    QVector<std::tuple<uint, qlonglong, qlonglong>> winEvents;
    QVector<QPoint> moves;
    QVector<QPoint> ups;
    std::atomic<int> forwards{0};
    QThread *forwardThread = nullptr;
    QVector<int> exceptions;

public slots:
    void OnBrowserCreated(qz_stdptr<IJSApiCefBrowser> browser)
    {
        ++browserCreated;
        lastBrowser = browser.get();
        browserCreatedThread = QThread::currentThread();
        VxQtCefProxy::OnBrowserCreated(browser);
    }
    void OnNewBrowserWindowCreated(VxCefHandlerPtr handler, QString name)
    {
        ++newWindows;
        newWindowName = name;
        newWindowHandlerAlive = handler && !hostsim::logContains(QStringLiteral("~VxCefHandler"));
        VxQtCefProxy::OnNewBrowserWindowCreated(handler, name);
    }
    void OnWindowDestroying()
    {
        ++windowDestroying;
        VxQtCefProxy::OnWindowDestroying();
    }
    void OnBeforeClose()
    {
        ++beforeClose;
        beforeCloseThread = QThread::currentThread();
        if (beforeCloseHook)
            beforeCloseHook();
        VxQtCefProxy::OnBeforeClose();
    }
    void OnAddressChange(JSApiCefBrowserPtr browser, QString url)
    {
        ++addressChanges;
        lastUrl = url;
        VxQtCefProxy::OnAddressChange(browser, url);
    }
    void onBrowserWinEvent(uint message, qlonglong wParam, qlonglong lParam)
    {
        winEvents.push_back(std::make_tuple(message, wParam, lParam));
        VxQtCefProxy::onBrowserWinEvent(message, wParam, lParam);
    }
    void onBrowserMouseMoveEvent(QPoint point)
    {
        moves.push_back(point);
        VxQtCefProxy::onBrowserMouseMoveEvent(point);
    }
    void onBrowserLButtonUpEvent(QPoint point)
    {
        ups.push_back(point);
        VxQtCefProxy::onBrowserLButtonUpEvent(point);
    }
    void onLButtonUpForwardToParent()
    {
        ++forwards;
        forwardThread = QThread::currentThread();
        VxQtCefProxy::onLButtonUpForwardToParent();
    }
    void OnBrowserException(int code)
    {
        exceptions.push_back(code);
        VxQtCefProxy::OnBrowserException(code);
    }
};

QSharedPointer<VxQtCefProxy> makeSpyProxy()
{
    return QSharedPointer<VxQtCefProxy>(new SpyProxy, [](VxQtCefProxy *proxy) {
        if (QThread::currentThread() == proxy->thread())
            delete proxy;
        else
            proxy->deleteLater();
    });
}

} // namespace

namespace {


// Waits without running the Qt event loop (separate layout only).
bool waitFlag(const std::atomic<bool> &flag)
{
    for (int i = 0; i < 500 && !flag.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag.load();
}

class Delivery : public FakeEngineTest {
protected:
    void SetUp() override
    {
        FakeEngineTest::SetUp();
        m_handler.attach(vtest::newHandler());
        m_view = vtest::makeWebView();
        m_proxy = makeSpyProxy();
        setSpyAlive(true);
        ASSERT_EQ(m_handler->SetQtCefProxy(m_proxy), S_OK);
    }
    void TearDown() override
    {
        m_handler.clear();
        m_proxy.reset();
        vtest::pumpEvents();
        m_view.reset();
        FakeEngineTest::TearDown();
    }
    SpyProxy &spy() { return *static_cast<SpyProxy *>(m_proxy.data()); }
    // The spy counts as attached while it points at a live web-view private
    // (Qt thread only).
    void setSpyAlive(bool alive) { spy().SetWebViewPrivate(alive ? m_view->webViewPrivate() : nullptr); }

    std::unique_ptr<VxCefWebView> m_view;

    vbase::qz_comptr<VxCefHandlerObject> m_handler;
    QSharedPointer<VxQtCefProxy> m_proxy;
};

} // namespace

// The browser reaches the proxy once, on the proxy's thread; with the web
// view gone the notice still goes to the proxy, which closes the orphan;
// without a proxy nothing is sent.
TEST_P(Delivery, AfterCreatedReachesProxyOnce)
{
    BrowserSet set(1);
    runOnEngine(0, [&] { m_handler->OnAfterCreated(set.get()); });
    EXPECT_EQ(spy().browserCreated.load(), 1);
    EXPECT_EQ(spy().lastBrowser, set.get());
    EXPECT_EQ(spy().browserCreatedThread, QCoreApplication::instance()->thread());

    setSpyAlive(false);
    EXPECT_EQ(m_handler->OnBrowserCreated(), S_OK);
    vtest::pumpEvents();
    EXPECT_EQ(spy().browserCreated.load(), 2);
    setSpyAlive(true);

    const QSharedPointer<VxQtCefProxy> kept = m_proxy;
    m_handler->SetQtCefProxy({});
    EXPECT_EQ(m_handler->OnBrowserCreated(), S_OK);
    vtest::pumpEvents();
    EXPECT_EQ(spy().browserCreated.load(), 2);
    m_handler->SetQtCefProxy(kept);

    runOnEngine(0, [&] { m_handler->OnBeforeClose(set.get()); });
    set.unlink();
}

// A cloned pop-up tells its opener's proxy, not its own, and stays alive
// until the opener has the notice.
TEST_P(Delivery, CloneNotifiesOpenerAndStaysAlive)
{
    vbase::qz_comptr<VxCefHandlerObject> clone;
    clone.attach(VxCefHandlerObject::CreateInstance());
    clone->Init(1, true, m_handler.get(), 3);
    clone->setNewWindowName(L"zaduzid_vxwebviewcontainer_clone_7");
    BrowserSet set(9);

    std::atomic<bool> done{false};
    postTo(0, [&] {
        clone->OnAfterCreated(set.get());
        done = true;
    });
    if (!qtLayout()) {
        ASSERT_TRUE(waitFlag(done));
        clone.clear();  // only the queued notice keeps it now
        EXPECT_FALSE(hostsim::logContains(QStringLiteral("~VxCefHandler")));
    }
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();

    EXPECT_EQ(spy().newWindows.load(), 1);
    EXPECT_EQ(spy().newWindowName, QStringLiteral("zaduzid_vxwebviewcontainer_clone_7"));
    EXPECT_TRUE(spy().newWindowHandlerAlive);
    EXPECT_EQ(spy().browserCreated.load(), 0);

    if (clone) {
        runOnEngine(0, [&] { clone->OnBeforeClose(set.get()); });
        clone.clear();
    }
    vtest::pumpEvents();
    // An unadopted clone is closed on thread 0; that close reads the set.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    set.unlink();
}

// A pop-up's close makes its opener's proxy forget the browser it kept.
TEST_P(Delivery, CloneCloseClearsOpenersBrowser)
{
    vbase::qz_comptr<VxCefHandlerObject> clone;
    clone.attach(VxCefHandlerObject::CreateInstance());
    clone->Init(1, true, m_handler.get(), 3);
    BrowserSet set(11);
    spy().SetBrowser(set.get());
    runOnEngine(0, [&] { clone->OnAfterCreated(set.get()); });
    ASSERT_EQ(spy().browser().get(), set.get());

    runOnEngine(0, [&] { clone->OnBeforeClose(set.get()); });
    EXPECT_FALSE(spy().browser());
    EXPECT_FALSE(clone->parentProxy());
    EXPECT_FALSE(clone->browser());
    clone.clear();
    set.unlink();
}

// The browser window's messages reach the handler through the browser's
// extension from the moment the browser exists.
TEST_P(Delivery, WindowMessagesRegisteredWithTheBrowser)
{
    auto browser = vtest::makeFake<vtest::RecordingBrowser>(12);
    browser->setName(QStringLiteral("browser12"));
    browser->setLog(&CallLog::instance());
    vtest::RecordingBrowserExt *ext = browser->answerExtension();
    IJSApiCefBrowser *engineBrowser = browser.get();
    runOnEngine(0, [&] { m_handler->OnAfterCreated(engineBrowser); });
    ASSERT_TRUE(ext->messageHandler);
    EXPECT_EQ(CallLog::instance().threadOf(QStringLiteral("browser12.ext.SetWindowMessageHandler")), 0);

    std::atomic<bool> done{false};
    std::thread hook([&] {
        ext->messageHandler->OnWindowMessage(0x201, 3, 4);
        done = true;
    });
    ASSERT_TRUE(vtest::waitUntil([&] { return done.load(); }));
    hook.join();
    vtest::pumpEvents();
    ASSERT_EQ(spy().winEvents.size(), 1);
    EXPECT_EQ(std::get<0>(spy().winEvents[0]), 0x201u);

    runOnEngine(0, [&] { m_handler->OnBeforeClose(engineBrowser); });
    ext->messageHandler.clear();  // the engine drops it with the browser
    browser.clear();
}

// The window-message handler is registered before the thread is asserted:
// a browser reported on a wrong thread still gets it, and the assertion
// counts the call after it.
TEST_P(Delivery, WindowMessagesRegisteredBeforeTheThreadAssertion)
{
    auto browser = vtest::makeFake<vtest::RecordingBrowser>(13);
    vtest::RecordingBrowserExt *ext = browser->answerExtension();
    int wrongAtRegistration = -1;
    ext->onRegistered = [&] { wrongAtRegistration = hostsim::wrongThreadCalls(0); };
    IJSApiCefBrowser *engineBrowser = browser.get();
    hostsim::resetWrongThreadCalls();
    std::thread wrong([&] { m_handler->OnAfterCreated(engineBrowser); });
    wrong.join();
    EXPECT_EQ(wrongAtRegistration, 0);
    EXPECT_GE(hostsim::wrongThreadCalls(0), 1);
    hostsim::resetWrongThreadCalls();
    ASSERT_TRUE(ext->messageHandler);
    vtest::pumpEvents();
    runOnEngine(0, [&] { m_handler->OnBeforeClose(engineBrowser); });
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    hostsim::resetWrongThreadCalls();
    ext->onRegistered = nullptr;
    ext->messageHandler.clear();
    browser.clear();
}

// A proxy replaced while the handler holds its last reference goes after
// the handler's locks: receivers of its destruction may call the handler.
TEST_P(Delivery, AReplacedProxyDiesOutsideTheHandlersLocks)
{
    QSharedPointer<VxQtCefProxy> first = makeSpyProxy();
    ASSERT_EQ(m_handler->SetQtCefProxy(first), S_OK);
    int heard = 0;
    QObject::connect(first.data(), &QObject::destroyed, [this, &heard] {
        ++heard;
        m_handler->OnBrowserException(4);
        vbase::qz_comptr<IJSApiCefBrowser> none;
        m_handler->GetBrowser(none.receive());
    });
    first.reset();
    ASSERT_EQ(m_handler->SetQtCefProxy(m_proxy), S_OK);
    EXPECT_EQ(heard, 1);
    vtest::pumpEvents();
    EXPECT_EQ(spy().exceptions, QVector<int>{4});
}

// The window-destroying notice is given once per handler.
TEST_P(Delivery, WindowDestroyingOnce)
{
    bool first = false;
    bool second = false;
    runOnEngine(0, [&] {
        m_handler->DoClose(nullptr, &first, &second);
        m_handler->DoClose(nullptr, &first, &second);
    });
    EXPECT_EQ(spy().windowDestroying.load(), 1);
}

// The close notice runs inside OnBeforeClose when thread 0 is the Qt
// thread and is queued there otherwise; either way the handler is alive
// when it runs, even when every other reference is gone.
TEST_P(Delivery, BeforeCloseNoticeTimingAndHandlerAlive)
{
    BrowserSet set(2);
    runOnEngine(0, [&] { m_handler->OnAfterCreated(set.get()); });

    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
    spy().beforeCloseHook = [&] {
        spy().beforeCloseInside = inside.load();
        spy().beforeCloseHandlerAlive = !hostsim::logContains(QStringLiteral("~VxCefHandler"));
    };
    const int64_t ioBefore = hostsim::tasksRun(5);
    postTo(0, [&] {
        inside = true;
        m_handler->OnBeforeClose(set.get());
        inside = false;
        done = true;
    });

    if (qtLayout()) {
        ASSERT_TRUE(vtest::waitUntil([&] { return done.load(); }));
        EXPECT_EQ(spy().beforeClose.load(), 1);
        EXPECT_TRUE(spy().beforeCloseInside);
    } else {
        ASSERT_TRUE(waitFlag(done));
        EXPECT_EQ(spy().beforeClose.load(), 0);  // queued to the Qt thread
        // Let the IO-side task go with its references (the Qt loop stays
        // still, so the notice waits), then drop every reference but the
        // notice's.
        ASSERT_TRUE(hostsim::waitThreadIdle(5));
        EXPECT_GE(hostsim::tasksRun(5), ioBefore + 1);
        m_handler.clear();
        EXPECT_FALSE(hostsim::logContains(QStringLiteral("~VxCefHandler")));
        ASSERT_TRUE(vtest::waitUntil([&] { return spy().beforeClose.load() == 1; }));
        EXPECT_FALSE(spy().beforeCloseInside);
        vtest::pumpEvents();
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("~VxCefHandler")));
    }
    EXPECT_TRUE(spy().beforeCloseHandlerAlive);
    EXPECT_EQ(spy().beforeCloseThread, QCoreApplication::instance()->thread());
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    set.unlink();
}

// The browser reference that travels with an address change is released,
// also when the web view went before the notice arrived; detached, nothing
// is sent and no reference added. The log carries no query.
TEST_P(Delivery, AddressChangeReleasesItsReference)
{
    BrowserSet set(4);
    const int32_t baseline = refCount(set.get());

    runOnEngine(0, [&] {
        m_handler->OnAddressChange(set.get(), nullptr, QStringLiteral("https://a.example/p?token=secret"));
    });
    EXPECT_EQ(spy().addressChanges.load(), 1);
    EXPECT_EQ(spy().lastUrl, QStringLiteral("https://a.example/p?token=secret"));
    // The proxy and the web view's private each keep the browser with a
    // reference of their own; the one that travelled with the call is gone.
    EXPECT_EQ(spy().browser().get(), set.get());
    const int32_t kept = baseline + 2;
    EXPECT_EQ(refCount(set.get()), kept);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnAddressChange: https://a.example/p")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("secret")));

    // Queued while attached, delivered after the web view went.
    std::atomic<bool> done{false};
    postTo(0, [&] {
        m_handler->OnAddressChange(set.get(), nullptr, QStringLiteral("https://a.example/q"));
        if (qtLayout())
            setSpyAlive(false);
        done = true;
    });
    if (!qtLayout()) {
        ASSERT_TRUE(waitFlag(done));
        setSpyAlive(false);
    }
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(spy().addressChanges.load(), 2);
    EXPECT_EQ(refCount(set.get()), kept);

    // Detached: logged, not sent.
    runOnEngine(0, [&] { m_handler->OnAddressChange(set.get(), nullptr, QStringLiteral("https://a.example/r")); });
    EXPECT_EQ(spy().addressChanges.load(), 2);
    EXPECT_EQ(refCount(set.get()), kept);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnAddressChange: https://a.example/r")));
    set.unlink();
}

// Window messages from the host's hook thread: every message is forwarded
// with its values unchanged; the left-button release first reaches the
// parent synchronously, then as a queued notice.
TEST_P(Delivery, WindowMessagesFromHookThread)
{
    struct Msg {
        uint32_t message;
        int64_t wParam;
        int64_t lParam;
    };
    const Msg msgs[] = {{7, 1, 2}, {8, -1, -0x123456789LL}, {0x200, 0x1122334455667788LL, -5}};
    std::atomic<bool> done{false};
    std::thread hook([&] {
        for (const Msg &m : msgs)
            EXPECT_EQ(m_handler->OnWindowMessage(m.message, m.wParam, m.lParam), S_OK);
        EXPECT_EQ(m_handler->OnWindowMouseMove(POINT{10, -20}), S_OK);
        EXPECT_EQ(m_handler->OnWindowLButtonUp(POINT{-3, 4}), S_OK);
        // The release reached the parent before the call returned.
        EXPECT_EQ(spy().forwards.load(), 1);
        done = true;
    });
    ASSERT_TRUE(vtest::waitUntil([&] { return done.load(); }));
    hook.join();
    vtest::pumpEvents();

    ASSERT_EQ(spy().winEvents.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(spy().winEvents[i]), msgs[i].message);
        EXPECT_EQ(std::get<1>(spy().winEvents[i]), msgs[i].wParam);
        EXPECT_EQ(std::get<2>(spy().winEvents[i]), msgs[i].lParam);
    }
    EXPECT_EQ(spy().moves, (QVector<QPoint>{QPoint(10, -20)}));
    EXPECT_EQ(spy().ups, (QVector<QPoint>{QPoint(-3, 4)}));
    EXPECT_EQ(spy().forwardThread, QCoreApplication::instance()->thread());
}

// The browser exception goes to the proxy with its code.
TEST_P(Delivery, BrowserExceptionQueued)
{
    EXPECT_EQ(m_handler->OnBrowserException(-7), S_OK);
    vtest::pumpEvents();
    EXPECT_EQ(spy().exceptions, (QVector<int>{-7}));
}

// A browser of the simulated engine, created through the browser host: it
// reaches the proxy once, its page's address follows, and a forced close
// ends in the close notice with every browser gone.
TEST_P(Delivery, SimulatedBrowserFromCreationToClose)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    ASSERT_NE(app, nullptr);
    JSApiWindowInfo info;
    info.width = 640;
    info.height = 480;
    info.windowName = QStringLiteral("VxCefWebViewPrivateBrowser");
    app->CreateBrowser(static_cast<IClientHandler *>(m_handler.get()), info, JSApiBrowserSettings(),
                       QStringLiteral("https://start.example/"), QNetworkProxy(), QStringLiteral("/tmp/cache"),
                       QString(), {}, false, -1, QStringLiteral("trace-1"));
    ASSERT_TRUE(vtest::waitUntil([&] {
        hostsim::waitEngineIdle();
        return spy().browserCreated.load() == 1 && spy().addressChanges.load() >= 1;
    }));
    EXPECT_TRUE(m_handler->browser());
    EXPECT_EQ(spy().lastUrl, QStringLiteral("https://start.example/"));

    EXPECT_EQ(m_handler->CloseBrowser(true), S_OK);
    ASSERT_TRUE(vtest::waitUntil([&] {
        hostsim::waitEngineIdle();
        return spy().beforeClose.load() == 1;
    }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(spy().windowDestroying.load(), 1);
    EXPECT_FALSE(m_handler->browser());
    EXPECT_EQ(hostsim::liveBrowsers(), 0);
}

VTEST_ENGINE_LAYOUTS(Delivery);

#include "delivery_test.moc"
