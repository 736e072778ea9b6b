// A receiver of any signal of the web view may destroy the view, or call
// back into it, while the signal is being raised. Every signal the
// simulated engine can raise is one row of the table below; each row runs
// in both engine layouts, once with a receiver that deletes the view and
// once with a receiver that makes re-entrant calls.
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "base/qz_comptr.h"
#include "hostapi/ivxwebview.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_download.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_menu.h"
#include "hostsim/testing_messages.h"
#include "hostsim/testing_widgets.h"
#include "hostsim/testing_win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "tests/support/private_access.h"
#include "handler/vxcefhandler.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QNetworkProxy>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>
#include <ostream>

namespace {

const QString kFirst = QStringLiteral("https://pages.test/first");
const QString kSecond = QStringLiteral("https://pages.test/second");
const QString kBroken = QStringLiteral("https://pages.test/broken");
const QString kDownload = QStringLiteral("https://pages.test/file.bin");
const QString kIcon = QStringLiteral("https://pages.test/icon");

QString pngDataUrl()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
const QString kTrigger = QStringLiteral("writeToConsole");
const QString kReentrantScript = QStringLiteral("reentrant();");

// One web view and the engine around it, as a row drives them.
struct Scene {
    QPointer<VxCefWebView> view;
    QTemporaryDir profile;

    IVxWebView *web() const { return view.data(); }
    void createBrowser(const QString &url)
    {
        web()->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy), profile.path() + QStringLiteral("/cache"),
                             profile.path() + QStringLiteral("/cookies"));
    }
    // The browser made last, this view's.
    hostsim::BrowserRecord record() const
    {
        const QVector<hostsim::BrowserRecord> all = hostsim::createdBrowsers();
        return all.isEmpty() ? hostsim::BrowserRecord() : all.last();
    }
    // Loads the first page and waits until it has finished; false when the
    // view went away on the way.
    bool loaded()
    {
        createBrowser(kFirst);
        return vtest::waitUntil([this] { return !view || view->getMainFrameUrl() == QUrl(kFirst); }) && view;
    }
    // Runs fn on engine thread 0 with the browser's client, as the engine calls it.
    void onEngine(const std::function<void(IJSApiCefClient *, IJSApiCefBrowser *)> &fn)
    {
        const hostsim::BrowserRecord r = record();
        ASSERT_NE(r.client, nullptr);
        vtest::runOnEngine(0, [r, fn] { fn(r.client, r.browser); });
    }
};

// ---- what makes the engine raise a signal

void loadPage(Scene &s) { s.createBrowser(kFirst); }

void failLoad(Scene &s) { s.createBrowser(kBroken); }

void failCreation(Scene &s)
{
    hostsim::setCreateBrowserFailsLater(true, -9);
    s.createBrowser(kFirst);
}

void pageWritesToConsole(Scene &s)
{
    if (s.loaded())
        s.web()->invokeMainFrameJS(kTrigger + QStringLiteral("();"));
}

void engineClosesBrowser(Scene &s)
{
    if (!s.loaded())
        return;
    const hostsim::BrowserRecord r = s.record();
    vtest::runOnEngine(0, [r] {
        qz_stdptr<IJSApiCefBrowserHost> host;
        r.browser->GetHost(host.receive());
        if (host)
            host->CloseBrowser(true);
    });
}

void rendererTerminates(Scene &s)
{
    if (s.loaded())
        s.onEngine([](IJSApiCefClient *c, IJSApiCefBrowser *b) { c->OnRenderProcessTerminated(b, 2); });
}

// The host's web-view trace answers the state event with a failed state.
void rendererTerminatesInAFailedState(Scene &s)
{
    hostsim::setWebviewTraceAnswer({{QStringLiteral("webState"), 3}});
    rendererTerminates(s);
}

void creationFailsInAFailedState(Scene &s)
{
    hostsim::setWebviewTraceAnswer({{QStringLiteral("webState"), 3}});
    failCreation(s);
}

void pageGoesFullScreen(Scene &s)
{
    if (!s.loaded())
        return;
    // The interface switch is not built yet; the view is set as it would set.
    vtest::Access::setInterceptFullScreen(s.view->webViewPrivate(), true);
    s.onEngine([](IJSApiCefClient *c, IJSApiCefBrowser *b) { c->OnFullscreenModeChange(b, true); });
}

void findReportsAResult(Scene &s)
{
    if (s.loaded())
        s.onEngine([](IJSApiCefClient *c, IJSApiCefBrowser *b) { c->OnFindResult(b, 1, 3, JSApiRect{1, 2, 3, 4}, 1, true); });
}

