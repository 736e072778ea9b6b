// Attaching the engine's browser to the web view: where its windows go,
// what a failed re-parenting reports, the two signals, handler adoption and
// the loss of the browser after an engine exception.

#include "tests/support/fakes.h"
#include "tests/support/private_access.h"

#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_win32.h"
#include "tests/support/fixture.h"

#include <QSignalSpy>

#include <cstring>
#include <memory>

namespace {

using vtest::RecordingBrowser;
using vtest::RecordingBrowserExt;
using vtest::RecordingBrowserHost;
using vtest::engineWindow;

using vtest::hwnd;


// Equal to WS_CAPTION together with the 0x00070000 that the fixture gives the browser window, so a
// result of zero proves that each of these bits was removed.
constexpr DWORD kFrameBits = 0x00C70000;
// Used as a mask that must be present in full; a window may have further style bits without
// failing the check.
constexpr DWORD kChildVisibleClip = 0x56000000;

// A web view under a 640x480 parent, with its container window and a
// browser whose window is a framed child of the container.
struct Attached {
    QWidget parent;
    // Declared after parent, so it would be destroyed first in any case. A child widget that is
    // deleted first takes itself off its parent, which then does not delete it again.
    std::unique_ptr<VxCefWebView> view;
    VxCefWebViewPrivate *p = nullptr;
    // The fixture owns the first reference and gives it back in the destructor. The 7 is the id
    // expected in sigBrowserCreated.
    RecordingBrowser *browser = new RecordingBrowser(7);
    RecordingBrowserHost *host = nullptr;
    HWND container = nullptr;
    HWND browserWindow = nullptr;
    QStringList fired;

    Attached()
    {
        parent.resize(640, 480);
        view = vtest::makeWebView(&parent);
        // Deliberately different from the parent's size, so that a resize during the attachment
        // can be told from none.
        view->resize(100, 100);
        p = view->webViewPrivate();
        // The container has to exist first, because the browser window is created as its child.
        p->createContainerWindow();
        container = vtest::Access::containerWindow(p);
        EXPECT_NE(container, nullptr);
        browserWindow = engineWindow(container, WS_CHILD | WS_CAPTION | 0x00070000);
        host = new RecordingBrowserHost(browserWindow);
        browser->setHost(host);
        // Both receivers append to one list, so the tests can check the order of the signals as
        // well as their number. They capture this, so an Attached must stay where it was built.
        QObject::connect(view.get(), &VxCefWebView::browserCreated, [this] { fired << QStringLiteral("browserCreated"); });
        QObject::connect(view.get(), &VxCefWebView::sigBrowserCreated,
                         [this](int id) { fired << QStringLiteral("sigBrowserCreated(%1)").arg(id); });
    }
    ~Attached()
    {
        // The order matters: the view lets go of the browser and is destroyed, and only then must
        // the count be back to the fixture's single reference. A higher count means that the view
        // kept one.
        vtest::dropBrowser(view.get());
        view.reset();
        EXPECT_EQ(browser->refs(), 1);
        browser->Release();
        host->Release();
        // Failures that a test armed but did not use up must not reach the next one.
        win32model::clearFailures();
    }
    // The temporary pointer has dropped its reference again when this returns, so a count of 2
    // afterwards means the fixture's reference and the view's.
    void attach() { p->OnBrowserCreated(qz_stdptr<IJSApiCefBrowser>(browser)); }
    win32model::WindowRecord containerRecord() const { return win32model::window(container); }
    win32model::WindowRecord browserRecord() const { return win32model::window(browserWindow); }
};

TEST(Attach, WindowedUnderAParentWidget)
{
    Attached a;
    // The log is cleared after the setup, so the single OnBrowserCreated line counted below comes
    // from this attachment.
    hostsim::clearLog();
    a.attach();
    // The view started at 100x100 and has been grown to its parent's size.
    EXPECT_EQ(a.view->size(), QSize(640, 480));
    const auto c = a.containerRecord();
    EXPECT_EQ(c.parent, hwnd(a.view->winId()));
    EXPECT_EQ(c.style & kChildVisibleClip, kChildVisibleClip);
    const auto b = a.browserRecord();
    EXPECT_EQ(b.parent, a.container);
    EXPECT_EQ(b.style & kFrameBits, 0u);
    EXPECT_EQ(b.style & kChildVisibleClip, kChildVisibleClip);
    // Measured as differences, so the check is about the size and not the position of the window.
    EXPECT_EQ(b.rect.right - b.rect.left, 640);
    EXPECT_EQ(b.rect.bottom - b.rect.top, 480);
    EXPECT_EQ(a.fired, QStringList({QStringLiteral("browserCreated"), QStringLiteral("sigBrowserCreated(7)")}));
    EXPECT_TRUE(a.view->isBrowserCreated());
    EXPECT_EQ(a.browser->refs(), 2);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("OnBrowserCreated")).size(), 1);
    // Not visible: the window visibility is left alone.
    EXPECT_TRUE(a.host->calls(QStringLiteral("SetWindowVisibility")).isEmpty());
}

