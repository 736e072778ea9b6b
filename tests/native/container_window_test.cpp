/*
 * Exercises the native container window that sits between a host widget and the browser window,
 * using a simulated Win32 layer that records styles, positions, calls and injected failures. A
 * container is created under the desktop widget, moved under the host, shown, resized together
 * with the browser window, and finally destroyed. Window class registration and the asynchronous
 * positioning setting are settled once per process, so checks on them depend on nothing earlier in
 * that process having triggered them.
 */
#include "webview/vxcefcontainerwindow.h"
#include "hostsim/testing.h"
#include "hostsim/testing_win32.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <cstring>

namespace {

using vtest::engineWindow;

// Calling winId() makes Qt create the native window if there is none yet, so the widgets need not
// be shown first.
HWND native(QWidget &w) { return vtest::hwnd(w.winId()); }

class ContainerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests count matching log lines, so each must start from an empty log.
        hostsim::clearLog();
        hostsim::setLogEcho(false);
    }
    // An injected failure would otherwise carry over into the next test.
    void TearDown() override { win32model::clearFailures(); }
    QWidget desktop;
    QWidget host;
};


} // namespace

TEST_F(ContainerWindow, CreatedHiddenUnderTheDesktopWindowAndDestroyedWithItsOwner)
{
    for (bool showWithoutActivating : {false, true}) {
        VxCefContainerWindow container;
        const HWND h = container.create(showWithoutActivating, native(desktop), native(host));
        ASSERT_NE(h, nullptr);
        // A repeated create returns the existing window instead of making a second one.
        EXPECT_EQ(container.create(showWithoutActivating, native(desktop), native(host)), h);
        const auto w = win32model::window(h);
        EXPECT_EQ(w.className, L"VCefContainerWindow");
        // Exact equality also proves that WS_VISIBLE is absent, so the window starts hidden.
        EXPECT_EQ(w.style, static_cast<DWORD>(WS_CHILD));
        // 0x08000000 is WS_EX_NOACTIVATE. It is set when the argument is false and left out when
        // it is true.
        EXPECT_EQ(w.exStyle, showWithoutActivating ? 0u : 0x08000000u);
        EXPECT_EQ(w.parent, native(desktop));
        EXPECT_TRUE(win32model::window(native(desktop)).foreign);
        EXPECT_EQ(w.rect.right, 0);
        EXPECT_EQ(w.rect.bottom, 0);
        EXPECT_FALSE(IsWindowVisible(h));
    }
    // Both containers were destroyed with their owners; the class was made once.
    EXPECT_EQ(win32model::liveWindowCount(), 0);
    EXPECT_EQ(win32model::callCount("RegisterClassExW"), 1);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("Register cef container window class fail")));
}

TEST_F(ContainerWindow, FollowsResizeAndReparentingAndLogsAFailedSetParent)
{
    VxCefContainerWindow container;
    const HWND h = container.create(false, native(desktop), native(host));
    const HWND browser = engineWindow(h);
    ASSERT_NE(browser, nullptr);

    ASSERT_TRUE(container.setParent(native(host)));
    EXPECT_EQ(GetParent(h), native(host));
    container.show();
    EXPECT_TRUE(win32model::window(h).visible);

    // With the flag on, an 800x600 request grows to 801x601 at scale 1.5 and to 802x602 at 2.0. At
    // scale 1.0, or with the flag off, the size stays as requested.
    const struct {
        double scale;
        bool enabled;
        int width, height;
    } cases[] = {{1.0, true, 800, 600}, {1.5, true, 801, 601}, {2.0, true, 802, 602}, {2.0, false, 800, 600}};
    for (const auto &c : cases) {
        container.updateGeometry(browser, QPoint(0, 0), QSize(800, 600), SWP_NOACTIVATE, c.scale, c.enabled);
        const auto b = win32model::window(browser);
        EXPECT_EQ(b.rect.right - b.rect.left, c.width) << c.scale;
        EXPECT_EQ(b.rect.bottom - b.rect.top, c.height) << c.scale;
        // 0x4010 is the caller's SWP_NOACTIVATE (0x10) plus SWP_ASYNCWINDOWPOS (0x4000). The extra
        // bit goes to the browser window only; the container gets the caller's flags unchanged, as
        // checked below.
        EXPECT_EQ(b.lastPosFlags, 0x4010u); // the setting defaults to asynchronous
        EXPECT_EQ(b.lastInsertAfter, HWND_TOP);
        const auto w = win32model::window(h);
        EXPECT_EQ(w.rect.right, c.width);
        EXPECT_EQ(w.lastPosFlags, static_cast<UINT>(SWP_NOACTIVATE));
    }

    // ERROR_INVALID_PARAMETER is 87, the number looked for in the log. A failed call returns false
    // and leaves the window under its former parent.
    win32model::failCall("SetParent", ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(container.setParent(native(desktop)));
    EXPECT_EQ(GetParent(h), native(host));
    const auto lines = hostsim::findLog(QStringLiteral("fail, error: 87"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, hostsim::LogLevel::Error);
    EXPECT_EQ(lines[0].tag, QStringLiteral("VxCefWebViewPrivate"));

    // The engine window is moved out of the way, not destroyed, when the
    // container goes.
    container.destroy();
    EXPECT_FALSE(IsWindow(h));
    // Windows destroys child windows along with their parent, so the browser window has to be
    // moved to a message-only parent before the container goes.
    EXPECT_TRUE(win32model::window(browser).messageOnly);
    // The container does not own the browser window, so the test must destroy it to bring the live
    // count to 0.
    DestroyWindow(browser);
    EXPECT_EQ(win32model::liveWindowCount(), 0);
}

TEST_F(ContainerWindow, SynchronousMovesWhenTheSettingSaysSo)
{
    // Must come before the first updateGeometry, because that call fixes the value for the rest of
    // the process.
    vtest::setPluginSetting(QStringLiteral("AsyncSetWindowPos"), false);
    VxCefContainerWindow container;
    const HWND browser = engineWindow(container.create(false, native(desktop), native(host)));
    container.updateGeometry(browser, QPoint(10, 20), QSize(300, 200), SWP_NOACTIVATE | SWP_NOMOVE, 1.0, true);
    // 0x12 is SWP_NOMOVE (0x2) plus SWP_NOACTIVATE (0x10), with no asynchronous bit added.
    EXPECT_EQ(win32model::window(browser).lastPosFlags, 0x12u);
    vtest::setPluginSetting(QStringLiteral("AsyncSetWindowPos"), true);
    container.updateGeometry(browser, QPoint(0, 0), QSize(300, 200), SWP_NOACTIVATE, 1.0, true);
    EXPECT_EQ(win32model::window(browser).lastPosFlags, 0x10u); // read once per process
}

// Registration is tried once even when it fails: the second container does not retry, so there is
// one line with error 8 (ERROR_NOT_ENOUGH_MEMORY). Each create still fails by itself with 1407,
// the Windows error for an unknown window class, hence two of those lines.
TEST_F(ContainerWindow, ClassRegistrationFailureIsLoggedOnceWithItsError)
{
    win32model::failCall("RegisterClassExW", ERROR_NOT_ENOUGH_MEMORY);
    VxCefContainerWindow first;
    EXPECT_EQ(first.create(false, native(desktop), native(host)), nullptr);
    VxCefContainerWindow second;
    EXPECT_EQ(second.create(false, native(desktop), native(host)), nullptr);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("Register cef container window class fail, err: 8")).size(), 1);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("Create container windows fail, error: 1407")).size(), 2);
    EXPECT_EQ(win32model::callCount("RegisterClassExW"), 1);
}

