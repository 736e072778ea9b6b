// Keys, focus, developer tools and the engine's native windows as the
// simulated engine plays them, in both engine thread layouts.
#include "browserhost/vxhostbrowserapp.h"
#include "entry/module_entry.h"
#include "hostapi/cef_objects.h"
#include "hostapi/host_events.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/private_access.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

const QString kPage = QStringLiteral("https://pages.test/keys");

// Counts since the last clearInputPlayRecords(), so callers clear first when they need an exact
// number.
int countOps(const QString &op)
{
    int n = 0;
    for (const auto &r : hostsim::inputPlayRecords())
        n += r.op == op ? 1 : 0;
    return n;
}

// Runs each test on a web view inside a shown, active top-level window, with a page loaded. Tests
// play input through the simulated engine by the browser's identifier, call settle(), and then
// read the engine's records, the window model or the view's signals.
class EngineInput : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::scriptPage(kPage, hostsim::ScriptedPage());
        m_top = std::make_unique<QWidget>();
        m_top->resize(500, 400);
        // The widget is a child of m_top, which would delete it along with itself. The fixture
        // keeps a plain pointer and deletes the view before the window.
        IVxWebView *web = CreateCEFWebView(m_top.get(), nullptr, Qt::Widget, 0);
        ASSERT_TRUE(web);
        m_view = static_cast<VxCefWebView *>(web);
        m_top->show();
        // The focus rules depend on which window is active, so the test window is made active
        // explicitly.
        QApplication::setActiveWindow(m_top.get());
        bool loaded = false;
        QObject::connect(m_view, &VxCefWebView::loadFinished, [&loaded](bool) { loaded = true; });
        web->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), m_profile.path() + QStringLiteral("/c"),
                           m_profile.path() + QStringLiteral("/k"));
        ASSERT_TRUE(vtest::waitUntil([&] { return loaded; }));
        // value(0) gives a default record when no browser was created. The assertion on its window
        // then stops the test.
        m_record = hostsim::createdBrowsers().value(0);
        ASSERT_NE(m_record.window, nullptr);
        m_id = m_record.identifier;
        // Loading the page leaves records of its own. Clearing them lets the tests count only the
        // input they play.
        hostsim::clearInputPlayRecords();
    }
    void TearDown() override
    {
        // A test that already deleted the view has set the pointer to null, which makes this a
        // no-op. The view must go before m_top, or it would be deleted twice.
        delete m_view;
        m_top.reset();
        // Browsers close asynchronously, so this waits for the last one before stopping the engine
        // and checking that it is clean.
        vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; });
        vtest::stopEngineExpectingClean();
    }
    void settle()
    {
        // Queued Qt events may give the engine work, and the engine's work may queue new Qt
        // events. Hence one pump before waiting for the engine and another after it.
        vtest::pumpEvents();
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
    }
    IVxWebView *web() { return m_view; }
    vbase::qz_comptr<IJSApiCefBrowserHost> host()
    {
        vbase::qz_comptr<IJSApiCefBrowserHost> h;
        // GetHost hands the interface back through an out parameter, and receive() lends the smart
        // pointer's slot for it. The returned pointer then keeps the host alive for the caller.
        m_record.browser->GetHost(h.receive());
        return h;
    }
    // The total since the browser was created; nothing here resets it. Tests take the number
    // before and after an action and compare the difference.
    int hostCalls(const QString &op)
    {
        int n = 0;
        for (const auto &c : hostsim::fakeCallsOf(host().get()))
            n += c.op == op ? 1 : 0;
        return n;
    }
    HWND devToolsWindow()
    {
        // The tools window is recognised by its title alone, and a null result means that none is
        // open.
        for (HWND w : win32model::liveWindows())
            if (win32model::window(w).windowName == L"DevTool")
                return w;
        return nullptr;
    }

    QTemporaryDir m_profile;
    std::unique_ptr<QWidget> m_top;
    VxCefWebView *m_view = nullptr;
    hostsim::BrowserRecord m_record;
    int m_id = 0;
};