TEST(Attach, ThePopupPolicyReachesTheBrowserAfterTheSignals)
{
    Attached a;
    RecordingBrowserExt *ext = a.browser->answerExtension();
    // Stays -1 if the signal never arrives, so the expected 0 also proves that the receiver ran.
    int sentBeforeSignal = -1;
    QObject::connect(a.view.get(), &VxCefWebView::browserCreated, [&] {
        sentBeforeSignal = ext->calls(QStringLiteral("SetPopupPolicy")).size();
        VxWebViewPopupPolicy policy;
        policy.allowPopups = true;
        policy.openAsClonedWebView = false;
        // Called from inside the signal, when the browser must already be usable: this call alone
        // accounts for the first of the two policies sent.
        static_cast<IVxWebView *>(a.view.get())->setPopupPolicy(policy);
    });
    a.attach();
    EXPECT_EQ(sentBeforeSignal, 0);
    const auto calls = ext->calls(QStringLiteral("SetPopupPolicy"));
    ASSERT_EQ(calls.size(), 2);
    // Once when the receiver set it, once more at the end of the attachment.
    EXPECT_EQ(calls[0].detail, QStringLiteral("1, 0"));
    EXPECT_EQ(calls[1].detail, QStringLiteral("1, 0"));
}

TEST(Attach, WithoutTheResizeAttributeTheWidgetKeepsItsSize)
{
    Attached a;
    // Only this one attribute is taken out of the default set, so the unchanged size can be put
    // down to it.
    a.view->setWebViewAttributes(VxWebViewAttr_Default & ~VxWebViewAttr_ResizeToParentOnCreate);
    a.attach();
    EXPECT_EQ(a.view->size(), QSize(100, 100));
}

TEST(Attach, AVisibleWindowedViewShowsTheBrowserWindow)
{
    Attached a;
    // Showing the parent also shows the child view, and the attachment then has to pass that
    // visibility on to the browser window.
    a.parent.show();
    a.attach();
    const auto calls = a.host->calls(QStringLiteral("SetWindowVisibility"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].detail, QStringLiteral("1"));
}

struct AdminCase {
    const char *name;
    bool admin;              // the token is in the Administrators group
    const char *failing;     // the token call that fails, or null
    const char *flag;        // the administrator flag logged
    int checks;              // CheckTokenMembership calls
    int frees;               // FreeSid calls
};

