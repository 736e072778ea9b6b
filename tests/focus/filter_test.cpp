// The web view's event filter and full screen, against fake engine objects
// whose browser window is a window of the model: the exact native calls.
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "tests/support/private_access.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMoveEvent>
#include <QShowEvent>
#include <QHideEvent>

#include <memory>
#include <string>
#include <vector>

namespace {

using vtest::Access;

// Turns a handle into the decimal text that the journal lines are compared with. The casts pick an
// unsigned std::to_string overload, and a null handle becomes "0".
std::string h(HWND w) { return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w))); }

// Each mode stands for a pair of flags set on the view: Windowed clears both, OsrQtWidget sets
// both, and OsrOwnWindow sets only the off-screen flag.
enum class Mode { Windowed, OsrQtWidget, OsrOwnWindow };
enum class Watched { Widget, TopLevel };
enum class Event { Move, Show, Hide };

// One row sends one event and checks two separate channels: the native window calls and the calls
// on the fake browser host. Empty calls means the journal must stay empty, and a null visibility
// means the host must not be told anything.
struct FilterCase {
    const char *name;
    Mode mode;
    Watched watched;
    Event event;
    bool popup;                       // the engine window has WS_POPUP
    // Expected journal with "W" for the engine window and "P" for the
    // widget's global origin ("x y").
    std::vector<std::string> calls;
    const char *visibility;           // SetWindowVisibility detail, or null
};

// The rows fix who reacts to what. Windowed rows reach the host only for show and hide on the
// widget itself, OsrQtWidget rows expect nothing, and OsrOwnWindow rows act only on events of the
// top-level window. With a popup engine window, show also positions the window before showing it.
const FilterCase kFilterCases[] = {
    {"WindowedWidgetShow", Mode::Windowed, Watched::Widget, Event::Show, false, {}, "1"},
    {"WindowedWidgetHide", Mode::Windowed, Watched::Widget, Event::Hide, false, {}, "0"},
    {"WindowedTopShow", Mode::Windowed, Watched::TopLevel, Event::Show, false, {}, nullptr},
    {"WindowedTopHide", Mode::Windowed, Watched::TopLevel, Event::Hide, false, {}, nullptr},
    {"WindowedTopMove", Mode::Windowed, Watched::TopLevel, Event::Move, true, {}, nullptr},
    {"QtWidgetTopMove", Mode::OsrQtWidget, Watched::TopLevel, Event::Move, true, {}, nullptr},
    {"QtWidgetTopShow", Mode::OsrQtWidget, Watched::TopLevel, Event::Show, true, {}, nullptr},
    {"QtWidgetWidgetHide", Mode::OsrQtWidget, Watched::Widget, Event::Hide, false, {}, nullptr},
    {"OwnWindowTopHide", Mode::OsrOwnWindow, Watched::TopLevel, Event::Hide, false, {"ShowWindow W 0"}, nullptr},
    {"OwnWindowTopShow", Mode::OsrOwnWindow, Watched::TopLevel, Event::Show, false, {"ShowWindow W 5"}, nullptr},
    {"OwnWindowTopShowPopup", Mode::OsrOwnWindow, Watched::TopLevel, Event::Show, true,
     {"SetWindowPos W 0 P 0 0 0x5", "ShowWindow W 5"}, nullptr},
    {"OwnWindowTopMovePopup", Mode::OsrOwnWindow, Watched::TopLevel, Event::Move, true,
     {"SetWindowPos W 0 P 0 0 0x4011"}, nullptr},
    // A plain window moves only before Windows 10 (see the version rows).
    {"OwnWindowTopMove", Mode::OsrOwnWindow, Watched::TopLevel, Event::Move, false, {"MOVE-BEFORE-10"}, nullptr},
    {"OwnWindowWidgetMove", Mode::OsrOwnWindow, Watched::Widget, Event::Move, true, {}, nullptr},
    {"OwnWindowWidgetShow", Mode::OsrOwnWindow, Watched::Widget, Event::Show, true, {}, nullptr},
};

// The Windows version is read once per process: one process per version.
class EventFilterTable : public ::testing::TestWithParam<int> {};

