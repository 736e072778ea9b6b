// Engine events delivered to the web view's private part: page state, the
// widget's signals in order and with their arguments.

#include "tests/support/fakes.h"
#include "tests/support/private_access.h"

#include "handler/vxcefhandler.h"
#include "handler/vxcefhandler_names.h"
#include "hostapi/webview_container_factory.h"
#include "hostsim/testing.h"
#include "hostsim/testing_widgets.h"
#include "hostsim/testing_win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"

#include <QCursor>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

using vtest::RecordingBrowser;
using vtest::RecordingFrame;

// Names of the signals as they fire, in order.
struct SignalOrder {
    // Entries pile up over the whole life of the struct, so a test that cares about one call must
    // either start watching late or clear the list first.
    QStringList fired;
    // The connections have no context object and the lambdas hold this. No watched signal may fire
    // once the SignalOrder is gone, and the struct must not be copied or moved after watch().
    void watch(VxCefWebView *view)
    {
        // The flag goes into the recorded text, so a failed load reads as loadFinished(false) and
        // a plain list comparison covers both order and outcome.
        QObject::connect(view, &VxCefWebView::loadFinished, [this](bool ok) {
            fired << QStringLiteral("loadFinished(%1)").arg(ok ? "true" : "false");
        });
        QObject::connect(view, &VxCefWebView::loadFinishedWithCode, [this] { fired << QStringLiteral("loadFinishedWithCode"); });
        QObject::connect(view, &VxCefWebView::loadFinishedWithDetail, [this] { fired << QStringLiteral("loadFinishedWithDetail"); });
        QObject::connect(view, &VxCefWebView::loadError, [this] { fired << QStringLiteral("loadError"); });
        QObject::connect(view, &VxCefWebView::loadStart, [this] { fired << QStringLiteral("loadStart"); });
        QObject::connect(view, &VxCefWebView::browserCreated, [this] { fired << QStringLiteral("browserCreated"); });
        // The id becomes part of the entry: id 11 is recorded as sigBrowserCreated(11).
        QObject::connect(view, &VxCefWebView::sigBrowserCreated, [this](int id) {
            fired << QStringLiteral("sigBrowserCreated(%1)").arg(id);
        });
    }
};

// Minimal frame for the load-start test. Its URL carries a query on purpose, so the test can tell
// whether the query leaks into the log.
class TestFrame : public VxWebViewFrame {
public:
    void executeJavaScript(const QString &) override {}
    QString getUrl() override { return QStringLiteral("https://page.example/start?session=abc"); }
    bool isMain() override { return true; }
};

// Fixture with a web view and a recording browser whose main frame is a recording frame. The
// members are initialised in declaration order before SetUp() runs, so view has to stay above p,
// which is read from it.
class LoadEvents : public vtest::EngineLayoutTest {
protected:
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    // Borrowed from the view; it must not be used after view.reset() in TearDown().
    VxCefWebViewPrivate *p = view->webViewPrivate();
    // Browser and frame are counted objects that start with one reference, owned by the fixture
    // and given back in TearDown(). A reference taken by the private part shows up as a count of
    // 2.
    RecordingBrowser *browser = new RecordingBrowser(11);
    RecordingFrame *main = new RecordingFrame(1, true, QStringLiteral("https://page.example/start"));

    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        browser->setMainFrame(main);
    }
    // The order matters. Engine work still queued may use the browser and its frame, so the engine
    // has to be idle first. Then the view lets go of the browser and is destroyed, and the fixture
    // gives up its own references last.
    void TearDown() override
    {
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::dropBrowser(view.get());
        view.reset();
        // What is left must be the fixture's own reference. A higher count means the view kept one
        // it should have returned, a lower one that it released too often.
        EXPECT_EQ(browser->refs(), 1);
        browser->Release();
        main->Release();
        vtest::EngineLayoutTest::TearDown();
    }
};