// The administrator check only adds a flag to the log line. If the identifier cannot be allocated,
// there is nothing to check or free, hence 0 and 0. If the membership call fails, the identifier
// must still be freed, hence 1 and 1, and the flag is 0 although the user is an administrator.
TEST(Attach, AFailedReparentingIsLoggedWithoutRetryForOtherErrors)
{
    const AdminCase cases[] = {
        {"administrator", true, nullptr, "_isAdmin_1", 1, 1},
        {"plain user", false, nullptr, "_isAdmin_0", 1, 1},
        {"no identifier", true, "AllocateAndInitializeSid", "_isAdmin_0", 0, 0},
        {"no membership answer", true, "CheckTokenMembership", "_isAdmin_0", 1, 1},
    };
    for (const AdminCase &c : cases) {
        SCOPED_TRACE(c.name);
        Attached a;
        win32model::setUserIsAdmin(c.admin);
        // The token call fails with 8 and SetParent with 5. Finding 5 in the log proves that the
        // first error was saved before the token calls could overwrite it.
        if (c.failing)
            win32model::failCall(c.failing, 8);
        win32model::failCall("SetParent", 5);
        hostsim::clearLog();
        // The call counters are not reset between cases, so each case compares with the values
        // taken here.
        const int checks = win32model::callCount("CheckTokenMembership");
        const int frees = win32model::callCount("FreeSid");
        a.attach();
        // The error of SetParent is logged, not one of the token calls.
        const auto lines = hostsim::findLog(QStringLiteral("OnBrowserCreated_setParent_status_5_parentWinId_"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].message.endsWith(QLatin1String(c.flag))) << lines[0].message.toStdString();
        EXPECT_EQ(win32model::callCount("CheckTokenMembership") - checks, c.checks);
        EXPECT_EQ(win32model::callCount("FreeSid") - frees, c.frees);
        EXPECT_EQ(win32model::liveSidCount(), 0);
        EXPECT_FALSE(hostsim::logContains(QStringLiteral("OnBrowserCreated_setParent_retry")));
        // Placed and announced all the same.
        EXPECT_EQ(a.containerRecord().style & kChildVisibleClip, kChildVisibleClip);
        EXPECT_EQ(a.browserRecord().style & kFrameBits, 0u);
        EXPECT_EQ(a.fired, QStringList({QStringLiteral("browserCreated"), QStringLiteral("sigBrowserCreated(7)")}));
    }
    // The setting belongs to the window model and not to the fixture, so it would otherwise last
    // beyond this test.
    win32model::setUserIsAdmin(false);
}

// The widget's top-level window, as the window model sees it.
HWND topLevelOf(VxCefWebView *view)
{
    return ::GetAncestor(hwnd(view->winId()), 2);
}

// The last two fields differ because a retry is logged only when it fails as well: one failure
// gives a silent retry, two give a logged one.
struct RetryCase {
    const char *name;
    DWORD error;
    bool topmost;
    int failures;       // SetParent calls that fail in a row
    bool retried;       // the container was made topmost and re-parented again
    bool retryLogged;   // the second failure was logged
};

TEST(Attach, AFailedReparentingIsRetriedOnlyForError87UnderATopmostWindow)
{
    const RetryCase cases[] = {
        {"access denied under topmost", 5, true, 1, false, false},
        {"invalid parameter under topmost", 87, true, 1, true, false},
        {"invalid parameter twice under topmost", 87, true, 2, true, true},
        {"invalid parameter under normal window", 87, false, 1, false, false},
    };
    // SetWindowPos calls of an attachment without any failure.
    int baseSetPos = 0;
    {
        Attached a;
        const int before = win32model::callCount("SetWindowPos");
        a.attach();
        baseSetPos = win32model::callCount("SetWindowPos") - before;
    }
    for (const RetryCase &c : cases) {
        Attached a;
        HWND top = topLevelOf(a.view.get());
        ASSERT_NE(top, nullptr) << c.name;
        ::SetWindowLongPtrA(top, -20, c.topmost ? 0x8 : 0);
        // Armed after the fixture is built, so that the failures hit the SetParent calls of the
        // attachment and not those of the setup.
        win32model::failCall("SetParent", c.error, c.failures);
        hostsim::clearLog();
        hostsim::clearDcEvents();
        const int setParentsBefore = win32model::callCount("SetParent");
        const int setPosBefore = win32model::callCount("SetWindowPos");
        a.attach();
        // The log holds the window handle as a signed 32-bit decimal number, so the expected text
        // is built by the same conversion.
        const QString parentId = QString::number(qint32(reinterpret_cast<intptr_t>(hwnd(a.view->winId()))));
        // The underscore at the end keeps a longer number that begins with the same digits from
        // matching.
        const auto lines = hostsim::findLog(QStringLiteral("OnBrowserCreated_setParent_status_%1_parentWinId_%2_")
                                                .arg(c.error)
                                                .arg(parentId));
        EXPECT_EQ(lines.size(), 1) << c.name;
        const auto events = hostsim::dcPostedEvents(QStringLiteral("zaduzid_createbrowser_setparent"));
        // One event is posted for each attachment with a failure, even in the case where the retry
        // fails too.
        ASSERT_EQ(events.size(), 1) << c.name;
        QStringList keys = events[0].fields.keys();
        keys.sort();
        EXPECT_EQ(keys, (QStringList{QStringLiteral("errorcode"), QStringLiteral("parentwinid")})) << c.name;
        EXPECT_EQ(events[0].probability, 1) << c.name;
        hostsim::clearDcEvents();
        // The attempt, the retry if any, then the detach and re-attach.
        EXPECT_EQ(win32model::callCount("SetParent") - setParentsBefore, c.retried ? 4 : 3) << c.name;
        EXPECT_EQ(win32model::callCount("SetWindowPos") - setPosBefore - baseSetPos, c.retried ? 1 : 0) << c.name;
        EXPECT_EQ(hostsim::findLog(QStringLiteral("OnBrowserCreated_setParent_retry_status_%1_parentWinId_%2")
                                       .arg(c.error)
                                       .arg(parentId))
                      .size(),
                  c.retryLogged ? 1 : 0)
            << c.name;
        EXPECT_EQ(a.fired.size(), 2) << c.name;
        // The parent is right even after two failures, because the detach and re-attach come once
        // the armed failures are used up.
        EXPECT_EQ(a.containerRecord().parent, hwnd(a.view->winId())) << c.name;
    }
}

