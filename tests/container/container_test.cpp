// The web view's container window: creation, colour, geometry on resize,
// repaint, re-parenting and teardown with the widget.

#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include "entry/module_entry.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_container.h"
#include "hostsim/testing_win32.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>

// Reaches the members the browser attachment and the off-screen switch set.
struct VxCefWebViewPrivateTestAccess {
    static void setBrowser(VxCefWebViewPrivate *p, IJSApiCefBrowser *browser) { p->m_browser = browser; }
    static void setOsrEnabled(VxCefWebViewPrivate *p, bool on) { p->m_osrEnabled = on; }
    static bool containerCreated(VxCefWebViewPrivate *p) { return p->m_containerCreated; }
    static HWND containerWindow(VxCefWebViewPrivate *p) { return p->m_containerWindow; }
    // Drops the container and makes the next creation real again.
    static void forgetContainer(VxCefWebViewPrivate *p)
    {
        p->destroyContainerWindow();
        p->m_containerCreated = false;
    }
};

namespace {

using Access = VxCefWebViewPrivateTestAccess;

using vtest::hwnd;

using vtest::engineWindow;

HWND desktopWindow() { return hwnd(QApplication::desktop()->winId()); }


int width(const RECT &r) { return r.right - r.left; }
int height(const RECT &r) { return r.bottom - r.top; }

using vtest::sendResize;

class Container : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostsim::clearLog();
        hostsim::setLogEcho(false);
        parent.resize(640, 480);
    }
    void TearDown() override
    {
        if (view) {
            Access::setBrowser(d(), nullptr);
            view.reset();
        }
        win32model::clearFailures();
        hostsim::setDpiScale(1.0);
    }

    // A web view under the parent, with its container made (whether or not
    // the constructor already made it).
    VxCefWebView *makeView()
    {
        view = vtest::makeWebView(&parent);
        d()->createContainerWindow();
        return view.get();
    }
    VxCefWebViewPrivate *d() const { return view->webViewPrivate(); }
    HWND container() const { return Access::containerWindow(d()); }

    // Gives the view a browser whose window sits in the container, as
    // browser creation leaves it.
    HWND attachBrowser()
    {
        const HWND w = engineWindow(container());
        browser->host()->window = w;
        Access::setBrowser(d(), browser.get());
        return w;
    }

    QWidget parent;
    // Outlives the view; its host answers the engine window.
    const vbase::qz_comptr<vtest::RecordingBrowser> browser = [] {
        auto b = vtest::makeFake<vtest::RecordingBrowser>();
        b->setHost(vtest::makeFake<vtest::RecordingBrowserHost>());
        return b;
    }();
    std::unique_ptr<VxCefWebView> view;
};

} // namespace

TEST_F(Container, CreatedOnceHiddenUnderTheDesktopWindowWithItsExtendedStyle)
{
    makeView();
    const HWND first = container();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Access::containerCreated(d()));
    d()->createContainerWindow(); // a second call changes nothing
    EXPECT_EQ(container(), first);
    EXPECT_EQ(win32model::liveWindowCount(L"VCefContainerWindow"), 1);

    for (const bool showWithoutActivating : {false, true}) {
        SCOPED_TRACE(showWithoutActivating);
        Access::forgetContainer(d());
        view->setAttribute(Qt::WA_ShowWithoutActivating, showWithoutActivating);
        d()->createContainerWindow();
        const auto w = win32model::window(container());
        ASSERT_TRUE(w.exists);
        EXPECT_EQ(w.className, L"VCefContainerWindow");
        EXPECT_EQ(w.windowName, L"");
        EXPECT_EQ(w.style, static_cast<DWORD>(WS_CHILD));
        EXPECT_EQ(w.exStyle, showWithoutActivating ? 0u : 0x08000000u);
        EXPECT_EQ(w.parent, desktopWindow());
        EXPECT_EQ(width(w.rect), 0);
        EXPECT_EQ(height(w.rect), 0);
        EXPECT_FALSE(w.visible);
        EXPECT_EQ(win32model::liveWindowCount(L"VCefContainerWindow"), 1);
    }
    EXPECT_EQ(VxCefWebViewPrivate::containerWindowClassName(), std::wstring(L"VCefContainerWindow"));
}

