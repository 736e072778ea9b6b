// The browser's life span in the client handler, driven from engine thread 0
// with small fake engine objects, in both engine layouts.
#include "handler/vxcefhandler.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"
#include "tests/lifespan/lifespan_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace lifespantest;

namespace {

class Lifespan : public FakeEngineTest {};

} // namespace

// The browser arrives: stored, the cookie manager taken from its request
// context and told the HTTP-cookie switch, all on thread 0.
TEST_P(Lifespan, AfterCreatedStoresBrowserAndTakesCookieManager)
{
    BrowserSet set(7);
    auto handler = makeHandler();
    runOnEngine(0, [&] { EXPECT_EQ(handler->OnAfterCreated(set.get()), S_OK); });

    EXPECT_EQ(handler->browser().get(), set.get());
    EXPECT_EQ(handler->cookieManager().get(), static_cast<IJSApiCefCookieManager *>(set.cookies.get()));
    EXPECT_EQ(CallLog::instance().count(QStringLiteral("context.GetCookieManager")), 1);
    EXPECT_EQ(CallLog::instance().threadOf(QStringLiteral("cookies.SetHttpCookieEnabled(0)")), 0);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnAfterCreated browser: 0x")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("OnAfterCreated already has m_browser")));

    // A second browser replaces the first; the cookie manager is kept.
    BrowserSet second(8);
    runOnEngine(0, [&] { handler->OnAfterCreated(second.get()); });
    EXPECT_EQ(handler->browser().get(), second.get());
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnAfterCreated already has m_browser")));
    EXPECT_EQ(CallLog::instance().count(QStringLiteral("context.GetCookieManager")), 1);
    EXPECT_EQ(CallLog::instance().count(QStringLiteral("cookies.SetHttpCookieEnabled(0)")), 2);

    runOnEngine(0, [&] { handler->OnBeforeClose(second.get()); });
    EXPECT_FALSE(handler->browser());
    handler.clear();
    set.unlink();
    second.unlink();
}

// Closing releases in order: the window registration, the loading stopped,
// the IO side on thread 5, then the handler's browser.
TEST_P(Lifespan, BeforeCloseReleasesInOrder)
{
    BrowserSet set(3);
    auto handler = makeHandler();
    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
    const int32_t browserRefsBefore = refCount(set.get());
    set.browser->setLoading(true);
    hostsim::clearLog();
    const int64_t ioTasksBefore = hostsim::tasksRun(5);

    runOnEngine(0, [&] { EXPECT_EQ(handler->OnBeforeClose(set.get()), S_OK); });

    EXPECT_FALSE(handler->browser());
    EXPECT_EQ(refCount(set.get()), browserRefsBefore - 1);
    // Loading was stopped once, on thread 0, before the browser went.
    EXPECT_EQ(CallLog::instance().count(QStringLiteral("browser3.StopLoad")), 1);
    EXPECT_EQ(CallLog::instance().threadOf(QStringLiteral("browser3.StopLoad")), 0);
    // The IO-side release hopped to thread 5.
    EXPECT_GE(hostsim::tasksRun(5), ioTasksBefore + 1);

    const auto lines = hostsim::logLines();
    QStringList order;
    for (const auto &line : lines)
        for (const QString &key : {QStringLiteral("OnBeforeClose, m_browser"),
                                   QStringLiteral("UnhookChromeWidgetWinProc"),
                                   QStringLiteral("removeBrowser, m_browser")})
            if (line.message.startsWith(key))
                order << key;
    EXPECT_EQ(order, (QStringList{QStringLiteral("OnBeforeClose, m_browser"),
                                  QStringLiteral("UnhookChromeWidgetWinProc"),
                                  QStringLiteral("removeBrowser, m_browser")}));
    handler.clear();
    set.unlink();
}

