// What the life span tells the host: the browser window enters the browser
// host application's chrome-widget map at creation and leaves it at close,
// and the account extension hears of the auth info, in both layouts.
#include "browserhost/vxhostbrowserapp.h"
#include "handler/vxcefhandler.h"
#include "hostsim/testing_host.h"
#include "tests/lifespan/lifespan_fixture.h"

#include <gtest/gtest.h>

using namespace lifespantest;

namespace {


// The handler the map answers for a window on thread 0; null when none.
IClientHandler *registered(VxHostBrowserApp *app, HWND window)
{
    // Captured by reference and read after the call, so the lookup must have finished on thread 0
    // by the time runOnEngine returns.
    IClientHandler *found = nullptr;
    runOnEngine(0, [&] {
        if (app->FindChromeWidget(window, &found) != 0)
            found = nullptr;
    });
    // Released before returning, so the result serves to compare addresses and not to call
    // through.
    if (found)
        found->Release();  // the caller's reference; the map keeps its own
    return found;
}

class HostRegistration : public FakeEngineTest {
protected:
    void SetUp() override
    {
        FakeEngineTest::SetUp();
        // The tests index and count these calls from the start, so a leftover from an earlier test
        // would shift calls[0].
        hostsim::clearOrvExtensionCalls();
    }
};

} // namespace

TEST_P(HostRegistration, BrowserWindowInTheMapFromCreationToClose)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    ASSERT_TRUE(app);
    const HWND window = vtest::engineWindow(nullptr, WS_OVERLAPPED);
    ASSERT_TRUE(window);
    BrowserSet set(11, &CallLog::instance(), window);
    auto handler = makeHandler();

    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
    EXPECT_EQ(handler->browserWindow(), window);
    // The cast picks the handler's IClientHandler address, the same interface the map hands out,
    // so the two pointers can be compared.
    EXPECT_EQ(registered(app, window), static_cast<IClientHandler *>(handler.get()));

    runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });
    EXPECT_EQ(handler->browserWindow(), nullptr);
    // The window still exists here, so a null answer shows that closing the browser removed the
    // entry, not the window's destruction.
    EXPECT_EQ(registered(app, window), nullptr);
    handler.clear();
    set.unlink();
    DestroyWindow(window);
}

TEST_P(HostRegistration, BrowserWithoutWindowIsNotEntered)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    BrowserSet set(12);
    auto handler = makeHandler();
    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
    EXPECT_EQ(handler->browserWindow(), nullptr);
    // Looks up the null handle itself: a browser without a window must not leave an entry under a
    // null key.
    EXPECT_EQ(registered(app, nullptr), nullptr);
    runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });
    handler.clear();
    set.unlink();
}

struct AuthCase {
    int mode;
    // Whether closing adds a reportTrackAuthInfo call after the associateAuthInfoId made at
    // creation.
    bool reported;
};

TEST_P(HostRegistration, AuthInfoBoundAtCreationAndTrackedAtCloseInScriptApiModes)
{
    const AuthCase cases[] = {{1, false}, {2, true}, {3, true}, {0, false}};
    for (const AuthCase &c : cases) {
        // SetUp runs once for the whole test, so each case has to clear the calls of the one
        // before.
        hostsim::clearOrvExtensionCalls();
        // The identifier follows the mode, so mode 2 uses browser 22 and a call carrying another
        // case's browser would not match.
        BrowserSet set(20 + c.mode);
        auto handler = makeHandler(c.mode);
        handler->setAuthInfo(QStringLiteral("auth-a"), QStringLiteral("auth-b"));
        runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
        runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });

        const auto calls = hostsim::orvExtensionCalls();
        // Stops the test before calls[0] is read from an empty list.
        ASSERT_GE(calls.size(), 1) << c.mode;
        EXPECT_EQ(calls[0].op, QStringLiteral("associateAuthInfoId"));
        EXPECT_EQ(calls[0].args, (QVariantList{20 + c.mode, QStringLiteral("auth-a"), QStringLiteral("auth-b")}));
        // The size is tested first, so calls[1] is read only when it exists.
        const bool reported = calls.size() == 2 && calls[1].op == QStringLiteral("reportTrackAuthInfo");
        EXPECT_EQ(reported, c.reported) << c.mode;
        // The exact count also rules out repeated or extra calls: two in modes 2 and 3, one in
        // modes 0 and 1.
        EXPECT_EQ(calls.size(), c.reported ? 2 : 1) << c.mode;
        handler.clear();
        set.unlink();
    }
}

TEST_P(HostRegistration, RegisterAuthInfoOnlyWithAFirstString)
{
    auto handler = makeHandler();
    handler->registerAuthInfo();
    // With no auth strings set, nothing reaches the extension.
    EXPECT_TRUE(hostsim::orvExtensionCalls().isEmpty());
    handler->setAuthInfo(QStringLiteral("auth-a"), QString());
    // An empty second string does not hold the call back; only the first one decides.
    EXPECT_EQ(handler->registerAuthInfo(), S_OK);
    const auto calls = hostsim::orvExtensionCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].op, QStringLiteral("registerAuthInfo"));
    // The first two arguments are compared as a list; the third is pointer-sized and is read out
    // by type below.
    EXPECT_EQ(calls[0].args.mid(0, 2), (QVariantList{QStringLiteral("auth-a"), QString()}));
    EXPECT_EQ(calls[0].args.at(2).value<quintptr>(), quintptr(0));
}

VTEST_ENGINE_LAYOUTS(HostRegistration);
