// The web-view widget: interface layout, signals, construction, regions,
// window drag, failed page and the module entry.

#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include "entry/module_entry.h"
#include "hostsim/testing.h"
#include "hostsim/testing_widgets.h"
#include "trace/vtimelens.h"

#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <QApplication>
#include <QCursor>
#include <QMetaMethod>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace outer {
namespace inner {
// Nested in two namespaces so that its meta-object name is "outer::inner::HostFrame". Q_OBJECT is
// needed; without it className() would answer for QWidget.
class HostFrame : public QWidget {
    Q_OBJECT
};
} // namespace inner
} // namespace outer

// The counterpart at global scope, whose class name has nothing to strip.
class PlainFrame : public QWidget {
    Q_OBJECT
};

namespace {

using vtest::sendResize;
using vtest::slotOf;

// The caller owns the view. When a parent is passed, the view must go before the parent does, or
// the parent would delete it first and the pointer would free it a second time.
std::unique_ptr<VxCefWebView> makeView(QWidget *parent = nullptr, int creationFlags = 0)
{
    return vtest::makeWebView(parent, nullptr, creationFlags);
}

} // namespace

// Pins positions in the virtual table. A caller built against the interface reaches a method by
// its position, so a virtual inserted in the middle shifts those behind it and calls land in the
// wrong method. The casts choose one overload where a name has several.
TEST(WebViewInterface, SlotsKeepTheirPositions)
{
    EXPECT_EQ(slotOf(&IVxWebView::Destroy), 0);
    EXPECT_EQ(slotOf(static_cast<void (IVxWebView::*)(const QString &, qint64)>(&IVxWebView::navigate)), 4);
    EXPECT_EQ(slotOf(static_cast<void (IVxWebView::*)(const QString &)>(&IVxWebView::navigate)), 5);
    EXPECT_EQ(slotOf(&IVxWebView::setCookie), 21);
    EXPECT_EQ(slotOf(static_cast<void (IVxWebView::*)(const QString &)>(&IVxWebView::printToPdf)), 51);
    EXPECT_EQ(slotOf(&IVxWebView::focusInWebView), 54);
    EXPECT_EQ(slotOf(&IVxWebView::reserved), 80);
    EXPECT_EQ(slotOf(static_cast<bool (IVxWebView::*)(const QList<QPair<QString, QString>> &, int)>(
                  &IVxWebView::addLocalResources)),
              82);
    EXPECT_EQ(slotOf(&IVxWebView::showCloseButton), 113);
    EXPECT_EQ(slotOf(&IVxWebView::enableReservedWidgetFlag), 128);
    // Ties the count constant to the last method: appending a virtual means changing both.
    EXPECT_EQ(slotOf(&IVxWebView::getCefOsrViewDelegate), kIVxWebViewSlotCount - 1);
}