// Both containers share one window class, so the white set through b also replaces the colour set
// through a. The replaced brush has to be deleted, which leaves a single live one.
TEST_F(ContainerWindow, BackgroundBrushIsClassWideAndNotLeaked)
{
    VxCefContainerWindow a;
    VxCefContainerWindow b;
    a.create(false, native(desktop), native(host));
    b.create(false, native(desktop), native(host));
    a.setBackgroundColor(QColor(10, 20, 30));
    b.setBackgroundColor(QColor(255, 255, 255));
    EXPECT_EQ(win32model::brushColour(win32model::classBackground(L"VCefContainerWindow")), 0xffffff);
    EXPECT_EQ(win32model::liveBrushCount(), 1);
    // This line comes from the first call, when the class had no earlier brush to hand back.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("Set container windows background color: 10 20 30, return: 0")));
}

TEST_F(ContainerWindow, ThreadDpiAwarenessFollowsTheWidgetWindow)
{
    const HWND widget = native(host);
    win32model::setWindowDpiAwareness(widget, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::wstring system = (folder.path() + QStringLiteral("/system")).toStdWString();

    using SetFn = DPI_AWARENESS_CONTEXT (*)(DPI_AWARENESS_CONTEXT);
    // Starts the thread at an awareness that differs from the widget's, so that a later alignment
    // is visible.
    reinterpret_cast<SetFn>(platformUser32Proc("SetThreadDpiAwarenessContext"))(DPI_AWARENESS_CONTEXT_UNAWARE);
    ASSERT_TRUE(win32model::setSystemDirectory(system, win32model::User32StandIn::WithoutDpiExports));
    int asked = 0;
    // The window is passed as a callable so that it is asked for only when needed. Without the DPI
    // exports the function returns before calling it, and the counter stays 0.
    VxCefContainerWindow::alignThreadDpiAwareness([&] {
        ++asked;
        return widget;
    });
    EXPECT_EQ(win32model::threadDpiAwareness(), DPI_AWARENESS_CONTEXT_UNAWARE); // an older system: skipped
    EXPECT_EQ(asked, 0);

    ASSERT_TRUE(win32model::setSystemDirectory(system, win32model::User32StandIn::WithDpiExports));
    VxCefContainerWindow container;
    // The thread must be aligned before the window is made, because a new window takes the DPI
    // awareness of the thread that creates it.
    const HWND h = container.create(false, native(desktop), widget);
    EXPECT_EQ(win32model::threadDpiAwareness(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    EXPECT_EQ(win32model::window(h).dpiAwareness, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("the DPI Awareness of current thread isn't the same")).size(), 1);
    // The thread already matches the widget here, so no second mismatch line is logged.
    VxCefContainerWindow::alignThreadDpiAwareness(widget);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("the DPI Awareness of current thread isn't the same")).size(), 1);
    win32model::setSystemDirectory(std::wstring());
}

TEST_F(ContainerWindow, RepaintReachesThreeLevelsOfEngineWindows)
{
    VxCefContainerWindow container;
    const HWND browser = engineWindow(container.create(false, native(desktop), native(host)));
    const HWND child = engineWindow(browser);
    const HWND grandChild = engineWindow(child);
    // This fourth level exists only to show where the walk stops: the browser window and two
    // levels below it are repainted once, anything deeper is not.
    const HWND deeper = engineWindow(grandChild);
    VxCefContainerWindow::invalidateBrowserWindows(browser);
    EXPECT_EQ(win32model::window(browser).invalidations, 1);
    EXPECT_EQ(win32model::window(child).invalidations, 1);
    EXPECT_EQ(win32model::window(grandChild).invalidations, 1);
    EXPECT_EQ(win32model::window(deeper).invalidations, 0);
}