// A 404 answer is a completed transfer, so it is reported as loadFinished(true) with the status
// passed beside it; the failure path belongs to OnLoadError.
TEST_P(LoadEvents, MainFrameFinishWith404StillCountsAsFinished)
{
    SignalOrder order;
    order.watch(view.get());
    QSignalSpy code(view.get(), &VxCefWebView::loadFinishedWithCode);
    QSignalSpy detail(view.get(), &VxCefWebView::loadFinishedWithDetail);
    view->disableScrollBarY(true); // no browser yet: only remembered
    // The URL holds an escaped space (%20) and an escaped '#' (%23). The two signals carrying it
    // are expected to treat these differently: one hands over a parsed QUrl, the other readable
    // text.
    p->OnLoadFinished(browser, true, 1, QStringLiteral("https://page.example/a%20b/x%23y?q=1"), 404);

    // Receivers rely on this sequence: the signal with the code comes first, the plain one second,
    // the detailed one last.
    EXPECT_EQ(order.fired, QStringList({QStringLiteral("loadFinishedWithCode"), QStringLiteral("loadFinished(true)"),
                                        QStringLiteral("loadFinishedWithDetail")}));
    ASSERT_EQ(code.size(), 1);
    const QUrl loaded = code[0][0].toUrl();
    EXPECT_EQ(code[0][1].toInt(), 404);
    // The escaped '#' stays part of the path.
    EXPECT_FALSE(loaded.hasFragment());
    // Had %23 been decoded before parsing, everything after the '#' would have become the
    // fragment, "y?q=1", and the query would be empty.
    EXPECT_EQ(loaded.query(), QStringLiteral("q=1"));
    ASSERT_EQ(detail.size(), 1);
    EXPECT_EQ(detail[0][0].toBool(), true);
    EXPECT_EQ(detail[0][1].toLongLong(), 1);
    // The detailed signal carries the decoded text, where %20 is a space and %23 a plain '#'. This
    // form is for reading: parsed again as a URL it would give a different path and a fragment.
    EXPECT_EQ(detail[0][2].toString(), QStringLiteral("https://page.example/a b/x#y?q=1"));
    EXPECT_EQ(detail[0][3].toInt(), 404);
    // A finished main frame sets the error text to "ok", whatever the HTTP status.
    EXPECT_EQ(view->getErrorText(), QStringLiteral("ok"));
    // The private part takes over the browser handed to it with the load. The count of 2 below is
    // the fixture's reference plus the one held by the private part.
    EXPECT_EQ(vtest::Access::browser(p), browser);
    EXPECT_EQ(browser->refs(), 2);
    // The query can hold private data, so it must not reach the log even though the signals
    // deliver it in full.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("q=1")));

    // The per-axis scroll-bar switches are applied to the new document.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // The scripts are counted after the engine is idle, because they may still be queued when
    // OnLoadFinished() returns.
    const auto scripts = main->calls(QStringLiteral("ExecuteJavaScript"));
    // One script per axis, horizontal first. The X axis was left alone and gets 'auto'; the Y axis
    // was disabled before the load and gets 'hidden'.
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_EQ(scripts[0].detail, QStringLiteral("document.documentElement.style.overflowX = 'auto'"));
    EXPECT_EQ(scripts[1].detail, QStringLiteral("document.documentElement.style.overflowY = 'hidden'"));
}

TEST_P(LoadEvents, SubFrameFinishOnlyGivesTheDetail)
{
    // This load gives the private part a loaded URL that the later sub-frame finish could wrongly
    // overwrite. It runs before the watching starts, so its signals are not recorded.
    p->OnLoadFinished(browser, true, 1, QStringLiteral("https://page.example/main"), 200);
    SignalOrder order;
    order.watch(view.get());
    // A failed main frame then sets the error text. Together with the loaded URL this makes two
    // pieces of main-frame state that must survive the sub-frame.
    p->OnLoadError(true, 1, QStringLiteral("https://page.example/main2"), QStringLiteral("ERR_FAILED"), -2);
    // Drops the signals of the failed load, so the comparison sees those of the sub-frame alone.
    order.fired.clear();
    p->OnLoadFinished(browser, false, 5, QStringLiteral("https://page.example/frame"), 200);
    EXPECT_EQ(order.fired, QStringList({QStringLiteral("loadFinishedWithDetail")}));
    // Still the first address: the failed load of main2 did not replace it, and neither did the
    // finished sub-frame.
    EXPECT_EQ(vtest::Access::loadedUrl(p), QUrl(QStringLiteral("https://page.example/main")));
    // A sub-frame that succeeds must not reset the text to "ok", or it would hide the failure of
    // the page itself.
    EXPECT_EQ(view->getErrorText(), QStringLiteral("ERR_FAILED"));
}

VTEST_ENGINE_LAYOUTS(LoadEvents);

// One row of the error table: which frame failed, with which net error, and the signals expected
// in order.
struct ErrorCase {
    bool isMain;
    int code;
    QStringList expected;
};