TEST(Attach, ScriptsQueuedBeforeTheBrowserRunOnceItIsAttached)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        Attached a;
        auto *main = new vtest::RecordingFrame(1, true, QStringLiteral("https://page.example/"));
        // No browser is attached yet, so both scripts have to be kept by the view, in the order in
        // which they were asked for.
        a.view->invokeMainFrameJS(QStringLiteral("first()"));
        a.view->invokeMainFrameJS(QStringLiteral("second()"));
        a.browser->setMainFrame(main);
        a.attach();
        // Asked for after the attachment, it must not overtake the two that were waiting.
        a.view->invokeMainFrameJS(QStringLiteral("third()"));
        // The scripts need not have run when invokeMainFrameJS returns, so the recorded calls are
        // read only after the engine is idle.
        ASSERT_TRUE(hostsim::waitEngineIdle());
        QStringList ran;
        for (const auto &c : main->calls(QStringLiteral("ExecuteJavaScript")))
            ran << c.detail;
        EXPECT_EQ(ran, QStringList({QStringLiteral("first()"), QStringLiteral("second()"), QStringLiteral("third()")}));
        EXPECT_TRUE(vtest::Access::pendingScripts(a.p).isEmpty());
        // Gives back the test's own reference to the frame. The inner scope then destroys the view
        // before the engine is stopped.
        main->Release();
    }
    hostsim::stopEngine();
}

TEST(Attach, StartInFullScreenMakesTheBrowserWindowCoverTheDesktop)
{
    Attached a;
    win32model::setDesktopRect(RECT{0, 0, 1920, 1080});
    // Sets the state directly, without going through fullScreen(), so this test covers the
    // attachment alone.
    vtest::Access::setFullScreen(a.p, true);
    a.attach();
    const auto b = a.browserRecord();
    // Without a parent the window is no longer bound to the container and can cover the whole
    // desktop.
    EXPECT_EQ(b.parent, nullptr);
    // Compared as a whole and not by mask: the child and frame bits from the setup must all be
    // gone.
    EXPECT_EQ(b.style, 0x10000080u);
    EXPECT_EQ(b.rect.right - b.rect.left, 1920);
    EXPECT_EQ(b.rect.bottom - b.rect.top, 1080);
    EXPECT_EQ(b.lastPosFlags, 0x40u);
    EXPECT_EQ(a.containerRecord().style & kChildVisibleClip, kChildVisibleClip);
    EXPECT_EQ(a.fired.size(), 2);
}

// Asked before the browser exists, full screen waits for the attachment.
TEST(Attach, FullScreenAskedBeforeTheBrowserAppliesWhenItAttaches)
{
    Attached a;
    win32model::setDesktopRect(RECT{0, 0, 1280, 720});
    IVxWebView *web = a.view.get();
    web->fullScreen(true);
    EXPECT_TRUE(web->isFullScreen());
    // The request is only remembered so far, and the browser window has not been moved.
    EXPECT_EQ(a.browserRecord().parent, a.container);
    a.attach();
    const auto b = a.browserRecord();
    EXPECT_EQ(b.parent, nullptr);
    EXPECT_EQ(b.style, 0x10000080u);
    EXPECT_EQ(b.rect.right - b.rect.left, 1280);
    EXPECT_EQ(b.rect.bottom - b.rect.top, 720);
}