TEST_P(EngineInput, KeyTableOpensDeveloperToolsOnlyForItsKeys)
{
    struct Press {
        int key;
        uint32_t modifiers;
    };
    QList<int> keyTypes;
    QObject::connect(m_view, &VxCefWebView::keyBoardEvent, [&](int, int, int type) { keyTypes << type; });
    for (bool debug : {false, true}) {
        hostsim::setWebDebugEnabled(debug);
        for (int key : {0x7B, 0x77}) {
            // Two debug settings, two keys and six modifier values make 24 presses. Tools open for
            // four of them, all with debug on: 0x7B with modifiers 0 or 8, and 0x77 with 4 or 6.
            for (uint32_t modifiers : {0u, 8u, 2u, 4u, 256u, 6u}) {
                SCOPED_TRACE(QStringLiteral("debug %1 key %2 modifiers %3").arg(debug).arg(key).arg(modifiers).toStdString());
                hostsim::clearInputPlayRecords();
                keyTypes.clear();
                const int shown = hostCalls(QStringLiteral("ShowDevTools"));
                hostsim::pressKey(m_id, key, modifiers);
                settle();
                // 0x7B compares the whole modifier value, so any other bit blocks it. 0x77 tests
                // only bit 4, so 6, which is 4 and 2 together, opens the tools too.
                const bool opens = debug && ((key == 0x7B && (modifiers == 0 || modifiers == 8))
                                             || (key == 0x77 && (modifiers & 4)));
                EXPECT_EQ(hostCalls(QStringLiteral("ShowDevTools")) - shown, opens ? 1 : 0);
                EXPECT_EQ(keyTypes, (QList<int>{0, 2}));  // every key reaches the host
                const auto records = hostsim::inputPlayRecords();
                ASSERT_EQ(records.size(), 4);
                for (const auto &r : records) {
                    if (r.op == QLatin1String("OnKeyEvent")) {
                        EXPECT_TRUE(r.handled);
                    } else {
                        // The shortcut mark does not follow the opening of the tools: 0x77 with
                        // modifier 4 opens them but is not marked.
                        EXPECT_EQ(r.shortcut, debug && key == 0x7B && (modifiers == 0 || modifiers == 8));
                        EXPECT_EQ(r.thread, 0);
                    }
                }
                if (opens) {
                    EXPECT_TRUE(web()->hasDevTools());
                    // Closes the tools so that the next round starts without any. The wait is
                    // needed because the tools browser goes away asynchronously.
                    web()->closeDevTools();
                    ASSERT_TRUE(vtest::waitUntil([&] { return hostsim::devToolsBrowserId(m_id) == 0; }));
                    EXPECT_FALSE(web()->hasDevTools());
                }
            }
        }
    }
}

TEST_P(EngineInput, F12OpensOneDevToolWindowThatItsCloseButtonCloses)
{
    hostsim::setWebDebugEnabled(true);
    hostsim::pressKey(m_id, 0x7B, 0);
    ASSERT_TRUE(vtest::waitUntil([&] { return devToolsWindow() != nullptr; }));
    settle();
    const win32model::WindowRecord tools = win32model::window(devToolsWindow());
    EXPECT_EQ(tools.style, 0x16CF0000u);
    EXPECT_EQ(tools.parent, nullptr);
    EXPECT_EQ(win32model::liveWindowCount(L"Chrome_WidgetWin_0"), 2);
    EXPECT_TRUE(web()->hasDevTools());

    // Closed by its own button: the web view learns it from the host.
    hostsim::closeDevToolsByButton(m_id);
    ASSERT_TRUE(vtest::waitUntil([&] { return devToolsWindow() == nullptr; }));
    EXPECT_FALSE(web()->hasDevTools());

    // Ctrl+F8 on the engine's widget window, through the command interface.
    win32model::setKeyState(VK_CONTROL, SHORT(0x8000));
    // An arbitrary value that is easy to recognise. Finding it as the result below proves that the
    // message was passed on to the default procedure even though it opened the tools.
    win32model::setDefWindowProcAnswer(WM_KEYUP, 77);
    // WM_KEYUP carries the key in wParam but not the state of Ctrl, which therefore has to come
    // from the key state set above.
    hostsim::hostSendsChromeWidgetMessage(m_id, WM_KEYUP, 0x77, 0);
    ASSERT_TRUE(vtest::waitUntil([&] { return devToolsWindow() != nullptr; }));
    settle();
    ASSERT_EQ(countOps(QStringLiteral("OnChromeWidgetWinMessage")), 1);
    EXPECT_EQ(hostsim::inputPlayRecords().last().result, 77);  // the default window procedure's answer
}

