/*
 * Drives three native helpers against a simulated Win32 layer: the hidden temp window, the
 * subclassing that passes render widget messages to a router, and the lookup of the smart network
 * library. The fixture resets that layer, registers a window class before each test, and takes the
 * router and the temp window down afterwards. The message tests read one shared trace, written by
 * both the window procedure and the router, so the order of the steps is checked as well as their
 * number. The library tests first replace the lookup's environment, then go through the handler
 * with simulated modules.
 */
#include "browserhost/chrome_render_widget_router.h"
#include "handler/smart_network.h"
#include "browserhost/temp_window_win.h"
#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"

#include <gtest/gtest.h>

#include <QLibrary>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Both the window procedure and the router append here, so a test can compare how their entries
// interleave. It has to be cleared before each message under test, since creating a window can
// also leave entries.
std::vector<std::string> g_seen;

// Stands for the widget's original procedure: an entry from here proves that the subclass passed
// the message on. The message is written in decimal, so WM_POINTERUP (0x0247) reads "proc:583".
LRESULT browserProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    g_seen.push_back("proc:" + std::to_string(m));
    return DefWindowProcW(h, m, w, l);
}

// Counts references without deleting itself at zero, so a test can keep it on the stack, see the
// moment of the last release in the trace, and use it again.
struct RecordingRouter : ChromeRenderWidgetRouter {
    struct Call {
        HWND browser;
        HWND widget;
        UINT message;
    };
    std::vector<Call> calls;
    // The owner's reference and the routes' own; at 0 the router is gone.
    int references = 1;
    // Runs inside route(), after the call has been recorded, so a test can change the installed
    // router while a message is still being routed.
    std::function<void()> inRoute;
    void route(HWND browserWindow, HWND renderWidget, UINT message, WPARAM, LPARAM) override
    {
        // The count is taken on entry: 2 means the owner's reference plus one held for the route
        // in progress.
        g_seen.push_back("router:" + std::to_string(message) + " refs:" + std::to_string(references));
        calls.push_back(Call{browserWindow, renderWidget, message});
        if (inRoute)
            inRoute();
    }
    void addRouteReference() override { ++references; }
    void releaseRouteReference() override
    {
        if (--references == 0)
            g_seen.push_back("router gone");
    }
};

class NativeHelpers : public ::testing::Test {
protected:
    // The class is registered after the reset so that it belongs to the state the test runs in.
    // Without it the "EngineWindow" windows could not be created.
    void SetUp() override
    {
        win32model::reset();
        hostsim::clearLog();
        hostsim::setLogEcho(false);
        g_seen.clear();
        WNDCLASSEXW wc;
        std::memset(&wc, 0, sizeof wc);
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &browserProc;
        wc.lpszClassName = L"EngineWindow";
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    // The router goes first because the tests keep theirs on the stack. The temp window is
    // destroyed while the model still knows its handle, and only then is the model reset.
    void TearDown() override
    {
        setChromeRenderWidgetRouter(nullptr);
        TempWindowWin::destroyInstance();
        win32model::reset();
    }
};

} // namespace

TEST_F(NativeHelpers, TempWindowIsHiddenAndGoesWithItsObject)
{
    EXPECT_EQ(TempWindowWin::windowHandle(), nullptr);
    TempWindowWin *first = TempWindowWin::create();
    // A second create() hands back the existing object. The single CreateTempWindow log line below
    // confirms that no second window was attempted.
    EXPECT_EQ(TempWindowWin::create(), first);
    const HWND h = TempWindowWin::windowHandle();
    ASSERT_NE(h, nullptr);
    const auto w = win32model::window(h);
    EXPECT_EQ(w.className, L"Client_TempWindow");
    EXPECT_EQ(w.style, 0x02CF0000u);
    EXPECT_EQ(w.exStyle, static_cast<DWORD>(WS_EX_NOACTIVATE));
    EXPECT_EQ(w.rect.right - w.rect.left, 1);
    EXPECT_EQ(w.rect.bottom - w.rect.top, 1);
    EXPECT_EQ(w.parent, nullptr);
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(win32model::liveWindowCount(L"Client_TempWindow"), 1);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("CreateTempWindow")).size(), 1);

    TempWindowWin::destroyInstance();
    EXPECT_EQ(TempWindowWin::windowHandle(), nullptr);
    // Without a class name the count covers windows of every class, so nothing else may be left
    // either.
    EXPECT_EQ(win32model::liveWindowCount(), 0);

    // A second set-up in the process finds the class registered: logged, and
    // still a working window.
    TempWindowWin::create();
    EXPECT_NE(TempWindowWin::windowHandle(), nullptr);
    // Error 1410 is ERROR_CLASS_ALREADY_EXISTS: destroying the instance removed its window but
    // left the class registered.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("TempWindowWin CreateTempWindow RegisterClassExW fail, last error:1410")));
}