void pageOpensUrlFromTab(Scene &s)
{
    if (s.loaded())
        s.onEngine([](IJSApiCefClient *c, IJSApiCefBrowser *b) {
            bool handled = false;
            c->OnOpenURLFromTab(b, nullptr, kSecond, 3, true, &handled);
        });
}

void mainResourceFailsVerification(Scene &s)
{
    if (s.loaded())
        s.onEngine([](IJSApiCefClient *c, IJSApiCefBrowser *) { c->OnMainResourceVerificationFailed(kFirst); });
}

void browserWindowGetsAMessage(Scene &s)
{
    if (s.loaded())
        s.onEngine([](IJSApiCefClient *c, IJSApiCefBrowser *) {
            auto *hook = dynamic_cast<IJSAPICefBrowseWindowMessageHandle *>(c);
            ASSERT_NE(hook, nullptr);
            hook->OnWindowMessage(0x0100, 65, 0); // key down
        });
}

void pageSubmitsAFormUnderInterception(Scene &s)
{
    if (!s.loaded())
        return;
    s.web()->interceptLinkClickedOnMainFrame(true);
    hostsim::pageAction(s.record().identifier, hostsim::PageAction::FormSubmit, kSecond);
}

void pageClicksALinkUnderInterception(Scene &s)
{
    if (!s.loaded())
        return;
    s.web()->interceptLinkClickedOnMainFrame(true);
    hostsim::pageAction(s.record().identifier, hostsim::PageAction::LinkClick, kSecond);
}

void pageOpensAReliableProtocol(Scene &s)
{
    if (!s.loaded())
        return;
    s.web()->addReliableProtocol(QStringLiteral("tel"));
    s.web()->interceptReliableProtocol(true);
    hostsim::pageAction(s.record().identifier, hostsim::PageAction::LinkClick, QStringLiteral("tel:1"));
}

void pageOpensAWindowThePolicyReports(Scene &s)
{
    if (!s.loaded())
        return;
    VxWebViewPopupPolicy policy;
    policy.allowPopups = true;
    policy.openAsClonedWebView = false;
    s.web()->setPopupPolicy(policy);
    hostsim::pageAction(s.record().identifier, hostsim::PageAction::WindowOpen, kSecond, QStringLiteral("w"), 5);
}

void pageOffersADownload(Scene &s)
{
    if (s.loaded())
        s.web()->startDownload(kDownload);
}

// The host continues the offer into the scene's folder; updates follow.
void downloadRuns(Scene &s)
{
    VxCefWebView *view = s.view;
    const QString target = s.profile.path() + QStringLiteral("/file.bin");
    QObject::connect(view, &VxCefWebView::beforeDownload, view,
                     [target](const VxWebViewDownloadItem &, const QString &,
                              const QSharedPointer<VxWebViewBeforeDownloadCallback> &callback) {
                         callback->continueDownload(target, false);
                     });
    pageOffersADownload(s);
}

// The page asks for the camera; the host is asked.
void pageAsksForMedia(Scene &s)
{
    if (!s.loaded())
        return;
    s.web()->enableAutoMediaAccess(false);
    if (IJSApiCefMediaAccessCallback *callback =
            hostsim::requestMediaAccess(s.record().identifier, nullptr, QStringLiteral("https://pages.test"), 1))
        callback->Release();
}

void pageThrows(Scene &s)
{
    if (s.loaded())
        hostsim::sendRendererMessage(s.record().identifier, nullptr, QStringLiteral("notify_script_exception"),
                                     {kFirst, QStringLiteral("boom")});
}

// A right click on the loaded page.
void pageOpensContextMenu(Scene &s)
{
    if (s.loaded())
        hostsim::showContextMenu(s.record().identifier, hostsim::ContextMenuParams());
}

// The host adds an entry of its own and the user picks it from the engine's menu.
void userPicksHostMenuEntry(Scene &s)
{
    constexpr int kHostCommand = 26500;
    QObject::connect(s.view.data(), &VxCefWebView::beforeContextMenu, s.view.data(),
                     [](const VxWebViewContextParams &, VxWebViewContextModel &model) {
                         model.AddItem(kHostCommand, QStringLiteral("Host entry"));
                     });
    pageOpensContextMenu(s);
    if (vtest::waitUntil([] { return hostsim::shownContextMenu() != nullptr; }))
        hostsim::chooseContextMenuCommand(kHostCommand);
}