TEST(LoadErrors, SignalsAndErrorNames)
{
    // A failing main frame ends the page load, so loadError is followed by loadFinished(false). A
    // failing sub-frame says nothing about the page as a whole and gives loadError alone.
    const ErrorCase cases[] = {
        {true, -105, {QStringLiteral("loadError"), QStringLiteral("loadFinished(false)")}},
        {false, -3, {QStringLiteral("loadError")}},
    };
    for (const ErrorCase &c : cases) {
        // A new view for each row keeps the error text of the main-frame row from showing up in
        // the sub-frame row, which expects an empty text.
        auto view = vtest::makeWebView();
        SignalOrder order;
        order.watch(view.get());
        QSignalSpy error(view.get(), &VxCefWebView::loadError);
        const QString name = VxCefHandlerNames::netErrorToString(c.code);
        // Both rows log the same frame id and URL, so without clearing, the message of the first
        // row would satisfy the check in the second.
        hostsim::clearLog();
        view->webViewPrivate()->OnLoadError(c.isMain, 9, QStringLiteral("https://site.example/x?k=v"), name, c.code);
        EXPECT_EQ(order.fired, c.expected);
        ASSERT_EQ(error.size(), 1);
        EXPECT_EQ(error[0][0].toBool(), c.isMain);
        EXPECT_EQ(error[0][1].toLongLong(), 9);
        EXPECT_EQ(error[0][2].toString(), QStringLiteral("https://site.example/x?k=v"));
        EXPECT_EQ(error[0][3].toString(), name);
        EXPECT_EQ(error[0][4].toInt(), c.code);
        // The error text describes the main frame; after a sub-frame error it stays empty.
        EXPECT_EQ(view->getErrorText(), c.isMain ? name : QString());
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnLoadError frameID 9, url https://site.example/x")));
        EXPECT_FALSE(hostsim::logContains(QStringLiteral("k=v")));
    }
    // The loop uses netErrorToString() for both the input and the expected value, so a wrong name
    // would pass there. This line pins one name to a literal.
    EXPECT_EQ(VxCefHandlerNames::netErrorToString(-105), QStringLiteral("ERR_NAME_NOT_RESOLVED"));
}

// For a main frame, loadFinished(false) normally follows loadError. If a receiver deletes the view
// in between, OnLoadError() has to notice it and return without touching the view or emitting
// again.
TEST(LoadErrors, AReceiverMayDestroyTheWebViewInsideLoadError)
{
    // Held by a raw pointer because the slot below deletes it; a smart pointer would delete it a
    // second time.
    auto *view = new VxCefWebView(nullptr, nullptr, Qt::WindowFlags(), 0);
    // QPointer turns null when the object is destroyed, which proves that the slot really ran the
    // delete.
    QPointer<VxCefWebView> guard(view);
    bool finished = false;
    QObject::connect(view, &VxCefWebView::loadError, [view] { delete view; });
    QObject::connect(view, &VxCefWebView::loadFinished, [&finished] { finished = true; });
    view->webViewPrivate()->OnLoadError(true, 1, QStringLiteral("https://x.example/"), QStringLiteral("ERR_FAILED"), -2);
    EXPECT_TRUE(guard.isNull());
    // The second signal must be skipped, since its sender no longer exists.
    EXPECT_FALSE(finished);
}

TEST(LoadStart, EmitsWithTheFrameOrNull)
{
    auto view = vtest::makeWebView();
    QVector<VxWebViewFrame *> frames;
    QObject::connect(view.get(), &VxCefWebView::loadStart, [&frames](VxWebViewFrame *f) { frames << f; });
    TestFrame frame;
    hostsim::clearLog();
    view->webViewPrivate()->OnLoadStart(&frame);
    // A missing frame is legal: the signal still fires and passes the null on, so receivers have
    // to check the pointer.
    view->webViewPrivate()->OnLoadStart(nullptr);
    EXPECT_EQ(frames, QVector<VxWebViewFrame *>({&frame, nullptr}));
    // Two calls but one matching line, because only the first has a frame to take the URL from.
    // The query ?session=abc is cut off before logging.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("OnLoadStart url https://page.example/start")).size(), 1);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("session=abc")));
}

