// The client handler's keyboard, focus, developer-tools and native-window
// rules where no engine browser exists: answers, out-parameters and logs.
#include "browserhost/temp_window_win.h"
#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QPoint>

namespace {

vbase::qz_comptr<VxCefHandlerObject> handler(int focusMode)
{
    vbase::qz_comptr<VxCefHandlerObject> h;
    h.attach(vtest::newHandler());
    h->SetFocusMode(focusMode);
    return h;
}

TEST(HandlerRules, SetFocusDuringTheFirstLoadFollowsTheFocusMode)
{
    struct Row {
        int mode;
        bool cancel;
    };
    for (const Row row : {Row{1, true}, Row{0, false}, Row{2, false}}) {
        SCOPED_TRACE(row.mode);
        hostsim::clearLog();
        auto h = handler(row.mode);
        ASSERT_TRUE(h->initialLoad());
        bool cancel = !row.cancel;
        EXPECT_EQ(h->OnSetFocus(nullptr, 1, &cancel), S_OK);
        EXPECT_EQ(cancel, row.cancel);
        EXPECT_EQ(hostsim::findLog(QStringLiteral("OnSetFocus, source=1, not initial, return no")).size(),
                  row.cancel ? 1 : 0);
        EXPECT_EQ(h->OnSetFocus(nullptr, 0, nullptr), S_OK);  // no out-parameter: nothing written
    }
}

TEST(HandlerRules, KeysWithoutALiveWebViewAreNotHandledAndSendNothing)
{
    hostsim::setWebDebugEnabled(true);
    auto h = handler(1);
    JSAPIKeyEvent f12;
    f12.type = 2;
    f12.windowsKeyCode = 0x7B;
    bool handled = true;
    EXPECT_EQ(h->OnKeyEvent(nullptr, f12, nullptr, &handled), S_OK);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(h->hasDevTools());
    // The pre-key callback marks F12 as a shortcut; null out-pointers are
    // left alone.
    bool shortcut = false;
    handled = false;
    EXPECT_EQ(h->OnPreKeyEvent(nullptr, f12, nullptr, &shortcut, &handled), S_OK);
    EXPECT_TRUE(shortcut);
    EXPECT_FALSE(handled);
    EXPECT_EQ(h->OnPreKeyEvent(nullptr, f12, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(h->OnKeyEvent(nullptr, f12, nullptr, nullptr), S_OK);
    hostsim::setWebDebugEnabled(false);
    shortcut = false;
    h->OnPreKeyEvent(nullptr, f12, nullptr, &shortcut, &handled);
    EXPECT_FALSE(shortcut);
}

TEST(HandlerRules, DeveloperToolsWithoutABrowser)
{
    auto h = handler(1);
    EXPECT_FALSE(h->hasDevTools());
    EXPECT_EQ(h->showDevTools(QPoint(0, 0)), E_FAIL);
    EXPECT_FALSE(h->hasDevTools());
    EXPECT_EQ(h->closeDevTools(), S_FALSE);
    EXPECT_EQ(h->recordFocusWnd(true), S_OK);
}

TEST(HandlerRules, NativeWindowCommandsWithoutAWebView)
{
    auto h = handler(1);
    hostsim::clearLog();
    EXPECT_EQ(h->SetChromeRenderWidget(nullptr), S_FALSE);
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("SubclassChromeRenderWidget")).isEmpty());

    // A dead handle: the system error is logged, the answer stays S_OK.
    HWND gone = vtest::engineWindow(nullptr, 0);
    DestroyWindow(gone);
    EXPECT_EQ(h->SetChromeRenderWidget(gone), S_OK);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("SubclassChromeRenderWidget ::SetWindowSubclass failed! ErrorCode 1400"))
                  .size(),
              1);

    // The widget window's procedure answers the default one, proxy or not.
    HWND window = vtest::engineWindow(nullptr, 0);
    win32model::setDefWindowProcAnswer(0x0201, 42);
    EXPECT_EQ(h->OnChromeWidgetWinMessage(window, 0x0201, 0, 0), 42);
    EXPECT_EQ(h->OnChromeRenderWidgetWinMessage(window, 0x0247, WPARAM(0x10) << 16, 0), 0);
    DestroyWindow(window);

    // The hidden window only while the browser host made it.
    EXPECT_EQ(h->getTempWindowHandle(), TempWindowWin::windowHandle());
}

} // namespace