// Two web views share one class registration and one class brush; the theme
// gives the colour, white when it names none.
TEST_F(Container, TwoViewsRegisterTheClassOnceAndShareTheThemeBrush)
{
    makeView();
    EXPECT_EQ(win32model::brushColour(win32model::classBackground(L"VCefContainerWindow")), RGB(255, 255, 255));

    hostsim::setThemeBackground(QStringLiteral("VCefContainerWindow"), QColor(10, 20, 30));
    VxCefWebView second(&parent, nullptr, Qt::WindowFlags(), 0);
    second.webViewPrivate()->createContainerWindow();
    const HWND other = Access::containerWindow(second.webViewPrivate());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, container());

    EXPECT_EQ(win32model::callCount("RegisterClassExW"), 1);
    EXPECT_EQ(d()->containerBackgroundColor(), QColor(10, 20, 30));
    EXPECT_EQ(win32model::brushColour(win32model::classBackground(L"VCefContainerWindow")), RGB(10, 20, 30));
    EXPECT_EQ(win32model::liveBrushCount(), 1); // the replaced brush was freed
    EXPECT_EQ(hostsim::findLog(QStringLiteral("Set container windows background color: 10 20 30, return: ")).size(), 1);
    EXPECT_EQ(win32model::liveWindowCount(L"VCefContainerWindow"), 2);
}

TEST_F(Container, AFailedCreationIsLoggedAndLeavesEveryOperationHarmless)
{
    win32model::failCall("CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY);
    makeView();
    EXPECT_EQ(container(), nullptr);
    EXPECT_TRUE(Access::containerCreated(d()));
    const auto lines = hostsim::findLog(QStringLiteral("Create container windows fail, error: 8"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, hostsim::LogLevel::Error);
    EXPECT_EQ(lines[0].tag, QStringLiteral("VxCefWebViewPrivate"));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("Set container windows background color")));

    d()->createContainerWindow(); // not retried
    EXPECT_EQ(win32model::callCount("CreateWindowExW"), 1);
    EXPECT_FALSE(d()->setContainerWindowParent(hwnd(view->winId())));
    d()->showContainerWindow();
    sendResize(view.get(), QSize(800, 600), QSize(640, 480));
    d()->paintEvent(nullptr);
    d()->destroyContainerWindow();
    EXPECT_EQ(win32model::liveWindowCount(), 0);
}