// One call per forwarder, each watched by its own spy. The argument values mostly differ within a
// call, so swapped arguments show up in the comparison.
TEST(Forwarders, EachEmitsItsSignalWithItsArguments)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *p = view->webViewPrivate();
    VxCefWebView *v = view.get();

    // A spy records from its construction on, so they are all set up before the first forwarder is
    // called.
    QSignalSpy title(v, &VxCefWebView::titleChanged);
    QSignalSpy link(v, &VxCefWebView::linkClicked);
    QSignalSpy popup(v, &VxCefWebView::popupWindow);
    QSignalSpy reliable(v, &VxCefWebView::browserInterceptReliableProtocol);
    QSignalSpy verify(v, &VxCefWebView::mainResourceVerificationFailed);
    QSignalSpy destroying(v, &VxCefWebView::windowDestroying);
    QSignalSpy exception(v, &VxCefWebView::javascriptException);
    QSignalSpy console(v, &VxCefWebView::consoleMessage);
    QSignalSpy find(v, &VxCefWebView::findResultUpdated);
    QSignalSpy pdf(v, &VxCefWebView::pdfPrintFinished);
    QSignalSpy media(v, &VxCefWebView::requestMediaAccessPermission);
    QSignalSpy drag(v, &VxCefWebView::dragEnter);
    QSignalSpy preKey(v, &VxCefWebView::preKeyBoardEvent);
    QSignalSpy resourceError(v, &VxCefWebView::resourceLoadError);
    QSignalSpy render(v, &VxCefWebView::renderProcAbnormalTerminate);
    QSignalSpy beforeBrowse(v, &VxCefWebView::browserBeforeBrowse);

    p->OnTitleChange(QStringLiteral("T"));
    p->OnLinkClicked(QStringLiteral("https://l.example/"), 4);
    p->OnPopupWindow(QStringLiteral("https://p.example/"), 5, VxWOD_NewPopup);
    p->OnInterceptReliableProtocol(QStringLiteral("mailto:a@b"));
    p->OnMainResourceVerificationFailed(QStringLiteral("https://v.example/"));
    p->OnWindowDestroying();
    VxWebViewJavaScriptException ex;
    ex.message = QStringLiteral("boom");
    ex.lineNumber = 12;
    p->OnJavaScriptException(ex);
    p->OnConsoleMessage(QStringLiteral("m"), QStringLiteral("s.js"), 3);
    p->OnFindResult(1, 2, QRect(1, 2, 3, 4), 1, true);
    p->OnPdfPrintFinished(QStringLiteral("/tmp/a.pdf"), true);
    p->OnRequestMediaAccessPermission(true, 8, QStringLiteral("https://o.example"), 3u, 77);
    p->OnDragEnter({QStringLiteral("a.txt")});
    p->OnPreKeyBoardEvent(2, 65, 1);
    p->OnResourceLoadError(QStringLiteral("https://r.example/"), -6);
    // Besides emitting, this call stores the status, which is read back further down through
    // getRenderProcessStatus().
    p->OnRenderAbnormalTerminate(1);
    p->OnBeforeBrowser(QStringLiteral("https://b.example/"), true, false);

    ASSERT_EQ(title.size(), 1);
    EXPECT_EQ(title[0][0].toString(), QStringLiteral("T"));
    ASSERT_EQ(link.size(), 1);
    // Frame ids travel as 64-bit integers, hence the qlonglong in the expected lists. The size is
    // asserted first because indexing an empty spy would be out of range.
    EXPECT_EQ(link[0], QVariantList({QStringLiteral("https://l.example/"), qlonglong(4)}));
    ASSERT_EQ(popup.size(), 1);
    // The popup kind is compared by its integer value.
    EXPECT_EQ(popup[0], QVariantList({QStringLiteral("https://p.example/"), qlonglong(5), int(VxWOD_NewPopup)}));
    ASSERT_EQ(reliable.size(), 1);
    EXPECT_EQ(reliable[0][0].toString(), QStringLiteral("mailto:a@b"));
    ASSERT_EQ(verify.size(), 1);
    EXPECT_EQ(destroying.size(), 1);
    ASSERT_EQ(exception.size(), 1);
    // The exception arrives as a custom type inside a QVariant. value<>() gives back a
    // default-constructed object if the type does not match, so checking the fields also checks
    // the type.
    EXPECT_EQ(exception[0][0].value<VxWebViewJavaScriptException>().message, QStringLiteral("boom"));
    EXPECT_EQ(exception[0][0].value<VxWebViewJavaScriptException>().lineNumber, 12);
    ASSERT_EQ(console.size(), 1);
    EXPECT_EQ(console[0], QVariantList({QStringLiteral("m"), QStringLiteral("s.js"), 3}));
    ASSERT_EQ(find.size(), 1);
    EXPECT_EQ(find[0], QVariantList({1, 2, QRect(1, 2, 3, 4), 1, true}));
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_EQ(pdf[0], QVariantList({QStringLiteral("/tmp/a.pdf"), true}));
    ASSERT_EQ(media.size(), 1);
    EXPECT_EQ(media[0], QVariantList({true, qlonglong(8), QStringLiteral("https://o.example"), 3u, 77}));
    ASSERT_EQ(drag.size(), 1);
    EXPECT_EQ(drag[0][0].toStringList(), QStringList({QStringLiteral("a.txt")}));
    ASSERT_EQ(preKey.size(), 1);
    EXPECT_EQ(preKey[0], QVariantList({2, 65, 1}));
    ASSERT_EQ(resourceError.size(), 1);
    EXPECT_EQ(resourceError[0], QVariantList({QStringLiteral("https://r.example/"), -6}));
    ASSERT_EQ(render.size(), 1);
    EXPECT_EQ(render[0][0].toInt(), 1);
    EXPECT_EQ(view->getRenderProcessStatus(), 1);
    ASSERT_EQ(beforeBrowse.size(), 1);
    EXPECT_EQ(beforeBrowse[0], QVariantList({QStringLiteral("https://b.example/"), true, false}));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnLinkClicked")));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnPopupWindow")));
}