// Compares names and order. The meta-object lists signals as they are declared, so moving one
// changes the indexes behind it; a signal with a default argument would also add a second, shorter
// entry.
TEST(WebViewSignals, MetaObjectCarriesTheSignalTableInOrder)
{
    const char *const expected[] = {
        "browserCreated()",
        "sigBrowserCreated(int)",
        "loadStart(VxWebViewFrame*)",
        "loadFinished(bool)",
        "loadFinishedWithCode(QUrl,int)",
        "loadFinishedWithDetail(bool,qlonglong,QString,int)",
        "linkClicked(QString,qlonglong)",
        "popupWindow(QString,qlonglong,int)",
        "chromeWidgetWinMessage(uint,uint,uint,uint)",
        "chromeRenderWidgetWinMessage(uint,uint,uint,uint)",
        "renderProcAbnormalTerminate(int)",
        "loadError(bool,qlonglong,QString,QString,int)",
        "beforeResourceLoad(VCefBrowserPtr,VCefFramePtr,VCefRequestPtr,VCefRequestCallBackPtr)",
        "titleChanged(QString)",
        "faviconChange(QList<QIcon>)",
        "addressChange(QString)",
        "javascriptException(VxWebViewJavaScriptException)",
        "beforeDownload(VxWebViewDownloadItem,QString,QSharedPointer<VxWebViewBeforeDownloadCallback>)",
        "downloadUpdated(VxWebViewDownloadItem,QSharedPointer<VxWebViewDownloadItemCallback>)",
        "requestMediaAccessPermission(bool,qlonglong,QString,uint,int)",
        "dragEnter(QStringList)",
        "findResultUpdated(int,int,QRect,int,bool)",
        "pdfPrintFinished(QString,bool)",
        "preKeyBoardEvent(int,int,int)",
        "keyBoardEvent(int,int,int)",
        "beforeContextMenu(VxWebViewContextParams,VxWebViewContextModel&)",
        "runContextMenu(VxWebViewContextParams,VxWebViewContextModel&,VxWebViewContextCallback&)",
        "contextMenuCommand(VxWebViewContextParams,int,int,bool&)",
        "checkIsNewBrowserWindowCreated(bool&)",
        "newBrowserWindowCreated(int,VxWebViewContainer*)",
        "windowDestroying()",
        "consoleMessage(QString,QString,int)",
        "openURLFromTab(VxWebViewOpenURLContext,bool&)",
        "beforeBrowser(bool&,QString)",
        "resourceLoadError(QString,int)",
        "fullScreenModeChange(bool)",
        "resourceRedirect(VCefBrowserPtr,VCefFramePtr,VCefRequestPtr,QString)",
        "mainResourceVerificationFailed(QString)",
        "interceptBrowser(bool&,VxWebViewInterceptBrowserData)",
        "notifyMouseDown()",
        "browserMouseMove(QPoint)",
        "browserLbuttonUp(QPoint)",
        "syncBrowserLbuttonUp()",
        "browserException(int)",
        "retryRestorePage()",
        "closeExceptionWebPage()",
        "resourceLoadComplete(VCefBrowserPtr,VCefFramePtr,VCefRequestPtr,VCefResponsePtr)",
        "containerStateFailed(int,int,int)",
        "browserBeforeBrowse(QString,bool,bool)",
        "browserBeforClose(int)",
        "browserInterceptReliableProtocol(QString)",
    };
    const QMetaObject &mo = VxCefWebView::staticMetaObject;
    QStringList names;
    // Starts at methodOffset() to leave out what QWidget and QObject bring along, and filters by
    // type because slots and invokable methods share the same list.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(mo.method(i).methodSignature());
    // Stops the test on a wrong count, since the loop below indexes both lists up to 51.
    ASSERT_EQ(names.size(), 51);
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ(names[i].toStdString(), expected[i]) << "signal " << i;

    EXPECT_GE(mo.indexOfSlot("onBrowserCreated()"), 0);
    EXPECT_GE(mo.indexOfSlot("onBeforeBrowser(bool&,QString)"), 0);
    // Comparing with methodOffset() rather than 0 also demands that the method is declared by this
    // class and not inherited.
    EXPECT_GE(mo.indexOfMethod("interceptLinkClickedOnMainFrame(bool)"), mo.methodOffset());
}