void pagePrintsToPdf(Scene &s)
{
    if (s.loaded())
        s.web()->printToPdf(s.profile.path() + QStringLiteral("/page.pdf"));
}

void pageGetsAKey(Scene &s)
{
    if (s.loaded())
        hostsim::pressKey(s.record().identifier, 0x41, 0, 'a');
}

void mouseMovesOverTheBrowser(Scene &s)
{
    if (s.loaded())
        hostsim::browserMouseMove(s.record().identifier, 3, 4);
}

void leftButtonReleasedOverTheBrowser(Scene &s)
{
    if (s.loaded())
        hostsim::browserLButtonUp(s.record().identifier, 3, 4);
}

void penMovesOverTheRenderWidget(Scene &s)
{
    if (!s.loaded())
        return;
    hostsim::hostSetsChromeRenderWidget(s.record().identifier);
    hostsim::sendRenderWidgetMessage(s.record().identifier, WM_POINTERUPDATE, WPARAM(0x10) << 16, 0);
}

// The browser fails, the failed page shows and the user presses one of its
// buttons; the page must not be deleted inside its own signal.
void pressFailedPage(Scene &s, bool reload)
{
    failCreation(s);
    if (!vtest::waitUntil([&s] { return !s.view || !s.view->failedPage()->isHidden(); }) || !s.view)
        return;
    EXPECT_TRUE(hostsim::pressFailedPageButton(s.view->failedPage(), reload))
        << "the failed page was deleted inside its own signal";
}

void userPressesReload(Scene &s) { pressFailedPage(s, true); }

void userPressesClose(Scene &s) { pressFailedPage(s, false); }

// The icon page names a data: favicon, decoded as any fetched one.
void pageHasAFavicon(Scene &s) { s.createBrowser(kIcon); }

// ---- the table

// Connects fn to one signal of the view, whatever its arguments.
using Hook = QMetaObject::Connection (*)(VxCefWebView *view, std::function<void()> fn);

template <auto Signal>
QMetaObject::Connection hook(VxCefWebView *view, std::function<void()> fn)
{
    return QObject::connect(view, Signal, view, [fn] { fn(); });
}

struct SignalRow {
    const char *name;
    Hook connect;
    void (*cause)(Scene &);
    // The browser stays usable after the signal, so re-entrant calls take effect.
    bool browserStays;
};

void PrintTo(const SignalRow &row, std::ostream *os) { *os << row.name; }