// These signals carry a reference through which the receiver answers. That works because the slots
// run directly inside the emit, so the value is set by the time the forwarder returns.
TEST(Forwarders, ReceiversAnswerThroughReferences)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *p = view->webViewPrivate();
    // The app id is not an argument of OnInterceptBrowser(); the private part adds it from its own
    // state to the data the receiver sees.
    vtest::Access::setAppId(p, QStringLiteral("app-1"));
    VxWebViewInterceptBrowserData seen;
    QObject::connect(view.get(), &VxCefWebView::interceptBrowser,
                     [&seen](bool &allow, const VxWebViewInterceptBrowserData &data) {
                         seen = data;
                         allow = false;
                     });
    QObject::connect(view.get(), &VxCefWebView::openURLFromTab,
                     [](const VxWebViewOpenURLContext &, bool &handled) { handled = true; });
    QString beforeUrl;
    QObject::connect(view.get(), &VxCefWebView::beforeBrowser, [&beforeUrl](bool &cancel, const QString &url) {
        beforeUrl = url;
        cancel = true;
    });

    // Every answer variable in this test starts with the opposite of what the receiver writes, so
    // a reference that is lost on the way fails the check.
    bool allow = true;
    p->OnInterceptBrowser(allow, QStringLiteral("https://i.example/"), 1, 2, true, false);
    EXPECT_FALSE(allow);
    EXPECT_EQ(seen.appId, QStringLiteral("app-1"));
    EXPECT_EQ(seen.url, QStringLiteral("https://i.example/"));
    // The two numbers differ, 1 and 2, as do the two flags after them, so a mix-up of neighbouring
    // fields is caught.
    EXPECT_EQ(seen.transitionType, 1);
    EXPECT_EQ(seen.resourceType, 2);
    EXPECT_TRUE(seen.userGesture);
    EXPECT_FALSE(seen.isRedirect);

    bool handled = false;
    VxWebViewOpenURLContext context;
    p->OnOpenURLFromTab(context, handled);
    EXPECT_TRUE(handled);

    bool flag = false;
    p->OnBeforeBrowser(flag, QStringLiteral("https://bb.example/"));
    EXPECT_TRUE(flag);
    EXPECT_EQ(beforeUrl, QStringLiteral("https://bb.example/"));
}

// A host may answer a download question later, for instance after a file dialog. It therefore
// needs shared ownership of the callback, not a pointer valid just during the signal.
TEST(Forwarders, DownloadSignalsKeepTheCallback)
{
    struct Callback : VxWebViewBeforeDownloadCallback {
        void continueDownload(const QString &, bool) override {}
    };
    auto view = vtest::makeWebView();
    QSharedPointer<VxWebViewBeforeDownloadCallback> kept;
    QObject::connect(view.get(), &VxCefWebView::beforeDownload,
                     [&kept](const VxWebViewDownloadItem &, const QString &name,
                             const QSharedPointer<VxWebViewBeforeDownloadCallback> &cb) {
                         EXPECT_EQ(name, QStringLiteral("file.zip"));
                         kept = cb;
                     });
    QSharedPointer<VxWebViewBeforeDownloadCallback> callback(new Callback);
    view->webViewPrivate()->OnBeforeDownload(VxWebViewDownloadItem(), QStringLiteral("file.zip"), callback);
    // The very same callback object must arrive. This also fails if the signal never fired, as
    // kept would still be null.
    EXPECT_EQ(kept, callback);
    // With the sender's pointer gone, the receiver's copy keeps the callback alive.
    callback.reset();
    EXPECT_FALSE(kept.isNull());
}

// Adds nothing to the base; it gives the key tests a suite name of their own to be instantiated
// under.
class KeyEvents : public vtest::EngineLayoutTest {};