// A queued connection looks its argument types up by name and can't be made for an unknown one. No
// view is created here, so the registration can't depend on the constructor.
TEST(WebViewSignals, NamesAreRegisteredBeforeAnyWidgetExists)
{
    for (const char *name : {"VxCefHandlerPtr", "VxWebViewWindowOpenDisposition", "VCefBrowserPtr",
                             "VCefFramePtr", "VCefRequestPtr", "VCefResponsePtr", "VCefRequestCallBackPtr"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
}

TEST(WebViewSignals, QueuedEmissionCarriesEnginePointers)
{
    auto view = makeView();
    // Made-up addresses that are compared and not dereferenced here.
    VCefBrowserPtr browser = reinterpret_cast<VCefBrowserPtr>(uintptr_t(0x1000));
    VCefRequestPtr request = reinterpret_cast<VCefRequestPtr>(uintptr_t(0x3000));
    VCefBrowserPtr gotBrowser = nullptr;
    VCefRequestPtr gotRequest = nullptr;
    QString gotUrl;
    // Gives the queued lambda a receiver. Declared after the captured variables, it is destroyed
    // before them, which ends the connection while they still exist.
    QObject context;
    QObject::connect(view.get(), &VxCefWebView::resourceRedirect, &context,
                     [&](VCefBrowserPtr b, VCefFramePtr, VCefRequestPtr r, const QString &u) {
                         gotBrowser = b;
                         gotRequest = r;
                         gotUrl = u;
                     },
                     Qt::QueuedConnection);
    emit view->resourceRedirect(browser, nullptr, request, QStringLiteral("https://a.example/next"));
    // The queued call sets all three values in one go, so waiting for the first is enough.
    EXPECT_TRUE(vtest::waitUntil([&] { return gotBrowser != nullptr; }));
    EXPECT_EQ(gotBrowser, browser);
    EXPECT_EQ(gotRequest, request);
    EXPECT_EQ(gotUrl, QStringLiteral("https://a.example/next"));
}

TEST(WebViewEntry, CreateReturnsTheInterfaceSubObject)
{
    QWidget parent;
    parent.resize(640, 480);
    VxCefWebViewContainer container;
    IVxWebView *iface = CreateCEFWebView(&parent, &container, Qt::WindowFlags(), 3);
    ASSERT_NE(iface, nullptr);
    auto *view = qobject_cast<VxCefWebView *>(iface->widget());
    ASSERT_NE(view, nullptr);
    // The view has several bases and the interface part lies at an address of its own. Passing one
    // pointer off as the other through void* would call into the wrong table; static_cast makes
    // the adjustment.
    EXPECT_NE(static_cast<void *>(iface), static_cast<void *>(view));
    EXPECT_EQ(static_cast<IVxWebView *>(view), iface);
    EXPECT_EQ(view->parentWidget(), &parent);
    EXPECT_EQ(view->container(), &container);
    EXPECT_EQ(view->webViewPrivate()->creationFlags(), 3);
    EXPECT_EQ(view->objectName(), QStringLiteral("VxCefWebView"));
    // The new view takes its parent's size at once, without a layout or a resize event.
    EXPECT_EQ(view->size(), QSize(640, 480));

    QPointer<VxCefWebView> guard(view);
    iface->Destroy();
    // QPointer clears when the object dies. No events are processed in between, so Destroy() has
    // to delete at once and the caller must not touch the interface afterwards.
    EXPECT_TRUE(guard.isNull());
}

TEST(WebViewEntry, NullParentAndWindowFlags)
{
    // Without a parent nothing else owns the view; Destroy() at the end is what frees it.
    IVxWebView *iface = CreateCEFWebView(nullptr, nullptr, Qt::Tool, 4);
    ASSERT_NE(iface, nullptr);
    QWidget *w = iface->widget();
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_EQ(qobject_cast<VxCefWebView *>(w)->webViewPrivate()->creationFlags(), 4);
    EXPECT_EQ(iface->getWebViewAttributes(), VxWebViewAttr_Default);
    iface->Destroy();
}

TEST(WebViewConstruction, ParentClassNameLosesItsNamespace)
{
    outer::inner::HostFrame namespaced;
    PlainFrame plain;
    struct Case {
        QWidget *parent;
        QString expected;
    } cases[] = {{&namespaced, QStringLiteral("HostFrame")},
                 {&plain, QStringLiteral("PlainFrame")},
                 {nullptr, QString()}};
    // The part after the last "::" is kept: "outer::inner::HostFrame" becomes "HostFrame". Without
    // a parent the name is empty.
    for (const Case &c : cases) {
        auto view = makeView(c.parent);
        EXPECT_EQ(view->webViewPrivate()->parentClassName(), c.expected);
        // The view is gone before the next case; the parents live on the stack and outlast them
        // all.
        view.reset();
    }
}

TEST(WebViewConstruction, LayoutAndHiddenFailedPage)
{
    auto view = makeView();
    ASSERT_NE(view->layout(), nullptr);
    EXPECT_EQ(view->layout()->spacing(), 0);
    EXPECT_EQ(view->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_NE(view->failedPage(), nullptr);
    EXPECT_EQ(view->failedPage()->parentWidget(), view.get());
    // isHidden() and not isVisible(): the view was not shown, so a child would be invisible
    // anyway, while isHidden() proves that the page was hidden explicitly.
    EXPECT_TRUE(view->failedPage()->isHidden());
    EXPECT_TRUE(view->reservedWidgetFlag());
}

TEST(WebViewConstruction, EachWidgetHoldsAProfilingReference)
{
    // Counts from the present number rather than from zero, so references held elsewhere in the
    // process don't disturb the result.
    const int before = VTimeLensLoader::referenceCount();
    auto a = makeView();
    auto b = makeView();
    EXPECT_EQ(VTimeLensLoader::referenceCount(), before + 2);
    a.reset();
    EXPECT_EQ(VTimeLensLoader::referenceCount(), before + 1);
    b.reset();
    EXPECT_EQ(VTimeLensLoader::referenceCount(), before);
}

TEST(WebViewRegions, GrowWithTheWidthOnlyWhenBothSizesAreValid)
{
    auto view = makeView();
    view->addDragRegion(QRect(0, 0, 800, 40));
    view->addClickRegion(QRect(700, 0, 60, 40));

    // Qt reports an old size of (-1, -1) when a widget had none. Taking it as a width would add
    // 1001 to the regions.
    sendResize(view.get(), QSize(1000, 600), QSize(-1, -1));
    EXPECT_EQ(view->dragRegions().value(0), QRect(0, 0, 800, 40));

    sendResize(view.get(), QSize(1000, 600), QSize(800, 600));
    // From 800 to 1000 is 200 more, so 800 becomes 1000.
    EXPECT_EQ(view->dragRegions().value(0), QRect(0, 0, 1000, 40));
    // The left edge stays at 700 and the same 200 goes to the width: 60 becomes 260.
    EXPECT_EQ(view->clickRegions().value(0), QRect(700, 0, 260, 40));

    sendResize(view.get(), QSize(900, 500), QSize(1000, 600));
    // Shrinking works by the same difference, here -100; the height of the view plays no part.
    EXPECT_EQ(view->dragRegions().value(0), QRect(0, 0, 900, 40));
}

TEST(WebViewRegions, EdgesAreInside)
{
    auto view = makeView();
    IVxWebView *iface = view.get();
    iface->addDragRegion(QRect(0, 0, 800, 40));
    // A QRect from 0 with width 800 and height 40 covers x 0 to 799 and y 0 to 39, so (799, 39) is
    // its last point and x = 800 is outside.
    EXPECT_TRUE(iface->isInDragRegion(QPoint(799, 39)));
    EXPECT_TRUE(iface->isInDragRegion(QPoint(0, 0)));
    EXPECT_FALSE(iface->isInDragRegion(QPoint(800, 10)));
    EXPECT_FALSE(iface->isInClickRegion(QPoint(10, 10)));
    iface->clearDragRegions();
    EXPECT_FALSE(iface->isInDragRegion(QPoint(10, 10)));
}

TEST(WebViewDrag, StartsOnlyAtTheFirstMoveAfterARelease)
{
    // With the helper installed, moves are recorded instead of moving a real window.
    hostsim::setWindowDragHelperInstalled(true);
    auto view = makeView();
    view->move(0, 0);  // the cursor movement is the delta only at the origin
    IVxWebView *iface = view.get();
    iface->addDragRegion(QRect(0, 0, 800, 40));
    iface->addClickRegion(QRect(760, 0, 40, 40));

    // First move inside a click region inside the drag region: no drag, and
    // none until the button is released.
    view->dragMoveWindow(QPoint(770, 10));
    EXPECT_FALSE(iface->isDragging());
    // This point alone would start a drag. The first move after a release decides for the whole
    // gesture, and it was refused.
    view->dragMoveWindow(QPoint(100, 10));
    EXPECT_FALSE(iface->isDragging());
    EXPECT_TRUE(hostsim::windowDragMoves().isEmpty());

    // Ends the gesture, so the next move counts as a first one again.
    view->setMousePressed(false);
    view->dragMoveWindow(QPoint(100, 10));
    EXPECT_TRUE(iface->isDragging());
    // The press point negated, as the view lies at (0, 0). Adding a cursor position gives the
    // distance moved: (105, 13) + (-100, -10) = (5, 3).
    EXPECT_EQ(iface->dragOrigin(), QPoint(-100, -10));

    // Moving by (5, 3) from the press point.
    view->dragMoveWindow(QPoint(105, 13));
    ASSERT_EQ(hostsim::windowDragMoves().size(), 1);
    EXPECT_EQ(hostsim::windowDragMoves()[0].from.data(), view.get());
    EXPECT_EQ(hostsim::windowDragMoves()[0].delta, QPoint(5, 3));

    // No movement, no call.
    view->dragMoveWindow(QPoint(100, 10));
    EXPECT_EQ(hostsim::windowDragMoves().size(), 1);

    view->setMousePressed(false);
    EXPECT_FALSE(iface->isDragging());
    // First move after the release outside every drag region.
    view->dragMoveWindow(QPoint(100, 300));
    EXPECT_FALSE(iface->isDragging());
    // Inside the drag region, but this gesture began outside it.
    view->dragMoveWindow(QPoint(100, 10));
    EXPECT_FALSE(iface->isDragging());
}

// The expected values centre the window under the cursor and hold it on the screen: x is the
// cursor less 400, kept between 0 and 1920 - 800 = 1120. The pairs 399 and 400, 1520 and 1521 sit
// on either side of those limits.
TEST(WebViewDrag, MaximizedWindowIsRestoredUnderTheCursor)
{
    struct Case {
        int cursorX;
        QPoint expected;
    } cases[] = {{100, QPoint(0, 0)}, {1800, QPoint(1120, 0)}, {1000, QPoint(600, 0)},
                 {399, QPoint(0, 0)}, {400, QPoint(0, 0)}, {1520, QPoint(1120, 0)}, {1521, QPoint(1120, 0)}};
    for (const Case &c : cases)
        EXPECT_EQ(VxCefWebView::restoredDragPosition(c.cursorX, 1920, 800), c.expected) << c.cursorX;
    // Odd widths divide as integers.
    EXPECT_EQ(VxCefWebView::restoredDragPosition(1000, 1920, 801), QPoint(600, 0));
}

TEST(WebViewDrag, DefaultMoveSkipsSubOwnedWindows)
{
    hostsim::setWindowDragHelperInstalled(false);
    QWidget top;
    top.move(100, 100);
    QWidget sub(&top, Qt::Tool);
    // Marks the tool window as one that must not be moved by itself; the search for a target then
    // goes on to its parent.
    sub.setProperty("SubOwnedWindowFlag", true);
    sub.move(300, 300);
    // Owned by sub through the parent link, so it needs no delete here.
    VxCefWebView *view = new VxCefWebView(&sub, nullptr, Qt::WindowFlags(), 0);

    EXPECT_EQ(VxCefWebView::dragTargetWindow(view), &top);
    VxCefWebView::defaultMoveWindow(view, QPoint(10, -5));
    // (100, 100) + (10, -5); the marked window stays where it was.
    EXPECT_EQ(top.pos(), QPoint(110, 95));
    EXPECT_EQ(sub.pos(), QPoint(300, 300));

    // Without a helper, the drag moves the window itself.
    IVxWebView *iface = view;
    iface->addDragRegion(QRect(0, 0, 200, 30));
    view->dragMoveWindow(QPoint(20, 10));
    // The first move starts the drag at (20, 10), the second is (7, 2) away, which takes the
    // window from (110, 95) to (117, 97).
    view->dragMoveWindow(QPoint(27, 12));
    EXPECT_EQ(top.pos(), QPoint(117, 97));

    // Set to false rather than removed: the value counts, not the presence of the property.
    sub.setProperty("SubOwnedWindowFlag", false);
    EXPECT_EQ(VxCefWebView::dragTargetWindow(view), &sub);
}

TEST(WebViewDrag, DefaultMoveRestoresAMaximizedWindow)
{
    hostsim::setWindowDragHelperInstalled(false);
    QWidget top;
    // Fixes the normal width at 800, the width that the restored position is worked out from.
    top.setGeometry(50, 50, 800, 600);
    top.setWindowState(Qt::WindowMaximized);
    VxCefWebView *view = new VxCefWebView(&top, nullptr, Qt::WindowFlags(), 0);
    // Read before the move, because restoring the window changes its width.
    const int maximizedWidth = top.width();
    QCursor::setPos(QPoint(maximizedWidth - 10, 5));
    // Read back instead of trusting setPos(), as a platform may put the cursor elsewhere or not
    // move it.
    const QPoint cursor = QCursor::pos();
    VxCefWebView::defaultMoveWindow(view, QPoint(3, 3));
    EXPECT_FALSE(top.windowState() & Qt::WindowMaximized);
    // The (3, 3) has no part in the expected position; a maximized window is placed by the cursor
    // alone.
    EXPECT_EQ(top.pos(), VxCefWebView::restoredDragPosition(cursor.x(), maximizedWidth, 800));
}

TEST(WebViewFailedPage, ShownWithTheCodeUnlessOffScreenWasRequested)
{
    for (bool osr : {false, true}) {
        auto view = makeView();
        QList<int> spy;
        QObject::connect(view.get(), &VxCefWebView::browserException, [&](int code) { spy << code; });
        if (osr)
            static_cast<IVxWebView *>(view.get())->setOsrEnable(true);
        EXPECT_EQ(view->osrRequested(), osr);
        // The signal goes out in both modes with the same code. Only the page differs: with
        // off-screen rendering requested it stays hidden and keeps its error code of 0.
        view->handleBrowserException(-7);
        EXPECT_EQ(view->failedPage()->isHidden(), osr);
        EXPECT_EQ(view->failedPage()->lastErrorCode(), osr ? 0 : -7);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0), -7);
    }
}

TEST(WebViewFailedPage, ButtonsAreRelayed)
{
    auto view = makeView();
    int retry = 0;
    int close = 0;
    QObject::connect(view.get(), &VxCefWebView::retryRestorePage, [&] { ++retry; });
    QObject::connect(view.get(), &VxCefWebView::closeExceptionWebPage, [&] { ++close; });
    emit view->failedPage()->reload();
    emit view->failedPage()->closePage();
    // Queued: the failed page's own signal has ended when the view's goes out.
    EXPECT_EQ(retry + close, 0);
    EXPECT_TRUE(vtest::waitUntil([&] { return retry == 1 && close == 1; }));
    // One more round of events would bring out a second relay of the same click, which the counts
    // below must not show.
    vtest::pumpEvents();
    EXPECT_EQ(retry, 1);
    EXPECT_EQ(close, 1);
    static_cast<IVxWebView *>(view.get())->showCloseButton(true);
    EXPECT_TRUE(view->failedPage()->closeButtonShown());
}

namespace {
// Replaces the virtual setCookie(), so cookies that the base class sets are written down here and
// need no browser engine. One call adds one entry to each list, so the same index in all three
// belongs to one call.
class CookieRecordingView : public VxCefWebView {
public:
    CookieRecordingView() : VxCefWebView(nullptr, nullptr, Qt::WindowFlags(), 0) {}
    void setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback cb) override
    {
        urls << url;
        cookies << cookie;
        // Records whether a completion callback was passed, without calling it.
        completions << bool(cb);
    }
    QStringList urls;
    QList<QNetworkCookie> cookies;
    QList<bool> completions;
};
} // namespace