// Re-parenting the container under the widget's window; a refused move
// keeps the old parent and says why.
TEST_F(Container, MovesUnderTheWidgetWindowAndLogsARefusedMove)
{
    makeView();
    const HWND widgetWindow = hwnd(view->winId());

    win32model::failCall("SetParent", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(d()->setContainerWindowParent(widgetWindow));
    EXPECT_EQ(GetParent(container()), desktopWindow());
    const auto lines = hostsim::findLog(QStringLiteral("fail, error: 5"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, hostsim::LogLevel::Error);
    EXPECT_EQ(lines[0].tag, QStringLiteral("VxCefWebViewPrivate"));

    ASSERT_TRUE(d()->setContainerWindowParent(widgetWindow));
    EXPECT_EQ(GetParent(container()), widgetWindow);
    d()->showContainerWindow();
    EXPECT_TRUE(win32model::window(container()).visible);
    d()->hideContainerWindow();
    EXPECT_FALSE(win32model::window(container()).visible);
    d()->showContainerWindow();

    // The widget moves to another parent and back: it keeps its native
    // window, and the container stays inside it.
    QWidget otherParent;
    otherParent.resize(300, 200);
    view->setParent(&otherParent);
    EXPECT_EQ(hwnd(view->winId()), widgetWindow);
    EXPECT_EQ(GetParent(container()), widgetWindow);
    EXPECT_TRUE(win32model::window(container()).visible);
    view->setParent(&parent); // back before otherParent goes
    EXPECT_EQ(GetParent(container()), widgetWindow);
    EXPECT_EQ(win32model::liveWindowCount(L"VCefContainerWindow"), 1);
}

// Windowed and off-screen resizes at host scales 100 %, 150 % and 200 %, with
// the scaling switch on and off; the setting defaults to asynchronous moves.
TEST_F(Container, ResizeSizesTheEngineWindowAndTheContainerWithTheHostScale)
{
    makeView();
    view->move(12, 34);
    const HWND engine = attachBrowser();
    const struct {
        double scale;
        bool scaling;
        bool offScreen;
        int w, h;
        UINT flags;
    } cases[] = {
        {1.0, true, false, 800, 600, 0x4010},  {1.5, true, false, 801, 601, 0x4010},
        {2.0, true, false, 802, 602, 0x4010},  {2.0, false, false, 800, 600, 0x4010},
        {1.5, false, false, 800, 600, 0x4010}, {1.0, true, true, 800, 600, 0x4012},
        {1.5, true, true, 801, 601, 0x4012},   {2.0, true, true, 802, 602, 0x4012},
        {2.0, false, true, 800, 600, 0x4012},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " scaling " << c.scaling << " osr " << c.offScreen);
        hostsim::setDpiScale(c.scale);
        d()->setDpiScaleEnabled(c.scaling);
        Access::setOsrEnabled(d(), c.offScreen);
        sendResize(view.get(), QSize(800, 600), QSize(640, 480));

        const auto b = win32model::window(engine);
        EXPECT_EQ(width(b.rect), c.w);
        EXPECT_EQ(height(b.rect), c.h);
        EXPECT_EQ(b.lastPosFlags, c.flags);
        EXPECT_EQ(b.lastInsertAfter, HWND_TOP);
        if (!c.offScreen) {
            EXPECT_EQ(b.rect.left, 0);
            EXPECT_EQ(b.rect.top, 0);
        }
        const auto w = win32model::window(container());
        EXPECT_EQ(width(w.rect), c.w);
        EXPECT_EQ(height(w.rect), c.h);
        EXPECT_EQ(w.rect.left, 0);
        EXPECT_EQ(w.rect.top, 0);
        EXPECT_EQ(w.lastPosFlags, static_cast<UINT>(SWP_NOACTIVATE));
    }

    // Off-screen the engine window is placed at the widget's global origin.
    Access::setOsrEnabled(d(), true);
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    d()->updateContainerGeometry(origin, QSize(300, 200), SWP_NOACTIVATE);
    EXPECT_EQ(win32model::window(engine).rect.left, origin.x());
    EXPECT_EQ(win32model::window(engine).rect.top, origin.y());
}

TEST_F(Container, ResizeWithoutABrowserOrItsHostTouchesNoWindow)
{
    makeView();
    sendResize(view.get(), QSize(800, 600), QSize(640, 480));
    EXPECT_EQ(win32model::callCount("SetWindowPos"), 0);

    const HWND engine = attachBrowser();
    browser->hostAnswered = false;
    sendResize(view.get(), QSize(800, 600), QSize(640, 480));
    EXPECT_EQ(win32model::callCount("SetWindowPos"), 0);
    EXPECT_EQ(win32model::window(engine).setPosCount, 0);
    EXPECT_EQ(browser->host()->refs(), 1); // no reference kept
}

// Paint repaints the engine window, its first child and that child's first
// child, only while redraw-on-paint is on.
TEST_F(Container, PaintInvalidatesThreeLevelsOfEngineWindowsWhenAskedTo)
{
    makeView();
    const HWND engine = attachBrowser();
    engineWindow(engine);
    engineWindow(engine);
    const HWND child = GetWindow(engine, GW_CHILD);
    const HWND laterSibling = GetWindow(child, GW_HWNDNEXT);
    ASSERT_NE(laterSibling, nullptr);
    const HWND grandChild = engineWindow(child);
    const HWND deeper = engineWindow(grandChild);
    const HWND all[] = {engine, child, laterSibling, grandChild, deeper};

    QPaintEvent paint(QRect(0, 0, 10, 10));
    QApplication::sendEvent(view.get(), &paint);
    d()->paintEvent(nullptr); // as notify(1) runs it
    for (HWND w : all)
        EXPECT_EQ(win32model::window(w).invalidations, 0);

    d()->enableRedrawOnPaint(true);
    QApplication::sendEvent(view.get(), &paint);
    const int expected[] = {1, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(win32model::window(all[i]).invalidations, expected[i]) << i;
    EXPECT_EQ(browser->host()->refs(), 1);
}

// A web view's full life leaves no window of the module behind; the engine
// window still in the container is parked under the message-only parent.
TEST_F(Container, AWidgetsLifeLeavesNoWindowBehind)
{
    IVxWebView *created = CreateCEFWebView(&parent, nullptr, Qt::WindowFlags(), 0);
    ASSERT_NE(created, nullptr);
    auto *webView = static_cast<VxCefWebView *>(created->widget());
    VxCefWebViewPrivate *p = webView->webViewPrivate();
    p->createContainerWindow();
    const HWND containerWindow = Access::containerWindow(p);
    ASSERT_NE(containerWindow, nullptr);
    const HWND engine = engineWindow(containerWindow);
    browser->host()->window = engine;
    Access::setBrowser(p, browser.get());

    parent.show();
    webView->show();
    ASSERT_TRUE(p->setContainerWindowParent(hwnd(webView->winId())));
    p->showContainerWindow();
    webView->resize(900, 700);
    sendResize(webView, QSize(900, 700), QSize(640, 480));
    EXPECT_EQ(width(win32model::window(containerWindow).rect), 900);

    created->Destroy();
    vtest::pumpEvents();
    EXPECT_FALSE(IsWindow(containerWindow));
    EXPECT_EQ(win32model::liveWindowCount(L"VCefContainerWindow"), 0);
    EXPECT_TRUE(IsWindow(engine)); // the engine closes its own window
    EXPECT_TRUE(win32model::window(engine).messageOnly);
    DestroyWindow(engine);
    EXPECT_EQ(win32model::liveWindowCount(), 0);
}

TEST_F(Container, AWidgetWithoutABrowserLeavesNoWindowBehind)
{
    {
        auto parentWidget = std::make_unique<QWidget>();
        IVxWebView *created = CreateCEFWebView(parentWidget.get(), nullptr, Qt::WindowFlags(), 0);
        ASSERT_NE(created, nullptr);
        static_cast<VxCefWebView *>(created->widget())->webViewPrivate()->createContainerWindow();
        parentWidget->show();
        EXPECT_EQ(win32model::liveWindowCount(L"VCefContainerWindow"), 1);
        // The host deletes its window; the view goes with it as a child.
    }
    vtest::pumpEvents();
    EXPECT_EQ(win32model::liveWindowCount(), 0);
}

// With "AsyncSetWindowPos" off the engine window is moved synchronously.
TEST_F(Container, SynchronousEngineMovesWhenTheSettingIsOff)
{
    vtest::setPluginSetting(QStringLiteral("AsyncSetWindowPos"), false);
    makeView();
    const HWND engine = attachBrowser();
    for (const bool offScreen : {false, true}) {
        Access::setOsrEnabled(d(), offScreen);
        sendResize(view.get(), QSize(400, 300), QSize(640, 480));
        EXPECT_EQ(win32model::window(engine).lastPosFlags, offScreen ? 0x12u : 0x10u) << offScreen;
        EXPECT_EQ(width(win32model::window(engine).rect), 400);
        EXPECT_EQ(win32model::window(container()).lastPosFlags, static_cast<UINT>(SWP_NOACTIVATE));
    }
}

// The system user-interface library is loaded by full path for the DPI
// alignment and unloaded after it; the widget's native window is made only
// when the system can align to it.
TEST_F(Container, DpiAlignmentLoadsUser32AndAsksForTheWidgetWindowOnlyWhenItCan)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::wstring system = (folder.path() + QStringLiteral("/system")).toStdWString();
    const std::string user32 = win32model::user32StandInPath(system);
    const struct {
        const char *name;
        win32model::User32StandIn library;
        bool aligned;
    } cases[] = {
        {"no library there", win32model::User32StandIn::None, false},
        {"an older system", win32model::User32StandIn::WithoutDpiExports, false},
        {"per-thread functions", win32model::User32StandIn::WithDpiExports, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(user32.c_str());
        ASSERT_TRUE(win32model::setSystemDirectory(system, c.library));
        using SetFn = DPI_AWARENESS_CONTEXT (*)(DPI_AWARENESS_CONTEXT);
        reinterpret_cast<SetFn>(platformUser32Proc("SetThreadDpiAwarenessContext"))(DPI_AWARENESS_CONTEXT_UNAWARE);
        hostsim::clearLog();
        auto made = vtest::makeWebView();
        EXPECT_EQ(made->internalWinId() != 0, c.aligned);
        if (c.aligned) {
            win32model::setWindowDpiAwareness(hwnd(made->winId()), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
            made->webViewPrivate()->alignThreadDpiAwareness();
        }
        EXPECT_EQ(win32model::threadDpiAwareness(), c.aligned ? DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
                                                               : DPI_AWARENESS_CONTEXT_UNAWARE);
        EXPECT_EQ(hostsim::logContains(QStringLiteral("the DPI Awareness of current thread isn't the same")),
                  c.aligned);
        // Unloaded again after each alignment.
        EXPECT_EQ(dlopen(user32.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    win32model::setSystemDirectory(std::wstring());
    reinterpret_cast<DPI_AWARENESS_CONTEXT (*)(DPI_AWARENESS_CONTEXT)>(
        platformUser32Proc("SetThreadDpiAwarenessContext"))(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}