TEST_P(KeyEvents, EscapeLeavesPageFullScreenAndStillReachesTheHost)
{
    auto view = vtest::makeWebView();
    auto *browser = new RecordingBrowser();
    auto *main = new RecordingFrame(1, true, QStringLiteral("https://page.example/"));
    browser->setMainFrame(main);
    // Places the browser in the private part directly, so the key handler has a main frame to run
    // its script in without a page load.
    vtest::Access::holdBrowser(view->webViewPrivate(), browser);
    QSignalSpy keys(view.get(), &VxCefWebView::keyBoardEvent);

    // The arguments are modifiers, key code and event type; 27 is Escape. Of the three events only
    // this one, a press without modifiers, may trigger the script.
    view->webViewPrivate()->OnKeyBoardEvent(0, 27, 0);
    view->webViewPrivate()->OnKeyBoardEvent(1, 27, 0); // Shift+Escape
    view->webViewPrivate()->OnKeyBoardEvent(0, 27, 2); // key up
    ASSERT_TRUE(hostsim::waitEngineIdle());

    const auto scripts = main->calls(QStringLiteral("ExecuteJavaScript"));
    // Exactly one script for three events: Shift+Escape and the key-up add none. The engine must
    // be idle first, or a late extra script would be missed.
    ASSERT_EQ(scripts.size(), 1);
    // The page itself checks whether it is in full screen, so Escape outside full screen has no
    // effect there.
    EXPECT_EQ(scripts[0].detail, QStringLiteral("if (document.webkitIsFullScreen) {document.webkitExitFullscreen();}"));
    // Leaving full screen does not consume the key: the host is told about all three events,
    // including the one that ran the script.
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0], QVariantList({0, 27, 0}));
    EXPECT_EQ(keys[1], QVariantList({1, 27, 0}));

    // The view must let go of the browser before the test returns its own references.
    vtest::dropBrowser(view.get());
    browser->Release();
    main->Release();
}

VTEST_ENGINE_LAYOUTS(KeyEvents);

TEST(WindowMessages, AreForwardedWithTheirValues)
{
    auto view = vtest::makeWebView();
    QSignalSpy widget(view.get(), &VxCefWebView::chromeWidgetWinMessage);
    QSignalSpy render(view.get(), &VxCefWebView::chromeRenderWidgetWinMessage);
    view->webViewPrivate()->OnChromeWidgetWinMessage(0x1234, 0x0200, 1, 2); // move, button up
    view->webViewPrivate()->OnChromeWidgetWinMessage(0x1234, 0x0202, 3, 4); // left button up
    view->webViewPrivate()->OnChromeRenderWidgetWinMessage(0x99, 0x0247, 5, 6);
    ASSERT_EQ(widget.size(), 2);
    // Handle, message and both parameters arrive unchanged and unsigned.
    EXPECT_EQ(widget[0], QVariantList({0x1234u, 0x0200u, 1u, 2u}));
    EXPECT_EQ(widget[1], QVariantList({0x1234u, 0x0202u, 3u, 4u}));
    ASSERT_EQ(render.size(), 1);
    EXPECT_EQ(render[0], QVariantList({0x99u, 0x0247u, 5u, 6u}));
    // No drag region was added and the left button was reported up, so the forwarding leaves no
    // drag behind.
    EXPECT_FALSE(view->isDragging());
}

// A drag needs three things together: a region under the cursor, the left button held, and a move
// message. The test sets up the first two and then sends the third.
TEST(WindowMessages, ALeftButtonDragMovesTheWindowUntilTheButtonIsReleased)
{
    auto view = vtest::makeWebView();
    view->resize(400, 300);
    view->addDragRegion(QRect(0, 0, 400, 300));
    // The point (20, 20) lies inside the 400 x 300 region; the position is set in screen
    // coordinates, hence the mapping.
    QCursor::setPos(view->mapToGlobal(QPoint(20, 20)));
    // Key 1 is the left mouse button. -32768 is 0x8000 as a SHORT, the high bit by which Windows
    // reports a key as held down.
    win32model::setKeyState(1, SHORT(-32768));
    view->webViewPrivate()->OnChromeWidgetWinMessage(0, 0x0200, 0, 0);
    EXPECT_TRUE(view->isDragging());
    view->webViewPrivate()->OnChromeWidgetWinMessage(0, 0x0202, 0, 0);
    // The button-up message ends the drag by itself: the modelled key state still says the button
    // is down.
    EXPECT_FALSE(view->isDragging());

    // Pointer messages of the render window: first button down in the high word.
    view->webViewPrivate()->OnChromeRenderWidgetWinMessage(0, 0x0245, 0x00100000u, 0);
    // The flags sit in the upper 16 bits of the first parameter: 0x00100000 >> 16 is 0x0010, the
    // bit for the first button.
    EXPECT_TRUE(view->isDragging());
    view->webViewPrivate()->OnChromeRenderWidgetWinMessage(0, 0x0247, 0, 0);
    EXPECT_FALSE(view->isDragging());
    // The modelled key state lives outside this test, so a button left down could start a drag in
    // a later one.
    win32model::setKeyState(1, 0);
}