// Runs the whole table under one Windows version. Each row builds its own top level, view, engine
// window and fake engine, so no state of a view carries over to the next row.
TEST_P(EventFilterTable, ExactNativeCalls)
{
    const int version = GetParam();
    win32model::setWindowsVersion(version);
    for (const FilterCase &c : kFilterCases) {
        SCOPED_TRACE(c.name);
        vtest::CallLog::instance().clear();  // addresses of earlier fakes come back
        QWidget top;
        top.resize(300, 200);
        top.move(40, 50);
        auto view = vtest::makeWebView(&top);
        // The view sits at a non-zero offset inside a moved parent, so its global origin differs
        // from its local position and a mix-up of the two would show in the expected coordinates.
        view->move(7, 9);
        VxCefWebViewPrivate *p = view->webViewPrivate();
        Access::setOsrEnabled(p, c.mode != Mode::Windowed);
        Access::setUseQOsrWidget(p, c.mode == Mode::OsrQtWidget);
        HWND engineWindow = vtest::engineWindow(nullptr, WS_VISIBLE | (c.popup ? WS_POPUP : 0));
        vtest::RecordingBrowserSet engine(3, &vtest::CallLog::instance(), engineWindow);
        p->setBrowserForTest(engine.get());
        // Cleared only after the window and the browser are in place, so calls made during setup
        // don't count as reactions to the event.
        win32model::clearCallJournal();

        // The cast gives both branches the common type QObject*, which is what sendEvent takes.
        QObject *target = c.watched == Watched::Widget ? static_cast<QObject *>(view.get()) : &top;
        if (c.event == Event::Move) {
            // The event carries 1,2 although nothing really moves. The expected line uses the
            // view's global origin, so code that took the position from the event would fail.
            // sendEvent delivers at once, so the event can live on the stack and the filter has
            // finished when the call returns.
            QMoveEvent e(QPoint(1, 2), QPoint(0, 0));
            QCoreApplication::sendEvent(target, &e);
        } else if (c.event == Event::Show) {
            QShowEvent e;
            QCoreApplication::sendEvent(target, &e);
        } else {
            QHideEvent e;
            QCoreApplication::sendEvent(target, &e);
        }

        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        std::vector<std::string> expected;
        // Taken by value because the table is const and the placeholders are filled in per run,
        // with new handles each time.
        for (std::string line : c.calls) {
            // The marker stands for a line that depends on the version. Under 0xB0 it becomes a
            // SetWindowPos line; under 0xC0 it is dropped, which leaves an empty expected journal.
            if (line == "MOVE-BEFORE-10") {
                if (version < 0xC0)
                    expected.push_back("SetWindowPos W 0 P 0 0 0x4011");
                continue;
            }
            expected.push_back(line);
        }
        for (std::string &line : expected) {
            // Searching for " W" with its space skips the W inside "SetWindowPos" and
            // "ShowWindow". Every expected line must contain this placeholder: without it find
            // returns npos, adding 1 wraps to 0, and the first character would be overwritten.
            line.replace(line.find(" W") + 1, 1, h(engineWindow));
            // Optional, since ShowWindow lines have no position. With handle 100 and origin 47,59,
            // "SetWindowPos W 0 P 0 0 0x5" becomes "SetWindowPos 100 0 47 59 0 0 0x5".
            const auto at = line.find(" P ");
            if (at != std::string::npos)
                line.replace(at + 1, 1, std::to_string(origin.x()) + " " + std::to_string(origin.y()));
        }
        // Comparing whole vectors checks the order too, and any extra native call fails the row.
        EXPECT_EQ(win32model::callJournal(), expected);
        const auto visibility = engine.host->calls(QStringLiteral("SetWindowVisibility"));
        if (c.visibility) {
            // The size is asserted first because the next line indexes the list.
            ASSERT_EQ(visibility.size(), 1);
            EXPECT_EQ(visibility[0].detail, QLatin1String(c.visibility));
        } else {
            EXPECT_TRUE(visibility.isEmpty());
        }
        // The view lets go of the browser and is destroyed before the fake engine goes out of
        // scope. Without the explicit reset, the engine, declared later, would be destroyed first.
        p->setBrowserForTest(nullptr);
        engine.unlink();
        view.reset();
        DestroyWindow(engineWindow);
    }
}

// Runs every TEST_P of this suite once per value. The generator names them, so 0xB0 gives the
// suffix Before10 and 0xC0 gives Windows10; the suffixes must be unique.
INSTANTIATE_TEST_SUITE_P(Versions, EventFilterTable, ::testing::Values(0xB0, 0xC0),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param < 0xC0 ? std::string("Before10") : std::string("Windows10");
                         });