// To cover a new signal, add a row: a name, hook<&VxCefWebView::theSignal>,
// the engine route that raises it (a function above) and whether the
// browser is still usable after it.
const SignalRow kRows[] = {
    {"browserCreated", hook<&VxCefWebView::browserCreated>, loadPage, true},
    {"sigBrowserCreated", hook<&VxCefWebView::sigBrowserCreated>, loadPage, true},
    {"loadStart", hook<&VxCefWebView::loadStart>, loadPage, true},
    {"addressChange", hook<&VxCefWebView::addressChange>, loadPage, true},
    {"titleChanged", hook<&VxCefWebView::titleChanged>, loadPage, true},
    {"loadFinishedWithCode", hook<&VxCefWebView::loadFinishedWithCode>, loadPage, true},
    {"loadFinished", hook<&VxCefWebView::loadFinished>, loadPage, true},
    {"loadFinishedWithDetail", hook<&VxCefWebView::loadFinishedWithDetail>, loadPage, true},
    {"loadError", hook<&VxCefWebView::loadError>, failLoad, true},
    {"loadFinishedAfterError", hook<&VxCefWebView::loadFinished>, failLoad, true},
    {"consoleMessage", hook<&VxCefWebView::consoleMessage>, pageWritesToConsole, true},
    {"renderProcAbnormalTerminate", hook<&VxCefWebView::renderProcAbnormalTerminate>, rendererTerminates, true},
    {"fullScreenModeChange", hook<&VxCefWebView::fullScreenModeChange>, pageGoesFullScreen, true},
    {"findResultUpdated", hook<&VxCefWebView::findResultUpdated>, findReportsAResult, true},
    {"openURLFromTab", hook<&VxCefWebView::openURLFromTab>, pageOpensUrlFromTab, true},
    {"mainResourceVerificationFailed", hook<&VxCefWebView::mainResourceVerificationFailed>,
     mainResourceFailsVerification, true},
    {"chromeWidgetWinMessage", hook<&VxCefWebView::chromeWidgetWinMessage>, browserWindowGetsAMessage, true},
    {"windowDestroying", hook<&VxCefWebView::windowDestroying>, engineClosesBrowser, false},
    {"browserBeforClose", hook<&VxCefWebView::browserBeforClose>, engineClosesBrowser, false},
    {"browserException", hook<&VxCefWebView::browserException>, failCreation, false},
    {"containerStateFailedAtTermination", hook<&VxCefWebView::containerStateFailed>,
     rendererTerminatesInAFailedState, true},
    {"containerStateFailedAtBrowserException", hook<&VxCefWebView::containerStateFailed>,
     creationFailsInAFailedState, false},
    // Raised on the Qt thread while the engine's IO thread waits for it.
    {"resourceLoadComplete", hook<&VxCefWebView::resourceLoadComplete>, loadPage, true},
    {"resourceLoadError", hook<&VxCefWebView::resourceLoadError>, failLoad, true},
    {"browserBeforeBrowse", hook<&VxCefWebView::browserBeforeBrowse>, loadPage, true},
    {"interceptBrowser", hook<&VxCefWebView::interceptBrowser>, pageSubmitsAFormUnderInterception, true},
    {"beforeBrowser", hook<&VxCefWebView::beforeBrowser>, pageSubmitsAFormUnderInterception, true},
    {"linkClicked", hook<&VxCefWebView::linkClicked>, pageClicksALinkUnderInterception, true},
    {"browserInterceptReliableProtocol", hook<&VxCefWebView::browserInterceptReliableProtocol>,
     pageOpensAReliableProtocol, true},
    {"popupWindow", hook<&VxCefWebView::popupWindow>, pageOpensAWindowThePolicyReports, true},
    {"beforeDownload", hook<&VxCefWebView::beforeDownload>, pageOffersADownload, true},
    {"downloadUpdated", hook<&VxCefWebView::downloadUpdated>, downloadRuns, true},
    {"requestMediaAccessPermission", hook<&VxCefWebView::requestMediaAccessPermission>, pageAsksForMedia, true},
    {"javascriptException", hook<&VxCefWebView::javascriptException>, pageThrows, true},
    {"beforeContextMenu", hook<&VxCefWebView::beforeContextMenu>, pageOpensContextMenu, true},
    {"runContextMenu", hook<&VxCefWebView::runContextMenu>, pageOpensContextMenu, true},
    {"contextMenuCommand", hook<&VxCefWebView::contextMenuCommand>, userPicksHostMenuEntry, true},
    {"pdfPrintFinished", hook<&VxCefWebView::pdfPrintFinished>, pagePrintsToPdf, true},
    {"faviconChange", hook<&VxCefWebView::faviconChange>, pageHasAFavicon, true},
    {"keyBoardEvent", hook<&VxCefWebView::keyBoardEvent>, pageGetsAKey, true},
    {"browserMouseMove", hook<&VxCefWebView::browserMouseMove>, mouseMovesOverTheBrowser, true},
    {"browserLbuttonUp", hook<&VxCefWebView::browserLbuttonUp>, leftButtonReleasedOverTheBrowser, true},
    // Raised while the engine's window procedure waits for it.
    {"syncBrowserLbuttonUp", hook<&VxCefWebView::syncBrowserLbuttonUp>, leftButtonReleasedOverTheBrowser, true},
    {"chromeRenderWidgetWinMessage", hook<&VxCefWebView::chromeRenderWidgetWinMessage>, penMovesOverTheRenderWidget,
     true},
};

class SignalTable : public vtest::EngineLayoutTableTest<SignalRow> {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTableTest<SignalRow>::SetUp();
        hostsim::ScriptedPage first;
        first.title = QStringLiteral("First");
        first.consoleTrigger = kTrigger;
        first.consoleMessage = QStringLiteral("written");
        hostsim::scriptPage(kFirst, first);
        hostsim::ScriptedPage second;
        second.title = QStringLiteral("Second");
        hostsim::scriptPage(kSecond, second);
        hostsim::ScriptedPage broken;
        broken.errorCode = -105;
        broken.errorText = QStringLiteral("ERR_NAME_NOT_RESOLVED");
        hostsim::scriptPage(kBroken, broken);
        hostsim::ScriptedPage download;
        download.mimeType = QStringLiteral("application/octet-stream");
        download.body = QByteArray(5000, 'd');
        hostsim::scriptPage(kDownload, download);
        hostsim::ScriptedPage icon;
        icon.title = QStringLiteral("Icon");
        icon.faviconUrls = QStringList{pngDataUrl()};
        hostsim::scriptPage(kIcon, icon);
        m_scene.view = vtest::makeWebView().release();
        m_scene.view->resize(400, 300);
        m_scene.view->show();
    }

    void TearDown() override
    {
        hostsim::resetBrowserControls();
        hostsim::resetDownloadControls();
        hostsim::dismissContextMenu();
        // A failed state set by the row would also go out as the view goes,
        // to receivers that hold the test body's locals.
        hostsim::setWebviewTraceAnswer({});
        delete m_scene.view.data();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(win32model::liveWindowCount(L"VCefContainerWindow"), 0);
        EXPECT_EQ(win32model::liveWindowCount(L"Chrome_WidgetWin_0"), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
        vtest::EngineLayoutTableTest<SignalRow>::TearDown();
        vtest::pumpEvents();
        EXPECT_EQ(hostsim::liveFakeObjects(), 0);
        EXPECT_EQ(vtest::liveFakes().load(), 0);
    }

    Scene m_scene;
};