TEST(BeforeClose, ReportsTheBrowserThenDropsIt)
{
    auto view = vtest::makeWebView();
    auto *browser = new RecordingBrowser(42);
    QSignalSpy closing(view.get(), &VxCefWebView::browserBeforClose);
    // An address change also hands the browser to the private part, which adds its reference: the
    // count goes from 1 to 2.
    view->webViewPrivate()->OnAddressChange(browser, QStringLiteral("https://a.example/"));
    EXPECT_EQ(browser->refs(), 2);
    EXPECT_TRUE(view->isBrowserCreated());
    // The id has to be read before the browser is dropped, otherwise there would be no 42 to
    // report.
    view->webViewPrivate()->OnBeforeClose();
    ASSERT_EQ(closing.size(), 1);
    EXPECT_EQ(closing[0][0].toInt(), 42);
    EXPECT_EQ(browser->refs(), 1);
    EXPECT_FALSE(view->isBrowserCreated());
    // A second close finds no browser and emits nothing, so the host is not told twice.
    view->webViewPrivate()->OnBeforeClose();
    EXPECT_EQ(closing.size(), 1);
    browser->Release();
}

TEST(FullScreenRequests, GoToTheHostWhenItHandlesThem)
{
    auto view = vtest::makeWebView();
    QSignalSpy change(view.get(), &VxCefWebView::fullScreenModeChange);
    vtest::Access::setInterceptFullScreen(view->webViewPrivate(), true);
    view->webViewPrivate()->OnFullscreenModeChange(true);
    ASSERT_EQ(change.size(), 1);
    EXPECT_TRUE(change[0][0].toBool());
    // With interception off, the same request must not reach the host; the count stays at 1.
    vtest::Access::setInterceptFullScreen(view->webViewPrivate(), false);
    view->webViewPrivate()->OnFullscreenModeChange(true);
    EXPECT_EQ(change.size(), 1);
}

// Factory that counts its calls and can be told to fail. It owns the container it made and lends
// out the pointer.
class PopupFactory : public IWebViewContainerFactory {
public:
    QWidget *createContainer() override
    {
        ++calls;
        // reset() also destroys the container of the previous call, so a pointer handed out
        // earlier is dead after the next call. With answer off the result is null.
        made.reset(answer ? new VxWebViewContainer : nullptr);
        return made.get();
    }
    int calls = 0;
    bool answer = true;
    std::unique_ptr<VxWebViewContainer> made;
};

// A window whose name is not that of a clone goes through up to three steps: ask the host, ask the
// factory, hand over the container. Each part of the test stops at a different step.
TEST(NewWindows, UnnamedClonesGoToTheHostOrItsFactory)
{
    auto view = vtest::makeWebView();
    VxCefWebViewPrivate *p = view->webViewPrivate();
    QSignalSpy created(view.get(), &VxCefWebView::newBrowserWindowCreated);
    PopupFactory factory;

    // No factory: nothing after the question.
    QSignalSpy asked(view.get(), &VxCefWebView::checkIsNewBrowserWindowCreated);
    p->OnNewBrowserWindowCreated(nullptr, QStringLiteral("popup"));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(created.size(), 0);

    VxWebViewPopupPolicy policy;
    policy.containerFactory = &factory;
    vtest::Access::setPopupPolicy(p, policy);

    // The host takes care of it.
    auto connection = QObject::connect(view.get(), &VxCefWebView::checkIsNewBrowserWindowCreated,
                                       [](bool &handled) { handled = true; });
    // The host answers that it handled the window, so the factory is not called at all.
    p->OnNewBrowserWindowCreated(nullptr, QStringLiteral("popup"));
    EXPECT_EQ(factory.calls, 0);
    // Without this the host would go on answering yes and the following calls would not get to the
    // factory.
    QObject::disconnect(connection);

    // A container without a usable web view is still handed to the host.
    p->OnNewBrowserWindowCreated(nullptr, QStringLiteral("popup"));
    EXPECT_EQ(factory.calls, 1);
    ASSERT_EQ(created.size(), 1);
    // The container has no browser to name, so the id is 0; the pointer is the one the factory
    // made.
    EXPECT_EQ(created[0][0].toInt(), 0);
    EXPECT_EQ(created[0][1].value<VxWebViewContainer *>(), factory.made.get());

    factory.answer = false;
    p->OnNewBrowserWindowCreated(nullptr, QStringLiteral("popup"));
    // A factory that returns null leaves nothing to hand over, so no further signal follows.
    EXPECT_EQ(created.size(), 1);
}

// A clone name selects the adoption path even if no container is registered under it. The host is
// not asked and no factory step follows.
TEST(NewWindows, ANamedCloneWithoutAWaitingContainerDoesNothing)
{
    VxCefWebViewContainer container;
    auto view = vtest::makeWebView(nullptr, &container);
    QSignalSpy asked(view.get(), &VxCefWebView::checkIsNewBrowserWindowCreated);
    QSignalSpy created(view.get(), &VxCefWebView::newBrowserWindowCreated);
    view->webViewPrivate()->OnNewBrowserWindowCreated(nullptr, QStringLiteral("zaduzid_vxwebviewcontainer_clone_1"));
    EXPECT_EQ(asked.size(), 0);
    EXPECT_EQ(created.size(), 0);
}