TEST_F(NativeHelpers, TempWindowCreationFailureIsFatalWithTheError)
{
    // The injected error is 8, the number the log line below has to carry.
    win32model::failCall("CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY);
    TempWindowWin::create();
    EXPECT_EQ(TempWindowWin::windowHandle(), nullptr);
    const auto lines = hostsim::findLog(QStringLiteral("TempWindowWin CreateTempWindow fail, last error:8"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, hostsim::LogLevel::Fatal);
    EXPECT_EQ(lines[0].tag, QStringLiteral("VxCefHandler"));
    // Destroying must also work for an instance that never got a window.
    TempWindowWin::destroyInstance();
    EXPECT_EQ(win32model::liveWindowCount(), 0);
}

TEST_F(NativeHelpers, RenderWidgetMessagesReachTheRouterAndAlwaysGoOn)
{
    RecordingRouter router;
    HWND browser = CreateWindowExW(0, L"EngineWindow", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND widget = CreateWindowExW(0, L"EngineWindow", L"", WS_CHILD, 0, 0, 10, 10, browser, nullptr, nullptr, nullptr);
    // Ids count up from 1 for each window hooked. A null window gives 0 and uses up no id, which
    // is why the next new window further down gets 2.
    const UINT_PTR id1 = subclassChromeRenderWidget(widget, L"VxCefHandler 1");
    const UINT_PTR id2 = subclassChromeRenderWidget(nullptr, L"VxCefHandler 1");
    EXPECT_EQ(id1, 1u);
    EXPECT_EQ(id2, 0u);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("SubclassChromeRenderWidget, subclassId 1, subWnd %1")
                                         .arg(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(widget)))));

    // Without the application nothing is looked up.
    g_seen.clear();
    SendMessageW(widget, WM_POINTERUP, 0, 0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"proc:583"}));
    // With no router installed the hook stops before asking for the parent, so the lookup count
    // stays at zero.
    EXPECT_EQ(win32model::callCount("GetParent"), 0);

    setChromeRenderWidgetRouter(&router);
    g_seen.clear();
    SendMessageW(widget, WM_POINTERUPDATE, 0x100000, 0);
    // Installing takes no reference: the count is 2 only during the route (1 for the owner, 1 for
    // the route) and is back at 1 afterwards. The router comes before the original procedure.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"router:581 refs:2", "proc:581"}));
    EXPECT_EQ(router.references, 1);
    ASSERT_EQ(router.calls.size(), 1u);
    // The browser window is the widget's parent, found when the message arrives.
    EXPECT_EQ(router.calls[0].browser, browser);
    EXPECT_EQ(router.calls[0].widget, widget);

    // Uninstalled and let go by its owner while a message is being routed
    // (the application retired on the Qt thread): the router lives until
    // that route has returned, and the next message finds none.
    router.inRoute = [&router] {
        setChromeRenderWidgetRouter(nullptr);
        router.releaseRouteReference();
    };
    g_seen.clear();
    SendMessageW(widget, WM_POINTERUPDATE, 0x100000, 0);
    // The count goes from 2 to 1 inside the route and to 0 when the route lets go, so "router
    // gone" comes after the route but before the original procedure.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"router:581 refs:2", "router gone", "proc:581"}));
    // Cleared so that the router, once installed again below, does not uninstall itself on a later
    // route.
    router.inRoute = nullptr;
    g_seen.clear();
    SendMessageW(widget, WM_POINTERUPDATE, 0x100000, 0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"proc:581"}));
    // The count reached 0 above, so the owner's reference is put back before the router is
    // installed again.
    router.references = 1;
    setChromeRenderWidgetRouter(&router);

    // A widget that lost its parent: one error line with the error, and the
    // message still goes on.
    HWND loose = CreateWindowExW(0, L"EngineWindow", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(subclassChromeRenderWidget(loose, L"VxCefHandler 1"), 2u);
    g_seen.clear();
    // Keeps an error left by an earlier call out of the log line, which is expected to say 0.
    SetLastError(0);
    SendMessageW(loose, WM_KEYUP, 0, 0);
    // A router is installed, yet there is no router entry: without a parent there is no browser
    // window to report.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"proc:257"}));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("ChromeRenderWidgetSubClassProc GetParent fail! ErrorCode 0")));

    // A second subclassing of the same window keeps the first.
    EXPECT_EQ(subclassChromeRenderWidget(loose, L"VxCefHandler 1"), 2u);
    // The repeated call returns the id already given, 2, and does not stack a second hook that
    // would route each message twice.
    EXPECT_EQ(win32model::window(loose).subclasses.size(), 1u);

    // Failed subclassing is logged with the error.
    HWND third = CreateWindowExW(0, L"EngineWindow", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    win32model::failCall("SetWindowSubclass", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(subclassChromeRenderWidget(third, L"VxCefHandler 1"), 0u);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("SubclassChromeRenderWidget ::SetWindowSubclass failed! ErrorCode 8")));

    // Teardown unhooks and leaves nothing behind.
    ASSERT_EQ(win32model::window(widget).subclasses.size(), 1u);
    // Destroying the parent takes the child widget with it, so the widget needs no call of its
    // own.
    DestroyWindow(browser);
    DestroyWindow(loose);
    DestroyWindow(third);
    EXPECT_FALSE(win32model::window(widget).exists);
    EXPECT_EQ(win32model::liveWindowCount(), 0);
}