// A close of another browser runs every step but leaves the handler's own.
TEST_P(Lifespan, BeforeCloseOfAnotherBrowserKeepsOwn)
{
    BrowserSet own(1);
    BrowserSet other(2);
    auto handler = makeHandler();
    runOnEngine(0, [&] { handler->OnAfterCreated(own.get()); });
    runOnEngine(0, [&] { handler->OnBeforeClose(other.get()); });

    EXPECT_EQ(handler->browser().get(), own.get());
    EXPECT_EQ(CallLog::instance().count(QStringLiteral("browser2.StopLoad")), 1);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("removeBrowser")));

    runOnEngine(0, [&] { handler->OnBeforeClose(own.get()); });
    EXPECT_FALSE(handler->browser());
    handler.clear();
    own.unlink();
    other.unlink();
}

// removeBrowser and releaseIoThreadObject called elsewhere post themselves,
// and the posted tasks hold the handler only until they ran.
TEST_P(Lifespan, ReleaseStepsPostThemselves)
{
    BrowserSet set(4);
    auto handler = makeHandler();
    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
    set.browser->setLoading(true);
    const int32_t handlerRefs = refCount(static_cast<IClientHandler *>(handler.get()));
    const int64_t ioBefore = hostsim::tasksRun(5);

    std::atomic<bool> done{false};
    std::thread other([&] {
        handler->removeBrowser();
        handler->releaseIoThreadObject();
        done = true;
    });
    other.join();
    ASSERT_TRUE(done.load());
    ASSERT_TRUE(hostsim::waitEngineIdle());

    EXPECT_FALSE(handler->browser());
    EXPECT_EQ(CallLog::instance().threadOf(QStringLiteral("browser4.StopLoad")), 0);
    EXPECT_GE(hostsim::tasksRun(5), ioBefore + 1);
    EXPECT_EQ(refCount(static_cast<IClientHandler *>(handler.get())), handlerRefs);
    handler.clear();
    set.unlink();
}

// CloseBrowser from any thread closes through the host on thread 0.
TEST_P(Lifespan, CloseBrowserRunsOnThreadZero)
{
    auto handler = makeHandler();
    EXPECT_EQ(handler->CloseBrowser(true), S_FALSE);  // no browser yet
    EXPECT_TRUE(handler->isBrowserClosed());

    BrowserSet set(5);
    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
    EXPECT_EQ(handler->CloseBrowser(true), S_OK);  // from the Qt thread
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(CallLog::instance().count(QStringLiteral("host.CloseBrowser(1)")), 1);
    EXPECT_EQ(CallLog::instance().threadOf(QStringLiteral("host.CloseBrowser(1)")), 0);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("CloseBrowser force_close: 1")));

    runOnEngine(0, [&] { EXPECT_EQ(handler->CloseBrowser(false), S_OK); });
    EXPECT_EQ(CallLog::instance().threadOf(QStringLiteral("host.CloseBrowser(0)")), 0);

    runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });
    handler.clear();
    set.unlink();
}

// The engine's close request: the second flag always, the first only with
// the allow-close switch, whatever the call.
TEST_P(Lifespan, DoCloseFlags)
{
    struct Case {
        bool allowClose;
        bool firstIn;
        bool firstOut;
    };
    const Case cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const Case &c : cases) {
        auto handler = makeHandler();
        handler->setAllowClose(c.allowClose);
        for (int call = 0; call < 2; ++call) {
            bool first = c.firstIn;
            bool second = false;
            runOnEngine(0, [&] { EXPECT_EQ(handler->DoClose(nullptr, &first, &second), S_OK); });
            EXPECT_EQ(first, c.firstOut) << "allow " << c.allowClose << " call " << call;
            EXPECT_TRUE(second);
        }
    }
}

// The browser exception goes nowhere without a proxy and makes no thread
// assertion from any thread.
TEST_P(Lifespan, BrowserExceptionWithoutProxy)
{
    auto handler = makeHandler();
    EXPECT_EQ(handler->OnBrowserException(3), S_OK);
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
}

VTEST_ENGINE_LAYOUTS(Lifespan);