TEST_P(EngineInput, APointerReachesTheWebViewThroughTheSubclassChain)
{
    QList<QList<uint>> seen;
    QObject::connect(m_view, &VxCefWebView::chromeRenderWidgetWinMessage,
                     [&](uint w, uint m, uint wp, uint lp) { seen << QList<uint>{w, m, wp, lp}; });
    hostsim::hostSetsChromeRenderWidget(m_id);
    hostsim::hostSetsChromeRenderWidget(m_id);  // a second call keeps one subclass
    settle();
    // The render widget is the first child of the browser's window. The check for an empty list
    // keeps front() from being called on one.
    HWND render = win32model::window(m_record.window).children.empty() ? nullptr : win32model::window(m_record.window).children.front();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(win32model::window(render).subclasses.size(), 1u);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("already subclassed")));

    struct Row {
        UINT message;
        WPARAM wParam;
        int x, y;
        bool cursor;
        bool focus;
    };
    // Bit 0x10 in the high word of wParam, that is 0x100000. Of the rows with this bit, pointer
    // updates must move the cursor, a pointer release must set the focus, and the key message must
    // do neither.
    const WPARAM first = WPARAM(0x10) << 16;
    const Row rows[] = {
        {WM_POINTERUPDATE, 0, 10, 20, false, false},
        {WM_POINTERUPDATE, first, -5, 30, true, false},
        {WM_POINTERUPDATE, first | (WPARAM(0xABCD) << 32), 6, -7, true, false},
        {WM_POINTERUP, 0, 1, 1, false, false},
        {WM_POINTERUP, first, 1, 1, false, true},
        {WM_KEYUP, first, 1, 1, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        seen.clear();
        // The journal is emptied for each row, since equal coordinates occur in several rows and
        // would be counted again.
        win32model::clearCallJournal();
        const int focusBefore = hostCalls(QStringLiteral("SetFocus"));
        // x goes into the low word and y into the high word. Passing each through an unsigned 16
        // bit value stops the sign of a negative number from spilling over: (-5, 30) becomes
        // 0x001EFFFB.
        const LPARAM lParam = LPARAM((uint32_t(uint16_t(int16_t(row.y))) << 16) | uint16_t(int16_t(row.x)));
        hostsim::sendRenderWidgetMessage(m_id, row.message, row.wParam, lParam);
        settle();
        int cursorMoves = 0;
        for (const auto &line : win32model::callJournal())
            if (line == "SetCursorPos " + std::to_string(row.x) + " " + std::to_string(row.y))
                ++cursorMoves;
        EXPECT_EQ(cursorMoves, row.cursor ? 1 : 0);
        EXPECT_EQ(hostCalls(QStringLiteral("SetFocus")) - focusBefore, row.focus ? 1 : 0);
        // Each message is forwarded exactly once, including those that cause no action, such as
        // the key message.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0][0], uint(reinterpret_cast<uintptr_t>(render) & 0xFFFFFFFFu));
        EXPECT_EQ(seen[0][1], row.message);
        // The signal carries 32 bit values, so the window handle, wParam and lParam arrive cut to
        // their low half. The row with 0xABCD above bit 32 checks that this part is dropped and
        // does not disturb the rest.
        EXPECT_EQ(seen[0][2], uint(row.wParam & 0xFFFFFFFFu));
        EXPECT_EQ(seen[0][3], uint(uintptr_t(lParam) & 0xFFFFFFFFu));
    }
    // The render widget is the engine's: messages come from its thread.
    EXPECT_EQ(win32model::foreignThreadSends(render), 0);
}