class DeletedInSignal : public SignalTable {
protected:
    void deleteInTheSignal()
    {
        const SignalRow &row = tableCase();
        int fired = 0;
        VxCefWebView *view = m_scene.view;
        row.connect(view, [&fired, view] {
            ++fired;
            delete view;
        });
        row.cause(m_scene);
        ASSERT_TRUE(vtest::waitUntil([&] { return m_scene.view.isNull(); })) << row.name << " never came";
        EXPECT_EQ(fired, 1);
    }
};

TEST_P(DeletedInSignal, LeavesNothingBehind) { deleteInTheSignal(); }

VTEST_ENGINE_LAYOUTS_TABLE(DeletedInSignal, kRows);

// The failed page's buttons, relayed by the view. The private itself
// answers retryRestorePage with a new creation, so these rows stay out of
// the re-entrant-call table.
const SignalRow kFailedPageRows[] = {
    {"retryRestorePage", hook<&VxCefWebView::retryRestorePage>, userPressesReload, false},
    {"closeExceptionWebPage", hook<&VxCefWebView::closeExceptionWebPage>, userPressesClose, false},
};

class DeletedInFailedPageSignal : public DeletedInSignal {};

TEST_P(DeletedInFailedPageSignal, LeavesThePageOutOfItsOwnSignal) { deleteInTheSignal(); }

VTEST_ENGINE_LAYOUTS_TABLE(DeletedInFailedPageSignal, kFailedPageRows);

class CallsBackFromSignal : public SignalTable {};

TEST_P(CallsBackFromSignal, AndTheCallsWork)
{
    const SignalRow &row = tableCase();
    int fired = 0;
    bool createdThen = false;
    VxCefWebView *view = m_scene.view;
    row.connect(view, [&, view] {
        if (++fired > 1)
            return;
        IVxWebView *web = view;
        (void)web->getMainFrameUrl();
        (void)web->isLoading();
        createdThen = web->isBrowserCreated();
        (void)web->getTitle();
        (void)web->getErrorText();
        (void)web->canGoBack();
        web->invokeMainFrameJS(kReentrantScript);
        web->stopLoad();
        web->reload(false);
        web->navigate(kSecond);
        web->notify(0);
    });
    row.cause(m_scene);
    ASSERT_TRUE(vtest::waitUntil([&] { return fired > 0; })) << row.name << " never came";
    ASSERT_FALSE(m_scene.view.isNull());
    IVxWebView *web = m_scene.web();

    if (row.browserStays) {
        EXPECT_TRUE(createdThen);
        // The navigation asked for last is where the view ends up.
        EXPECT_TRUE(vtest::waitUntil([&] { return web->getMainFrameUrl() == QUrl(kSecond); }))
            << web->getMainFrameUrl().toString().toStdString();
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(m_scene.record().scripts.count(kReentrantScript), 1);
        EXPECT_EQ(m_scene.record().lastLoadedUrl, kSecond);
        EXPECT_TRUE(web->isBrowserCreated());
        EXPECT_EQ(web->getTitle(), QStringLiteral("Second"));
    } else {
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_FALSE(web->isBrowserCreated());
        EXPECT_FALSE(m_scene.record().loadedUrls.contains(kSecond));
    }
}

VTEST_ENGINE_LAYOUTS_TABLE(CallsBackFromSignal, kRows);

// ---- receivers that open a modal dialog