// The name leads from the opener to the waiting container and from there to its web view, which
// takes over the handler of the new window. The opener just passes it on.
TEST(NewWindows, ANamedCloneIsAdoptedByTheWaitingWebView)
{
    const QString name = QStringLiteral("zaduzid_vxwebviewcontainer_clone_7");
    // Both containers are declared before the views that refer to them, so the views are destroyed
    // first.
    VxCefWebViewContainer own;
    VxCefWebViewContainer waiting;
    auto opener = vtest::makeWebView(nullptr, &own);
    auto adopter = vtest::makeWebView(nullptr, &waiting);
    // Links the container back to its view; the lookup by name yields the container, and the view
    // is reached through it.
    waiting.setWebView(adopter.get());
    hostsim::setClonedContainer(name, &waiting);
    QSignalSpy asked(opener.get(), &VxCefWebView::checkIsNewBrowserWindowCreated);
    QSignalSpy created(opener.get(), &VxCefWebView::newBrowserWindowCreated);
    // Set so that the test can see adoption clear it again.
    adopter->setInvokeDelayed(true);

    VxCefHandlerObject *handler = VxCefHandlerObject::CreateInstance();
    handler->Init(0, true, nullptr, 5);
    // The private part stores the interface pointer, so the comparison is made with the same type.
    IClientHandler *iface = handler;
    opener->webViewPrivate()->OnNewBrowserWindowCreated(handler, name);

    EXPECT_EQ(vtest::Access::handler(adopter->webViewPrivate()), iface);
    // The flag marks a handler that came from another view. It must be set on the adopter and stay
    // unset on the opener.
    EXPECT_TRUE(vtest::Access::adoptedHandler(adopter->webViewPrivate()));
    EXPECT_FALSE(vtest::Access::adoptedHandler(opener->webViewPrivate()));
    EXPECT_FALSE(vtest::Access::invokeDelayed(adopter->webViewPrivate()));
    EXPECT_EQ(asked.size(), 0);
    EXPECT_EQ(created.size(), 0);

    // The registration points at a local container and would outlive it, so it is removed before
    // the test ends.
    hostsim::setClonedContainer(name, nullptr);
    iface->Release();
}

// The private's questions and the widget's own members give the same
// answer: the container's.
TEST(CustomHeaders, ComeFromTheContainer)
{
    hostsim::setContainerCustomHeaders({{QStringLiteral("X-Full"), QStringLiteral("1")}});
    hostsim::setContainerCustomHeadersPartial({{QStringLiteral("X-Part"), QStringLiteral("2")}});
    VxCefWebViewContainer container;
    auto view = vtest::makeWebView(nullptr, &container);
    const QUrl url(QStringLiteral("https://h.example/"));
    const QMap<QString, QString> partialOnly{{QStringLiteral("X-Part"), QStringLiteral("2")}};
    // First pass through the private part, second through the widget; the trace names the pass if
    // a check fails.
    for (const bool throughWidget : {false, true}) {
        SCOPED_TRACE(throughWidget);
        // The map starts with an entry of its own, to show that the container's headers are added
        // to it and do not replace it.
        QMap<QString, QString> full{{QStringLiteral("Keep"), QStringLiteral("k")}};
        QMap<QString, QString> partial;
        if (throughWidget) {
            view->requestCustomHeader(url, full);
            view->requestCustomHeaderPartial(url, partial);
        } else {
            view->webViewPrivate()->OnGetCustomHeader(url, full);
            view->webViewPrivate()->OnGetCustomHeaderPartial(url, partial);
        }
        EXPECT_EQ(full.value(QStringLiteral("X-Full")), QStringLiteral("1"));
        EXPECT_EQ(full.value(QStringLiteral("Keep")), QStringLiteral("k"));
        // Compared as a whole, so a full header slipping into the partial answer would fail.
        EXPECT_EQ(partial, partialOnly);
    }

    // Without a container both questions leave the map as it was.
    auto bare = vtest::makeWebView();
    const QMap<QString, QString> given{{QStringLiteral("A"), QStringLiteral("b")}};
    QMap<QString, QString> full = given;
    QMap<QString, QString> partial = given;
    bare->webViewPrivate()->OnGetCustomHeader(url, full);
    bare->webViewPrivate()->OnGetCustomHeaderPartial(url, partial);
    EXPECT_EQ(full, given);
    EXPECT_EQ(partial, given);
    // The maps are reused on purpose: the checks above proved them unchanged, so they still equal
    // the given map here.
    bare->requestCustomHeader(url, full);
    bare->requestCustomHeaderPartial(url, partial);
    EXPECT_EQ(full, given);
    EXPECT_EQ(partial, given);
}

} // namespace