// The widget's native messages: only a window-position change of a
// separate engine window before Windows 10 moves it; never handled, the
// result never written.
TEST_P(EventFilterTable, NativeEventsMoveTheSeparateWindowBefore10Only)
{
    const int version = GetParam();
    win32model::setWindowsVersion(version);
    struct Case {
        const char *name;
        Mode mode;
        UINT message;
        bool moves;  // before Windows 10
    } const cases[] = {
        {"OwnWindowPositionChanging", Mode::OsrOwnWindow, WM_WINDOWPOSCHANGING, true},
        {"OwnWindowOtherMessage", Mode::OsrOwnWindow, 0x0047, false},
        {"QtWidget", Mode::OsrQtWidget, WM_WINDOWPOSCHANGING, false},
        {"Windowed", Mode::Windowed, WM_WINDOWPOSCHANGING, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vtest::CallLog::instance().clear();
        QWidget top;
        top.move(40, 50);
        auto view = vtest::makeWebView(&top);
        view->move(7, 9);
        VxCefWebViewPrivate *p = view->webViewPrivate();
        Access::setOsrEnabled(p, c.mode != Mode::Windowed);
        Access::setUseQOsrWidget(p, c.mode == Mode::OsrQtWidget);
        // No row here uses WS_POPUP, so the move depends on mode, message and version alone.
        HWND engineWindow = vtest::engineWindow(nullptr, WS_VISIBLE);
        vtest::RecordingBrowserSet engine(3, &vtest::CallLog::instance(), engineWindow);
        p->setBrowserForTest(engine.get());
        win32model::clearCallJournal();

        MSG msg{};
        msg.message = c.message;
        // An arbitrary non-zero value: if nativeEvent wrote a result, even 0, the check after the
        // call would notice.
        long result = 12345;
        EXPECT_FALSE(p->nativeEvent(&msg, &result));
        EXPECT_EQ(result, 12345);
        std::vector<std::string> expected;
        // Both conditions must hold, so under 0xB0 only the first row expects a call, and under
        // 0xC0 none does.
        if (c.moves && version < 0xC0) {
            const QPoint origin = view->mapToGlobal(QPoint(0, 0));
            expected.push_back("SetWindowPos " + h(engineWindow) + " 0 " + std::to_string(origin.x()) + " "
                               + std::to_string(origin.y()) + " 0 0 0x4011");
        }
        EXPECT_EQ(win32model::callJournal(), expected);
        EXPECT_FALSE(p->nativeEvent(nullptr, nullptr));  // no message: nothing read

        p->setBrowserForTest(nullptr);
        engine.unlink();
        view.reset();
        DestroyWindow(engineWindow);
    }
}

// Moves the view from one top-level window to another and sends each a hide event. Silence from
// the first and one ShowWindow from the second show that the filter was taken off the old window
// as well as put on the new one.
TEST(EventFilter, TheTopLevelFilterFollowsTheWidgetToItsNewWindow)
{
    QWidget first, second;
    auto view = vtest::makeWebView(&first);
    VxCefWebViewPrivate *p = view->webViewPrivate();
    Access::setOsrEnabled(p, true);
    Access::setUseQOsrWidget(p, false);
    HWND engineWindow = vtest::engineWindow(nullptr, WS_VISIBLE);
    vtest::RecordingBrowserSet engine(3, &vtest::CallLog::instance(), engineWindow);
    p->setBrowserForTest(engine.get());

    view->setParent(&second);
    // Cleared after the reparenting, so native calls caused by setParent itself are not mistaken
    // for an answer to the hide events.
    win32model::clearCallJournal();
    QHideEvent oldWindow;
    QCoreApplication::sendEvent(&first, &oldWindow);
    EXPECT_TRUE(win32model::callJournal().empty());
    QHideEvent newWindow;
    QCoreApplication::sendEvent(&second, &newWindow);
    EXPECT_EQ(win32model::callJournal(), (std::vector<std::string>{"ShowWindow " + h(engineWindow) + " 0"}));

    p->setBrowserForTest(nullptr);
    engine.unlink();
    view.reset();
    DestroyWindow(engineWindow);
}

// ---- full screen ----

struct FullScreenFixture {
    // Builds a view with an engine window as a child of its container, the state from which full
    // screen is entered. The order matters: the container comes from the view, the window needs
    // the container, and the fake engine needs the window.
    FullScreenFixture()
    {
        view = vtest::makeWebView();
        view->resize(320, 240);
        p = view->webViewPrivate();
        container = Access::containerWindow(p);
        window = vtest::engineWindow(container, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
        // Two extended style bits are set so the tests can see one of them lifted for a moment and
        // then put back.
        SetWindowLongPtrW(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        engine = std::make_unique<vtest::RecordingBrowserSet>(5, &vtest::CallLog::instance(), window);
        p->setBrowserForTest(engine->get());
        win32model::clearCallJournal();
    }
    // Detaches the browser and destroys the view while the engine and its window still exist; the
    // window goes last.
    ~FullScreenFixture()
    {
        p->setBrowserForTest(nullptr);
        engine->unlink();
        view.reset();
        DestroyWindow(window);
    }
    std::unique_ptr<VxCefWebView> view;
    // Not owned: it belongs to the view and is valid only until the view is reset.
    VxCefWebViewPrivate *p = nullptr;
    HWND container = nullptr;
    HWND window = nullptr;
    std::unique_ptr<vtest::RecordingBrowserSet> engine;
};

// Enters and leaves full screen under two system versions, checking the final window state and, on
// entry, the exact sequence of calls.
TEST(FullScreen, RoundTripLeavesExactlyTheChildStyle)
{
    for (int os : {0x100, 0x200}) {
        SCOPED_TRACE(os);
        hostsim::setOSVersion(os);
        FullScreenFixture f;
        // The desktop size differs from the view's 320 by 240, so the size shows which rectangle
        // was applied.
        win32model::setDesktopRect(RECT{0, 0, 1600, 900});
        IVxWebView *web = f.view.get();
        web->fullScreen(true);
        EXPECT_TRUE(web->isFullScreen());
        const win32model::WindowRecord entered = win32model::window(f.window);
        EXPECT_EQ(entered.parent, nullptr);
        EXPECT_EQ(entered.style, 0x10000000u);
        EXPECT_EQ(entered.rect.right - entered.rect.left, 1600);
        EXPECT_EQ(entered.rect.bottom - entered.rect.top, 900);
        EXPECT_EQ(entered.exStyle, DWORD(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));  // restored when lifted

        std::vector<std::string> expected{"SetParent " + h(f.window) + " 0",
                                          "SetWindowLong " + h(f.window) + " style 0x10000000"};
        // Only under 0x200 is the extended style touched: the tool window bit is taken off before
        // the window is resized, leaving 0x8, and put back afterwards as 0x88. Under 0x100 it
        // stays as it was throughout.
        if (os == 0x200)
            expected.push_back("SetWindowLong " + h(f.window) + " exstyle 0x8");
        expected.push_back("SetWindowPos " + h(f.window) + " 0 0 0 1600 900 0x40");
        if (os == 0x200)
            expected.push_back("SetWindowLong " + h(f.window) + " exstyle 0x88");
        EXPECT_EQ(win32model::callJournal(), expected);

        web->fullScreen(true);  // already on: nothing
        // The journal has not been cleared since entry, so an unchanged length proves that the
        // repeated call did nothing.
        EXPECT_EQ(win32model::callJournal().size(), expected.size());

        web->fullScreen(false);
        EXPECT_FALSE(web->isFullScreen());
        const win32model::WindowRecord left = win32model::window(f.window);
        EXPECT_EQ(left.parent, f.container);
        // The bits 0x46000080, the child bit among them, are added to the full screen style
        // 0x10000000.
        EXPECT_EQ(left.style, 0x56000080u);
        EXPECT_EQ(left.rect.right - left.rect.left, 320);
        EXPECT_EQ(left.lastPosFlags, 0x210u);
        const auto focus = f.engine->host->calls(QStringLiteral("SetFocus"));
        // The count covers the whole round trip, so focus is given to the browser exactly once.
        ASSERT_EQ(focus.size(), 1);
        EXPECT_EQ(focus[0].detail, QStringLiteral("1"));
    }
}

TEST(FullScreen, LeavingKeepsTheSystemMenuAndDropsTheFrame)
{
    FullScreenFixture f;
    IVxWebView *web = f.view.get();
    web->fullScreen(true);
    // Replaces the style while in full screen, giving 0x10CE0001. Leaving removes the caption,
    // sizing frame and minimize box, 0x00C60000 together, and adds 0x46000080. The system menu bit
    // and the unrelated low bit survive, which makes 0x56080081.
    SetWindowLongPtrW(f.window, GWL_STYLE, WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | 0x1);
    web->fullScreen(false);
    EXPECT_EQ(win32model::window(f.window).style, 0x56080081u);
}

// No browser is set on this view, so there is no engine window to restyle: the state still follows
// each request, and the journal stays empty.
TEST(FullScreen, WithoutAWindowOnlyTheStateChanges)
{
    auto view = vtest::makeWebView();
    IVxWebView *web = view.get();
    win32model::clearCallJournal();
    web->fullScreen(false);  // already off
    EXPECT_FALSE(web->isFullScreen());
    web->fullScreen(true);
    EXPECT_TRUE(web->isFullScreen());
    EXPECT_TRUE(win32model::callJournal().empty());
    web->fullScreen(false);
    EXPECT_FALSE(web->isFullScreen());
    // Off-screen: nothing, not even the state.
    Access::setOsrEnabled(view->webViewPrivate(), true);
    web->fullScreen(true);
    EXPECT_FALSE(web->isFullScreen());
}

// With interception on, the engine's request is only passed on as a signal, once and with its
// value; the view itself does not enter full screen.
TEST(FullScreen, InterceptionIsKept)
{
    auto view = vtest::makeWebView();
    QList<bool> requests;
    QObject::connect(view.get(), &VxCefWebView::fullScreenModeChange, [&](bool on) { requests << on; });
    view->interceptFullScreenModeChange(true);
    view->webViewPrivate()->OnFullscreenModeChange(true);
    EXPECT_EQ(requests, QList<bool>{true});
    EXPECT_FALSE(view->isFullScreen());
}

// The popup test is static and needs only a handle, so it runs before any view exists. The host
// answer follows the browser set on the view: false before, true after.
TEST(WindowHelpers, PopupAndBrowserHost)
{
    HWND popup = vtest::engineWindow(nullptr, WS_POPUP);
    HWND plain = vtest::engineWindow(nullptr, WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(VxCefWebViewPrivate::isPopupWindow(popup));
    EXPECT_FALSE(VxCefWebViewPrivate::isPopupWindow(plain));
    auto view = vtest::makeWebView();
    EXPECT_FALSE(view->webViewPrivate()->hasBrowserHost());
    vtest::RecordingBrowserSet engine(9);
    view->webViewPrivate()->setBrowserForTest(engine.get());
    EXPECT_TRUE(view->webViewPrivate()->hasBrowserHost());
    view->webViewPrivate()->setBrowserForTest(nullptr);
    engine.unlink();
    DestroyWindow(popup);
    DestroyWindow(plain);
}

TEST(MouseNotices, DragFollowsTheHeldButtonAndSignalsCarryThePoint)
{
    auto view = vtest::makeWebView();
    QList<QPoint> moves, ups;
    // A lambda connected without a context object runs directly inside the emit, so the lists are
    // filled as soon as each notify call returns.
    QObject::connect(view.get(), &VxCefWebView::browserMouseMove, [&](const QPoint &pt) { moves << pt; });
    QObject::connect(view.get(), &VxCefWebView::browserLbuttonUp, [&](const QPoint &pt) { ups << pt; });
    view->webViewPrivate()->notifyBrowserMouseMove(QPoint(3, -4));
    // The high bit of a key state means the key is down. One move is sent before this and one
    // after, and both must be signalled with their points unchanged, negative coordinates
    // included.
    win32model::setKeyState(VK_LBUTTON, SHORT(0x8000));
    view->webViewPrivate()->notifyBrowserMouseMove(QPoint(5, 6));
    view->webViewPrivate()->notifyBrowserLButtonUp(QPoint(7, 8));
    EXPECT_EQ(moves, (QList<QPoint>{QPoint(3, -4), QPoint(5, 6)}));
    EXPECT_EQ(ups, QList<QPoint>{QPoint(7, 8)});
    // The model still reports the button as held, so this answer cannot come from the key state
    // having been released.
    EXPECT_FALSE(view->isDragging());
}

} // namespace