// What the dialog's own loop does: a second navigation and a close of the
// browser. In the qt layout that loop runs on thread 0, where the engine
// calls the handler again while its first call is still in the receiver.
// A row whose browser does not stay is closing already: there the engine
// reports the close a second time.
const SignalRow kNestedRows[] = {
    {"interceptBrowser", hook<&VxCefWebView::interceptBrowser>, pageSubmitsAFormUnderInterception, true},
    {"beforeBrowser", hook<&VxCefWebView::beforeBrowser>, pageSubmitsAFormUnderInterception, true},
    {"browserBeforeBrowse", hook<&VxCefWebView::browserBeforeBrowse>, loadPage, true},
    {"loadFinished", hook<&VxCefWebView::loadFinished>, loadPage, true},
    {"browserBeforClose", hook<&VxCefWebView::browserBeforClose>, engineClosesBrowser, false},
};

class NestedLoopInSignal : public SignalTable {};

TEST_P(NestedLoopInSignal, ASecondNavigationAndACloseInsideTheDialog)
{
    const SignalRow &row = tableCase();
    const bool closing = !row.browserStays;
    VxCefWebView *view = m_scene.view;
    // Counted by the view, also while the dialog runs.
    int navigations = 0;
    QObject::connect(view, &VxCefWebView::browserBeforeBrowse, view, [&navigations] { ++navigations; });
    int fired = 0;
    bool dialogRan = false;
    bool secondInside = false;
    std::atomic<bool> closeReported{false};
    const bool qt = qtLayout();
    row.connect(view, [&, view, qt] {
        if (++fired > 1)
            return;
        const hostsim::BrowserRecord record = m_scene.record();
        // The engine keeps its objects alive while it calls the client.
        const qz_stdptr<IJSApiCefBrowser> browser(closing ? nullptr : record.browser);
        vbase::qz_comptr<IClientHandler> handler(vtest::Access::handler(view->webViewPrivate()));
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&, qt] {
            dialogRan = true;
            // In the qt layout this loop runs on thread 0 and the engine
            // calls in at once; in the other the calls are posted there.
            if (closing) {
                // The browser is gone: the navigation finds none, and the
                // engine reports the close a second time.
                m_scene.web()->navigate(kSecond);
                IJSApiCefClient *client = static_cast<VxCefHandler *>(handler.get());
                if (qt) {
                    client->OnBeforeClose(nullptr);
                    closeReported = true;
                } else {
                    ASSERT_TRUE(vtest::postToEngine(0, [client, &closeReported] {
                        client->OnBeforeClose(nullptr);
                        closeReported = true;
                    }));
                    EXPECT_TRUE(vtest::waitUntil([&] { return closeReported.load(); }));
                }
                vtest::pumpEvents();
            } else {
                const int before = navigations;
                if (qt) {
                    // As the engine's pump inside the dialog would: the next
                    // before-browse of the same handler, at once.
                    IJSApiCefClient *client = static_cast<VxCefHandler *>(handler.get());
                    qz_stdptr<IJSApiCefFrame> main;
                    browser->GetMainFrame(main.receive());
                    qz_stdptr<IJSApiCefRequest> request;
                    GetJSApiCefService()->CreateRequest(request.receive());
                    request->SetURL(kSecond);
                    bool cancel = false;
                    client->OnBeforeBrowse(browser.get(), main.get(), request.get(), true, false, &cancel);
                    secondInside = navigations > before;
                } else {
                    // Thread 0 waits for the first receiver; this one follows it.
                    hostsim::pageAction(record.identifier, hostsim::PageAction::FormSubmit, kSecond);
                }
                const auto close = [browser] {
                    qz_stdptr<IJSApiCefBrowserHost> host;
                    browser->GetHost(host.receive());
                    if (host)
                        host->CloseBrowser(true);
                };
                if (qt)
                    close();
                else
                    ASSERT_TRUE(vtest::postToEngine(0, close));
            }
            QTimer::singleShot(0, &dialog, &QDialog::accept);
        });
        dialog.exec();
    });
    row.cause(m_scene);
    ASSERT_TRUE(vtest::waitUntil([&] { return fired > 0; })) << row.name << " never came";
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    EXPECT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_TRUE(dialogRan);
    ASSERT_FALSE(m_scene.view.isNull());
    EXPECT_FALSE(m_scene.web()->isBrowserCreated());
    if (closing) {
        EXPECT_TRUE(closeReported.load());
    } else if (qt) {
        EXPECT_TRUE(secondInside) << "the second navigation never reached the view inside the dialog";
    }
}

VTEST_ENGINE_LAYOUTS_TABLE(NestedLoopInSignal, kNestedRows);

} // namespace