TEST(WebViewUserAgent, CookieIsSetAfterCreationAndBeforeEveryNavigation)
{
    const QNetworkCookie ua(QByteArrayLiteral("ua"), QByteArrayLiteral("suite/6.0"));
    hostsim::setUserAgentCookie(QStringLiteral("https://ua.example/"), ua);
    CookieRecordingView view;
    // The signals are emitted by hand, standing in for the engine; the view's own slots answer
    // them and call setCookie().
    emit view.browserCreated();
    bool cancel = false;
    emit view.beforeBrowser(cancel, QStringLiteral("https://page.example/"));
    // One call from the creation and one from the navigation. Both use the cookie's own address,
    // not that of the page.
    ASSERT_EQ(view.urls.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(view.urls[i], QStringLiteral("https://ua.example/"));
        EXPECT_EQ(view.cookies[i].name(), ua.name());
        EXPECT_FALSE(view.completions[i]);
    }
    // Passed by reference, so a slot could stop the navigation; setting the cookie must leave it
    // alone.
    EXPECT_FALSE(cancel);
}

TEST(WebViewForwarding, ZoomRefusesFactorsThatAreNotPositive)
{
    auto view = makeView();
    IVxWebView *iface = view.get();
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for f <= 0 would let it through. Infinity is positive and has to be refused separately.
    for (double f : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Cleared for each factor, or the message of the one before would satisfy the check.
        hostsim::clearLog();
        iface->setZoomFactor(f);
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("setZoomFactor refused"))) << f;
        EXPECT_FALSE(hostsim::logContains(QStringLiteral("setZoomLevel"))) << f;
    }
    EXPECT_DOUBLE_EQ(iface->getZoomFactor(), 1.0);
    hostsim::clearLog();
    iface->setZoomFactor(1.44);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("setZoomLevel")));
    // Chromium's zoom factor is 1.2 to the power of the level, so 1.44 is level 2. The tolerance
    // leaves room for rounding.
    EXPECT_NEAR(iface->getZoomFactor(), 1.44, 1e-12);
}