namespace {
// Only its address matters: the tests compare the pointer they get back with it.
int g_interceptor = 0;
void *fakeInterceptor() { return &g_interceptor; }
} // namespace

TEST_F(NativeHelpers, SmartNetworkSwitchOffUsesOnlyAnAlreadyLoadedModule)
{
    QTemporaryDir dir;
    smartnetwork::Environment env;
    env.switchOn = [] { return false; };
    env.pluginDirectory = [&] { return dir.path(); };
    env.libraryFileName = [] { return QStringLiteral("libvsmartnetwork.so"); };
    bool loaded = false;
    // The two answers are separate: the return value says whether the module is loaded, while proc
    // stays untouched for an export it does not have.
    env.loadedExport = [&](const char *name, void **proc) {
        if (loaded && std::strcmp(name, "GetSmartNetworkInterceptor") == 0)
            *proc = reinterpret_cast<void *>(&fakeInterceptor);
        return loaded;
    };
    smartnetwork::setEnvironment(env);
    EXPECT_EQ(smartnetwork::interceptor(), nullptr);
    EXPECT_EQ(smartnetwork::library(), nullptr);
    // The lambda captured the flag by reference, so this changes the answer of the environment
    // already installed.
    loaded = true;
    EXPECT_EQ(smartnetwork::interceptor(), &g_interceptor);
    EXPECT_EQ(smartnetwork::resolveFunction(nullptr, true), nullptr);
}

TEST_F(NativeHelpers, SmartNetworkLibraryIsLookedUpOnlyByFullPath)
{
    smartnetwork::Environment env;
    env.switchOn = [] { return true; };
    env.pluginDirectory = [] { return QStringLiteral("plugins/vsmartnetwork"); }; // relative: refused
    env.libraryFileName = [] { return QStringLiteral("libvsmartnetwork.so"); };
    smartnetwork::setEnvironment(env);
    // A relative path would make the result depend on where the process searches, so it ends in
    // null even with the switch on.
    EXPECT_EQ(smartnetwork::library(), nullptr);
    EXPECT_EQ(smartnetwork::interceptor(), nullptr);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("smart network library path refused")));
}

namespace {

// A smart-network library in its plug-in folder: a file on disk, and the
// same full path known to the window model's loader.
struct SmartNetworkPlugin {
    // Members are destroyed after the destructor's body, so the folder outlasts the library's
    // registration.
    QTemporaryDir dir;
    std::wstring path;