TEST_P(EngineInput, TheParentHearsOfTheReleaseBeforeTheCallbackReturns)
{
    // Starts at -1 to tell "the slot did not run" from 0, which means that it ran before the
    // release was recorded. A 1 would mean that it ran too late. It is atomic because the direct
    // connection runs the slot in the emitting thread, which may be the engine's.
    std::atomic<int> releasesBefore{-1};
    QObject::connect(m_view, &VxCefWebView::syncBrowserLbuttonUp, m_view,
                     [&] { releasesBefore = countOps(QStringLiteral("OnWindowLButtonUp")); }, Qt::DirectConnection);
    QList<QPoint> ups, moves;
    QObject::connect(m_view, &VxCefWebView::browserLbuttonUp, [&](const QPoint &p) { ups << p; });
    QObject::connect(m_view, &VxCefWebView::browserMouseMove, [&](const QPoint &p) { moves << p; });
    hostsim::browserMouseMove(m_id, 4, -2);
    hostsim::browserLButtonUp(m_id, 9, 8);
    // The two signals below are checked only after this, while the direct one has stored its
    // answer by then.
    settle();
    EXPECT_EQ(releasesBefore.load(), 0);
    EXPECT_EQ(ups, QList<QPoint>{QPoint(9, 8)});
    EXPECT_EQ(moves, QList<QPoint>{QPoint(4, -2)});
}

TEST_P(EngineInput, FocusRulesAndTheFocusMapAcrossActivation)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    // The focus map is keyed by the native handle of the top-level window and holds the browser
    // window that last had the focus there.
    const HWND top = reinterpret_cast<HWND>(m_top->winId());

    // The first load is over: the page may take the focus while visible.
    hostsim::requestFocus(m_id, 1);
    settle();
    ASSERT_EQ(countOps(QStringLiteral("OnSetFocus")), 1);
    // Not cancelled means that the browser may take the focus, and the map must then name its
    // window.
    EXPECT_FALSE(hostsim::inputPlayRecords()[0].cancel);
    EXPECT_EQ(app->GetFocusWnd(top), m_record.window);

    // Focus to another control of the active window clears the entry.
    hostsim::blurBrowser(m_id);
    settle();
    EXPECT_EQ(app->GetFocusWnd(top), nullptr);

    // Focus back, then the window is deactivated: the entry stays.
    hostsim::requestFocus(m_id, 1);
    settle();
    // The order matters. The window is inactive before the browser loses the focus, so the loss
    // does not count as a move to another control and the entry is kept for the next activation.
    QApplication::setActiveWindow(nullptr);
    vtest::pumpEvents();
    hostsim::blurBrowser(m_id);
    settle();
    EXPECT_EQ(app->GetFocusWnd(top), m_record.window);

    // Activated again: the browser gets the focus back.
    const int focusBefore = hostCalls(QStringLiteral("SetFocus"));
    QApplication::setActiveWindow(m_top.get());
    settle();
    // A lower bound, because one activation may set the focus more than once.
    EXPECT_GE(hostCalls(QStringLiteral("SetFocus")) - focusBefore, 1);

    // A hidden browser window refuses the focus.
    ShowWindow(m_record.window, SW_HIDE);
    hostsim::clearInputPlayRecords();
    hostsim::requestFocus(m_id, 0);
    settle();
    ASSERT_EQ(countOps(QStringLiteral("OnSetFocus")), 1);
    EXPECT_TRUE(hostsim::inputPlayRecords()[0].cancel);
    // The refusal must also keep the focus message from being sent, not only return a cancel flag.
    EXPECT_EQ(countOps(QStringLiteral("WM_SETFOCUS")), 0);
    // The text has to match the logged line letter for letter, including its spelling.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnSetFocus, source=0, not visable, return no")));

    // The entry goes with the browser.
    delete m_view;
    // TearDown deletes m_view too, so the pointer must be null after the test has deleted the view
    // itself.
    m_view = nullptr;
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    EXPECT_EQ(app->GetFocusWnd(top), nullptr);
}

TEST_P(EngineInput, AFullLifeLeavesOnlyTheHiddenWindow)
{
    hostsim::setWebDebugEnabled(true);
    web()->fullScreen(true);
    EXPECT_TRUE(web()->isFullScreen());
    // Full screen detaches the browser window from its parent. Together with the tools and the
    // subclass set up next, this gives the deletion below the most to undo.
    EXPECT_EQ(win32model::window(m_record.window).parent, nullptr);
    web()->showDevTools();
    hostsim::hostSetsChromeRenderWidget(m_id);
    ASSERT_TRUE(vtest::waitUntil([&] { return devToolsWindow() != nullptr; }));
    settle();
    HWND render = win32model::window(m_record.window).children.empty() ? nullptr : win32model::window(m_record.window).children.front();
    EXPECT_EQ(win32model::window(render).subclasses.size(), 1u);

    delete m_view;
    m_view = nullptr;
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    settle();
    // One window in total and one of this class, so the window that remains is the hidden one.
    EXPECT_EQ(win32model::liveWindowCount(), 1);
    EXPECT_EQ(win32model::liveWindowCount(L"Client_TempWindow"), 1);
    for (HWND w : win32model::liveWindows())
        EXPECT_TRUE(win32model::window(w).subclasses.empty());
}