TEST(Attach, OffScreenOnlyReattachesTheContainer)
{
    Attached a;
    vtest::Access::setOsrEnabled(a.p, true);
    a.parent.show();
    // The style still includes the frame bits from the setup. Off screen they must survive, while
    // a windowed attachment removes them.
    const DWORD styleBefore = a.browserRecord().style;
    a.attach();
    EXPECT_EQ(a.browserRecord().style, styleBefore);
    EXPECT_EQ(a.browserRecord().parent, a.container);
    EXPECT_EQ(a.containerRecord().parent, hwnd(a.view->winId()));
    // The parent is shown, which would cause one such call for a windowed view, so it is the
    // off-screen mode that prevents it.
    EXPECT_TRUE(a.host->calls(QStringLiteral("SetWindowVisibility")).isEmpty());
    EXPECT_EQ(a.fired.size(), 2);
}

TEST(Attach, ANullBrowserStillAnnouncesWithIdZero)
{
    Attached a;
    // Called directly because attach() passes the fixture's browser. That browser is never handed
    // over, so its count stays at 1 for the destructor's check.
    a.p->OnBrowserCreated(qz_stdptr<IJSApiCefBrowser>());
    EXPECT_EQ(a.fired, QStringList({QStringLiteral("browserCreated"), QStringLiteral("sigBrowserCreated(0)")}));
    EXPECT_EQ(a.containerRecord().parent, hwnd(a.view->winId()));
    EXPECT_FALSE(a.view->isBrowserCreated());
}

TEST(Attach, AnAdoptedBrowserMovesFromTheTemporaryWindowUnderTheContainer)
{
    Attached a;
    // A window without a parent, under which the browser window is put before the attachment. It
    // is destroyed only at the end, since destroying a window also destroys its children.
    HWND temp = engineWindow(nullptr, 0);
    ::SetParent(a.browserWindow, temp);
    vtest::Access::setAdoptedHandler(a.p, true);
    a.attach();
    const auto b = a.browserRecord();
    // The browser window has to leave the temporary window for the container and then gets the
    // same frame removal and size as one that was created there.
    EXPECT_EQ(b.parent, a.container);
    EXPECT_EQ(b.style & kFrameBits, 0u);
    EXPECT_EQ(b.rect.right - b.rect.left, 640);
    EXPECT_EQ(a.containerRecord().parent, hwnd(a.view->winId()));
    EXPECT_EQ(a.fired.size(), 2);
    ::DestroyWindow(temp);
}

TEST(Attach, BrowserExceptionDropsTheBrowserAndShowsTheFailedPage)
{
    Attached a;
    // The exception needs an attached browser and a visible container first; otherwise the checks
    // for hiding and dropping would pass without anything having happened.
    a.attach();
    ::ShowWindow(a.container, 5);
    QSignalSpy exception(a.view.get(), &VxCefWebView::browserException);
    a.p->onBrowserException(3);
    EXPECT_FALSE(a.containerRecord().visible);
    EXPECT_FALSE(a.view->isBrowserCreated());
    // Only the fixture's reference is left, so the view gave up its own during the exception and
    // not just at destruction.
    EXPECT_EQ(a.browser->refs(), 1);
    ASSERT_EQ(exception.size(), 1);
    EXPECT_EQ(exception[0][0].toInt(), 3);
    // The same code has to reach both the signal's receivers and the failed page.
    EXPECT_EQ(a.view->failedPage()->lastErrorCode(), 3);
    // Later page operations find no browser.
    a.view->navigate(QStringLiteral("https://after.example/"));
    // With the browser gone, navigate has to end in a log line instead of using the dropped
    // pointer.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("navigate: browser or frame not ready")));
}

TEST(Attach, SetHandlerAdoptsTheCloneHandler)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *p = view->webViewPrivate();
    VxCefHandlerObject *handler = VxCefHandlerObject::CreateInstance();
    handler->Init(0, true, nullptr, 3);
    // The view's handler is compared as this interface, because a class pointer and a pointer to
    // one of its bases need not hold the same address.
    IClientHandler *iface = handler;
    hostsim::clearLog();
    view->setHandler(handler);  // the widget's forwarder
    EXPECT_TRUE(vtest::Access::adoptedHandler(p));
    EXPECT_EQ(vtest::Access::handler(p), iface);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("setHandler, m_cefHandler")));
    EXPECT_FALSE(view->isBrowserCreated()); // the clone has no browser yet
    iface->Release();
}

} // namespace