    SmartNetworkPlugin()
    {
        hostsim::setPluginPath(QStringLiteral("vsmartnetwork"), dir.path());
        const QString file = dir.path() + QStringLiteral("/vsmartnetwork.dll");
        // An empty file is enough, because the exports come from the registration below. The
        // temporary QFile closes it at the end of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        path = QDir::toNativeSeparators(file).toStdWString();
        win32model::registerLibrary(
            path, {{"GetSmartNetworkInterceptor", reinterpret_cast<FARPROC>(&fakeInterceptor)}});
        // Leaves only loads made by the test itself in the records.
        win32model::clearLoadRecords();
    }
    ~SmartNetworkPlugin()
    {
        win32model::unregisterLibrary(path);
        hostsim::setPluginPath(QStringLiteral("vsmartnetwork"), QString());
        // Switched off again for the next test; the already-loaded test relies on starting with it
        // off.
        hostsim::setProductFeature(QStringLiteral("SmartNetworkSwitch"), false);
    }
};

} // namespace

TEST_F(NativeHelpers, HandlerLoadsTheSmartNetworkLibraryByFullPathWhenTheProductSwitchIsOn)
{
    SmartNetworkPlugin plugin;
    hostsim::setProductFeature(QStringLiteral("SmartNetworkSwitch"), true);
    // With false as the second argument the lookup does not load the library, even though the
    // switch is on.
    EXPECT_EQ(VxCefHandler::resolveSmartNetworkFunction("GetSmartNetworkInterceptor", false), nullptr);
    EXPECT_TRUE(win32model::loadRecords().empty());

    EXPECT_EQ(VxCefHandler::getSmartNetworkInterceptor(), &g_interceptor);
    EXPECT_TRUE(VxCefHandler::smartNetworkLibrary());
    const auto loads = win32model::loadRecords();
    ASSERT_EQ(loads.size(), 1u);  // once per process
    EXPECT_EQ(loads[0].path, plugin.path);
    EXPECT_TRUE(loads[0].loaded);
    EXPECT_TRUE(hostsim::productFeatureQueries().contains(QStringLiteral("SmartNetworkSwitch")));
}

TEST_F(NativeHelpers, HandlerUsesAnAlreadyLoadedSmartNetworkModuleWhateverTheSwitch)
{
    SmartNetworkPlugin plugin;
    EXPECT_EQ(VxCefHandler::getSmartNetworkInterceptor(), nullptr);
    EXPECT_EQ(VxCefHandler::smartNetworkLibrary(), nullptr);  // switch off: nothing loaded
    EXPECT_TRUE(win32model::loadRecords().empty());

    // Another part of the process loads it; the handler finds it by name.
    const HMODULE other = LoadLibraryW(plugin.path.c_str());
    ASSERT_TRUE(other);
    EXPECT_EQ(VxCefHandler::getSmartNetworkInterceptor(), &g_interceptor);
    // Gives back the reference that kept the module loaded for the lookup above.
    FreeLibrary(other);
}

TEST_F(NativeHelpers, ALoadedSmartNetworkModuleWithoutTheExportAnswersNull)
{
    SmartNetworkPlugin plugin;
    hostsim::setProductFeature(QStringLiteral("SmartNetworkSwitch"), true);
    // Another part of the process has loaded a module of that name that
    // lacks the export; the library in the plug-in folder has it.
    QTemporaryDir otherDir;
    const std::wstring other =
        QDir::toNativeSeparators(otherDir.path() + QStringLiteral("/vsmartnetwork.dll")).toStdWString();
    // The same file name in another folder, with an empty export table, so a lookup by name finds
    // a module but no function.
    win32model::registerLibrary(other, {});
    const HMODULE loaded = LoadLibraryW(other.c_str());
    ASSERT_TRUE(loaded);
    // Drops the test's own load, so an empty list below speaks for the handler alone.
    win32model::clearLoadRecords();

    // A loaded module of that name settles the answer even when it lacks the export; the handler
    // does not fall back to the plug-in folder.
    EXPECT_EQ(VxCefHandler::getSmartNetworkInterceptor(), nullptr);
    EXPECT_TRUE(win32model::loadRecords().empty());  // nothing loaded by path

    // Once that module is gone the plug-in folder's library answers.
    FreeLibrary(loaded);
    win32model::unregisterLibrary(other);
    EXPECT_EQ(VxCefHandler::getSmartNetworkInterceptor(), &g_interceptor);
    ASSERT_EQ(win32model::loadRecords().size(), 1u);
    EXPECT_EQ(win32model::loadRecords()[0].path, plugin.path);
}