TEST_P(EngineInput, TheHostFailureEventIsReadOnlyFromItsOwnClass)
{
    QObject *hub = hostsim::jsIpcEventHub();
    ASSERT_NE(hub, nullptr);
    const QString id = m_view->webViewPrivate()->loadUrlTrace()->ids.browserId;
    // Both reports of an event the host's web-view trace received: the web
    // state query and the performance trace.
    auto reported = [](const QString &event) {
        // Counts both kinds of report, so an event that is handled once gives 2, as the last check
        // expects.
        int n = 0;
        for (const hostsim::TraceCall &call : hostsim::webviewTraceCalls())
            n += call.event == event && (call.op == QLatin1String("QueryEvent") || call.op == QLatin1String("ReportPerf"));
        return n;
    };
    // The engine browser exists: a process failure is not this view's.
    hostsim::sendBrowserFailureEvent(hub, 0, id);
    EXPECT_EQ(reported(QStringLiteral("BrowserProcessFailed")), 0);
    // Another view's id, another kind, another class: nothing.
    hostsim::sendBrowserFailureEvent(hub, 1, QStringLiteral("{other}"));
    hostsim::sendBrowserFailureEvent(m_top.get(), 7, id);
    // Has the type number of the failure event but not its class. A type number alone does not
    // prove the class, so the receiver must ignore this event and not read fields it does not
    // have.
    QEvent foreign(QEvent::Type(VBrowserFailureEvent::kType));
    QCoreApplication::sendEvent(m_view, &foreign);
    EXPECT_EQ(reported(QStringLiteral("CreateBrowserFailed")), 0);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("browser failure event of unknown kind 7 ignored")));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("browser failure event of an unknown class ignored")));
    // The one event that fits in all respects: known kind, right class and this view's id. It is
    // sent last, so the zero counts above cannot come from a hub that delivers nothing.
    hostsim::sendBrowserFailureEvent(hub, 1, id);
    EXPECT_EQ(reported(QStringLiteral("CreateBrowserFailed")), 2);
}

VTEST_ENGINE_LAYOUTS(EngineInput);

class FailedCreation : public vtest::EngineLayoutTest {
protected:
    // Replaces the base class's TearDown and does not wait for browsers, so the test itself has to
    // see the last one go.
    void TearDown() override { vtest::stopEngineExpectingClean(); }
};

TEST_P(FailedCreation, ACreationFailureLetsALaterRequestGoOut)
{
    QTemporaryDir profile;
    // The engine accepts the request and the failure comes later. Until the view hears of it, the
    // request counts as pending.
    hostsim::setCreateBrowserFailsLater(true);
    std::unique_ptr<VxCefWebView> view(static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)));
    IVxWebView *web = view.get();
    auto create = [&] {
        web->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), profile.path() + QStringLiteral("/c"),
                           profile.path() + QStringLiteral("/k"));
    };
    create();
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::createBrowserCalls().size() == 1; }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    // Three create() calls are made in this test, but only two may reach the engine, because this
    // one arrives while the first is still open.
    create();  // still waiting for the first
    EXPECT_EQ(hostsim::createBrowserCalls().size(), 1);
    // Kind 1 with the view's own id ends the pending state. Without this event the next create()
    // would be held back like the one before it.
    hostsim::sendBrowserFailureEvent(view.get(), 1, view->webViewPrivate()->loadUrlTrace()->ids.browserId);
    hostsim::setCreateBrowserFailsLater(false);
    create();
    EXPECT_TRUE(vtest::waitUntil([&] { return web->isBrowserCreated(); }));
    EXPECT_EQ(hostsim::createBrowserCalls().size(), 2);
    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

VTEST_ENGINE_LAYOUTS(FailedCreation);

} // namespace