TEST(WebViewForwarding, FocusIsDeliveredThroughTheEventQueue)
{
    auto view = makeView();
    vtest::RecordingBrowserSet engine(7);
    view->webViewPrivate()->setBrowserForTest(engine.get());
    static_cast<IVxWebView *>(view.get())->focusInWebView(true);
    // The call only queues the request; the host sees it once events are processed.
    EXPECT_TRUE(engine.host->calls(QStringLiteral("SetFocus")).isEmpty());
    vtest::pumpEvents();
    ASSERT_EQ(engine.host->calls(QStringLiteral("SetFocus")).size(), 1);
    EXPECT_EQ(engine.host->calls(QStringLiteral("SetFocus"))[0].detail, QStringLiteral("1"));
    // Taken out before the recording engine is destroyed, which happens ahead of the view because
    // it was declared later. The view would otherwise keep a pointer to a dead browser.
    view->webViewPrivate()->setBrowserForTest(nullptr);
    engine.unlink();
}

TEST(WebViewForwarding, WidgetOwnOperations)
{
    auto view = makeView();
    IVxWebView *iface = view.get();
    EXPECT_EQ(iface->widget(), view.get());
    iface->enableReservedWidgetFlag(false);
    EXPECT_FALSE(view->reservedWidgetFlag());
    iface->addDragRegion(QRect(0, 0, 10, 10));
    int dummy = 0;
    // This slot does nothing that can be seen: the one drag region is still there and no drag has
    // started.
    iface->reserved(&dummy);
    EXPECT_EQ(view->dragRegions().size(), 1);
    EXPECT_FALSE(iface->isDragging());
    iface->setWebViewAttributes(0x01);
    EXPECT_EQ(iface->getWebViewAttributes(), 0x01u);
    EXPECT_FALSE(iface->getCefOsrViewDelegate());
}

#include "webview_widget_test.moc"
