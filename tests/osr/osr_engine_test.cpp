// An off-screen web view against the simulated engine: its frame source's
// paints reach the view handler, input tasks reach the browser host in
// order on thread 0, page drags and drag cursors come back; in both
// thread layouts.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_messages.h"
#include "hostsim/testing_osr.h"
#include "osr/vxcefosrhandler.h"
#include "tests/osr/osr_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTemporaryDir>

#include <future>

namespace {

// Runs each test with a web view in off-screen mode and a FrameRecorder as its view handler. The
// recorder is passed as a raw pointer to a member of this fixture, so TearDown has to detach it
// and close the view while the engine can still be drained. A test that replaces the view must
// leave proxy usable, since TearDown dereferences it.
class OsrEngine : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        view = vtest::makeWebView();
        view->resize(200, 100);
        proxy = view->webViewPrivate()->proxy();
        // The recorder is in place before the browser exists, so the first paint already reaches
        // it.
        proxy->setOsrViewHandler(&recorder);
        view->setOsrEnable(true);
    }
    void TearDown() override
    {
        // Detached first, so a notice still queued for the view finds no recorder. Pumping,
        // draining and pumping again after the view goes lets work passed between the two sides
        // finish.
        proxy->setOsrViewHandler(nullptr);
        view.reset();
        vtest::pumpEvents();
        hostsim::waitEngineIdle();
        vtest::pumpEvents();
        vtest::EngineLayoutTest::TearDown();
    }
    VxCefHandler *clientHandler() { return static_cast<VxCefHandler *>(view->webViewPrivate()->cefHandler()); }
    VxCefOsrHandler *osr()
    {
        // The member keeps a reference to the holder, so the raw pointer handed out stays usable
        // until the next osr() call or holder.clear(). Null means the client handler made no
        // off-screen handler.
        holder = clientHandler()->osrHandlerHolder();
        return holder ? holder->get() : nullptr;
    }
    // Creates the browser and waits until the engine reported it.
    int create()
    {
        // Records of earlier browsers stay in the list, so a test that creates a second one waits
        // for the count to pass this number and does not match the old, already reported entry.
        const int before = hostsim::createdBrowsers().size();
        view->createBrowser(QStringLiteral("https://pages.test/osr"), QNetworkProxy(QNetworkProxy::NoProxy),
                            profile.path() + QStringLiteral("/cache"), profile.path() + QStringLiteral("/cookies"));
        // EXPECT and not ASSERT, as gtest's ASSERT macros cannot be used in a method that returns
        // a value. After a timeout the caller gets the last browser's identifier, or 0 when there
        // is none.
        EXPECT_TRUE(vtest::waitUntil([&] {
            const auto all = hostsim::createdBrowsers();
            return all.size() > before && all.last().reported;
        }));
        hostsim::waitEngineIdle();
        vtest::pumpEvents();
        const auto all = hostsim::createdBrowsers();
        return all.isEmpty() ? 0 : all.last().identifier;
    }
    vbase::qz_comptr<IJSApiCefBrowserHost> hostOf(int id)
    {
        vbase::qz_comptr<IJSApiCefBrowserHost> host;
        hostsim::browserRecord(id).browser->GetHost(host.receive());
        return host;
    }
    QVector<hostsim::FakeCall> callsOf(int id, const QString &op)
    {
        QVector<hostsim::FakeCall> out;
        for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(hostOf(id).get()))
            if (c.op == op)
                out.push_back(c);
        return out;
    }
    // Drains the engine and the Qt queue twice: events handled in the first pump can post engine
    // tasks, and those can post back to Qt. A longer exchange between the two sides would need
    // more rounds.
    void settle()
    {
        hostsim::waitEngineIdle();
        vtest::pumpEvents();
        hostsim::waitEngineIdle();
        vtest::pumpEvents();
    }

    QTemporaryDir profile;
    std::unique_ptr<VxCefWebView> view;
    QSharedPointer<VxQtCefProxy> proxy;
    vtest::FrameRecorder recorder;
    vbase::qz_comptr<VxCefHandler::OsrHandlerHolder> holder;
};

TEST_P(OsrEngine, TheFrameSourcesPaintsArriveExactly)
{
    const int id = create();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(hostsim::browserRecord(id).window == nullptr);
    ASSERT_NE(osr(), nullptr);
    settle();
    // A lower bound, since the number of paints made before things settle is not fixed; what
    // counts is that the composed view equals the engine's pixels.
    ASSERT_GE(recorder.deliveries, 1);
    EXPECT_EQ(recorder.view, hostsim::viewPixels(id));
    // Two separate rectangles check that each part lands at its own place; a wrong offset would
    // leave recorder.view different from the engine's image.
    hostsim::paintDirty(id, {QRect(0, 0, 10, 10), QRect(100, 50, 30, 30)});
    settle();
    EXPECT_EQ(recorder.view, hostsim::viewPixels(id));
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
}

TEST_P(OsrEngine, ResizeWithAndWithoutTheExtension)
{
    // Each round makes its own browser after the answer is set. With the extension, the host gets
    // the new rectangle and then a hide and show pair; without it, a single WasResized is sent.
    for (bool extension : {true, false}) {
        hostsim::setExtensionAnswered(hostsim::Extension::BrowserHost, extension);
        const int id = create();
        ASSERT_NE(osr(), nullptr);
        // Calls made during creation are in the record too, so only entries from this index on
        // belong to the resize.
        const int mark = hostsim::fakeCallsOf(hostOf(id).get()).size();
        osr()->setViewRect(QRect(0, 0, 120, 80));
        settle();
        // The resize's host calls, in order, all on thread 0.
        QStringList resized;
        const QVector<hostsim::FakeCall> all = hostsim::fakeCallsOf(hostOf(id).get());
        for (int i = mark; i < all.size(); ++i)
            if (all[i].op == QLatin1String("SetViewRect") || all[i].op == QLatin1String("WasHidden")
                || all[i].op == QLatin1String("WasResized")) {
                EXPECT_EQ(all[i].thread, 0) << all[i].op.toStdString();
                // trimmed() drops the blank left when a call has no detail, as with WasResized.
                resized << (all[i].op + QLatin1Char(' ') + all[i].detail).trimmed();
            }
        if (extension) {
            EXPECT_EQ(resized, (QStringList{QStringLiteral("SetViewRect 0,0,120,80"), QStringLiteral("WasHidden 1"),
                                            QStringLiteral("WasHidden 0")}));
        } else {
            EXPECT_EQ(resized, QStringList{QStringLiteral("WasResized")});
        }
        EXPECT_EQ(hostsim::viewPixels(id).size(), QSize(120, 80));
        EXPECT_EQ(recorder.view, hostsim::viewPixels(id));
        // The old browser is closed and drained before the next round, and the new view then needs
        // the same recorder and off-screen setup as in SetUp.
        view.reset();
        settle();
        view = vtest::makeWebView();
        proxy = view->webViewPrivate()->proxy();
        proxy->setOsrViewHandler(&recorder);
        view->setOsrEnable(true);
    }
    // The test that sets the view inside WasHidden needs the SetViewRect and WasHidden calls,
    // which come only with the extension, so the answer goes back to true.
    hostsim::setExtensionAnswered(hostsim::Extension::BrowserHost, true);
}

TEST_P(OsrEngine, TasksReachTheHostInOrderOnThreadZero)
{
    const int id = create();
    VxCefOsrHandler *h = osr();
    ASSERT_NE(h, nullptr);
    JSAPIKeyEvent down;
    down.type = 0;
    down.windowsKeyCode = 65;
    JSAPIKeyEvent ch;
    ch.type = 3;
    ch.character = 'a';
    JSApiMouseEvent at;
    at.x = 7;
    at.y = 9;
    vbase::qz_comptr<IJSApiCefDragData> drag;
    GetJSApiCefService()->CreateDragData(drag.receive());
    // Nine tasks become ten host calls: the KeyPress click makes none, the drag enter is followed
    // by a drag over, and the drop is preceded by one.
    ASSERT_TRUE(h->postTask(&VxCefOsrHandler::sendKeyEvent, down));
    ASSERT_TRUE(h->postTask(&VxCefOsrHandler::sendKeyEvent, ch));
    // A double click ends in 0,2, button down with click count 2, and a release in 1,1, button up
    // with count 1. QEvent::KeyPress is no mouse button event, so its task runs without calling
    // the host.
    h->postTask(&VxCefOsrHandler::sendMouseClickEvent, at, QEvent::MouseButtonDblClick, JSApiCef::MBT_LEFT);
    h->postTask(&VxCefOsrHandler::sendMouseClickEvent, at, QEvent::MouseButtonRelease, JSApiCef::MBT_LEFT);
    h->postTask(&VxCefOsrHandler::sendMouseClickEvent, at, QEvent::KeyPress, JSApiCef::MBT_LEFT);
    h->postTask(&VxCefOsrHandler::dragTargetDragEnter, drag, at, JSApiCef::DRAG_OPERATION_MOVE);
    h->postTask(&VxCefOsrHandler::dragTargetDrop, at, JSApiCef::DRAG_OPERATION_COPY);
    // Visibility is passed on inverted: true gives WasHidden 0 and false gives WasHidden 1.
    h->postTask(&VxCefOsrHandler::setVisible, true);
    h->postTask(&VxCefOsrHandler::setVisible, false);
    settle();

    QStringList seen;
    for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(hostOf(id).get())) {
        // WasHidden calls from other threads are left out, since they do not come from the posted
        // tasks. Send and Drag calls are kept whatever their thread, so one on the wrong thread
        // fails below.
        if (c.op.startsWith(QLatin1String("Send")) || c.op.startsWith(QLatin1String("Drag"))
            || (c.op == QLatin1String("WasHidden") && c.thread == 0)) {
            EXPECT_EQ(c.thread, 0) << c.op.toStdString();
            seen << c.op + QLatin1Char(' ') + c.detail;
        }
    }
    const QStringList expected = {
        QStringLiteral("SendKeyEvent type=0 mods=0 vk=65 native=0 sys=0 char=0 unmod=0 editable=0"),
        QStringLiteral("SendKeyEvent type=3 mods=0 vk=0 native=0 sys=0 char=97 unmod=0 editable=0"),
        QStringLiteral("SendMouseClickEvent 7,9,0,0,0,2"),
        QStringLiteral("SendMouseClickEvent 7,9,0,0,1,1"),
        QStringLiteral("DragTargetDragEnter 7,9,0 ops=16"),
        QStringLiteral("DragTargetDragOver 7,9,0 ops=16"),
        QStringLiteral("DragTargetDragOver 7,9,0 ops=1"),
        QStringLiteral("DragTargetDrop 7,9,0"),
    };
    // The visibility calls follow whatever resizes sent before them.
    ASSERT_GE(seen.size(), expected.size() + 2);
    // The calls are picked from the end. With 12 entries seen, mid(2, 8) holds the input calls and
    // mid(10) the visibility pair, while the first two come from resizes.
    EXPECT_EQ(seen.mid(seen.size() - expected.size() - 2, expected.size()), expected);
    EXPECT_EQ(seen.mid(seen.size() - 2), (QStringList{QStringLiteral("WasHidden 0"), QStringLiteral("WasHidden 1")}));
    // The drag enter was answered with the drag cursor.
    EXPECT_EQ(recorder.dragCursors, std::vector<int>{16});
}

TEST_P(OsrEngine, TasksBeforeTheBrowserAndAfterCloseCallNothing)
{
    VxCefOsrHandler *h = osr();  // made by the first ask while off-screen
    ASSERT_NE(h, nullptr);
    JSAPIKeyEvent key;
    // There is no host yet, so this task has to end without a call.
    h->postTask(&VxCefOsrHandler::sendKeyEvent, key);
    settle();
    const int id = create();
    // Creating the browser keeps the handler made earlier; a second one would lose its state.
    EXPECT_EQ(osr(), h);
    // Taken while the browser exists, so that its call record can still be read after the view is
    // gone.
    const vbase::qz_comptr<IJSApiCefBrowserHost> host = hostOf(id);
    vbase::qz_comptr<VxCefOsrHandler> keep(h);
    holder.clear();
    view.reset();  // closes the browser; client handler and view let go
    settle();
    // Only keep is left, which shows that closing let go of the other references; the next part
    // depends on that.
    EXPECT_EQ(vtest::refCount(h), 1);

    // A task holds the last reference: the handler goes on thread 0 after it ran.
    hostsim::resetWrongThreadCalls();
    // In the threaded layout thread 0 is blocked until keep is cleared, so the key task cannot
    // finish early and leave the last reference with the test. In the Qt layout thread 0 is the
    // test's own thread: the task waits for settle() anyway, and blocking there would hang.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    if (!qtLayout()) {
        ASSERT_TRUE(vtest::postToEngine(0, [opened] { opened.wait(); }));
    }
    ASSERT_TRUE(keep->postTask(&VxCefOsrHandler::sendKeyEvent, key));
    keep.clear();
    gate.set_value();
    settle();
    for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(host.get()))
        EXPECT_NE(c.op, QStringLiteral("SendKeyEvent"));
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    view = vtest::makeWebView();
    proxy = view->webViewPrivate()->proxy();
}

TEST_P(OsrEngine, CompositionsCursorsAndPageDrags)
{
    const int id = create();
    VxCefOsrHandler *h = osr();
    ASSERT_NE(h, nullptr);
    JSAPIComposition composition;
    composition.text = QStringLiteral("abc");
    JSApiCompositionUnderline line;
    line.range = JSApiRange(0, 3);
    line.thick = 1;
    composition.underlines.push_back(line);
    composition.selectionRange = JSApiRange(3, 3);
    h->postTask(&VxCefOsrHandler::imeSetComposition, composition);
    hostsim::setCursorAreas(id, {hostsim::CursorArea{QRect(0, 0, 50, 50), 2}});
    JSApiMouseEvent inside;
    inside.x = 10;
    inside.y = 10;
    h->postTask(&VxCefOsrHandler::sendMouseMoveEvent, inside, false);
    settle();
    const auto compositions = callsOf(id, QStringLiteral("ImeSetComposition"));
    ASSERT_EQ(compositions.size(), 1);
    // The detail reads: text, underline range with its thick value last, a range the test leaves
    // unset, then the selection. 3..3 is a caret after the third character.
    EXPECT_EQ(compositions[0].detail, QStringLiteral("abc|0..3:0:0:1|0..0|3..3"));
    EXPECT_EQ(recorder.rangeFrom, 0);
    EXPECT_EQ(recorder.rangeTo, 3);
    ASSERT_EQ(recorder.bounds.size(), 3);
    // The range 0 to 3 comes back with one rectangle for each character: the third begins at x 20,
    // after two boxes of width 10.
    EXPECT_EQ(recorder.bounds[2], QRect(20, 0, 10, 20));
    EXPECT_TRUE(view->webViewPrivate() != nullptr);

    hostsim::PageDrag drag;
    drag.linkUrl = QStringLiteral("https://pages.test/link");
    drag.linkTitle = QStringLiteral("Link");
    drag.text = QStringLiteral("abc");
    drag.html = QStringLiteral("<b>abc</b>");
    // Only the absolute path may become a URL; the relative one is left out of the mime data and
    // logged.
    drag.files = QStringList{QStringLiteral("/tmp/x.txt"), QStringLiteral("relative/y.txt")};
    // 17 is 16 plus 1, move plus copy, so both Qt actions are expected.
    drag.allowedOps = 17;
    EXPECT_TRUE(hostsim::startPageDrag(id, drag));
    settle();
    ASSERT_TRUE(recorder.dragged);
    EXPECT_TRUE(recorder.onQtThread);
    EXPECT_EQ(recorder.dragActions, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(recorder.dragged->text(), QStringLiteral("abc"));
    // Address and title share one entry, split by a newline.
    EXPECT_EQ(recorder.dragged->data(QStringLiteral("text/x-moz-url")), QByteArray("https://pages.test/link\nLink"));
    EXPECT_EQ(recorder.dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))});
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("not an absolute local path")));
}

TEST_P(OsrEngine, UndeliveredDragDataIsFreed)
{
    const int id = create();
    ASSERT_NE(osr(), nullptr);
    hostsim::PageDrag drag;
    drag.text = QStringLiteral("lost");
    // The proxy goes before the notice runs: the data goes with the notice.
    proxy->setOsrViewHandler(nullptr);
    // View and proxy are dropped before Qt events are pumped, so in the Qt layout the notice is
    // still queued when they go. The threaded layout has to drain the engine as well.
    if (qtLayout()) {
        EXPECT_TRUE(hostsim::startPageDrag(id, drag));
        view.reset();
        proxy.reset();
        vtest::pumpEvents();
    } else {
        EXPECT_TRUE(hostsim::startPageDrag(id, drag));
        view.reset();
        proxy.reset();
        settle();
    }
    EXPECT_FALSE(recorder.dragged);  // and ASan finds no leak
    // proxy was reset above and TearDown dereferences it, so the fixture gets a fresh pair.
    view = vtest::makeWebView();
    proxy = view->webViewPrivate()->proxy();
}

TEST_P(OsrEngine, AHostSettingTheViewInsideWasHiddenDoesNotDeadlock)
{
    const int id = create();
    VxCefOsrHandler *h = osr();
    ASSERT_NE(h, nullptr);
    // The first WasHidden the resize makes sets the view once more.
    bool once = true;
    // The flag is cleared before the nested call, because that resize calls WasHidden itself and
    // would otherwise recurse without end. If setViewRect held a non-recursive lock across the
    // host call, the nested call would hang here.
    hostsim::setWasHiddenHook([&](bool) {
        if (once) {
            once = false;
            h->setViewRect(QRect(0, 0, 91, 61));
        }
    });
    vtest::runOnEngine(0, [&] { h->setViewRect(QRect(0, 0, 90, 60)); });
    // The hook refers to locals of this test, so it must be gone before they are.
    hostsim::setWasHiddenHook(nullptr);
    EXPECT_FALSE(once);
    settle();
    EXPECT_EQ(h->viewRect().size(), QSize(91, 61));
    // The nested rectangle is the later one and has to win: the outer resize must not send 90 by
    // 60 again after its WasHidden returns.
    EXPECT_EQ(callsOf(id, QStringLiteral("SetViewRect")).last().detail, QStringLiteral("0,0,91,61"));
}

TEST_P(OsrEngine, FocusedNodeReachesTheViewAndStaysUnhandled)
{
    const int id = create();
    ASSERT_NE(osr(), nullptr);
    // The editable flag, then a short list and a wrong-typed one: both read as false.
    const QVariantList lists[] = {{true}, {}, {QStringLiteral("true")}};
    for (const QVariantList &values : lists) {
        // Cleared for each message, so that exactly one engine call is counted per round.
        hostsim::clearEngineCallRecords();
        ASSERT_TRUE(hostsim::sendRendererMessage(id, nullptr, QStringLiteral("ClientRenderer.FocusedNodeChanged"),
                                                 values));
        settle();
        const auto calls = hostsim::engineCallRecords();
        ASSERT_EQ(calls.size(), 1);
        // The call succeeds but reports the message as not handled, although the view was told.
        EXPECT_EQ(calls[0].result, S_OK);
        EXPECT_FALSE(calls[0].handled);
    }
    // Three messages give three notices: missing or wrong-typed values are passed on as false, not
    // skipped.
    EXPECT_EQ(recorder.focusedEditable, (std::vector<bool>{true, false, false}));
}

TEST_P(OsrEngine, WindowedViewsMakeNoOffScreenHandler)
{
    // Turned off before anything asks for the off-screen handler, since the first ask in
    // off-screen mode would make it.
    view->setOsrEnable(false);
    const int id = create();
    EXPECT_EQ(clientHandler()->osrHandler(), nullptr);
    // Starts as true, so the check below fails unless StartDragging writes false.
    bool result = true;
    vtest::runOnEngine(0, [&] {
        clientHandler()->StartDragging(nullptr, nullptr, 1, 0, 0, &result);
    });
    EXPECT_FALSE(result);
    EXPECT_NE(hostsim::browserRecord(id).window, nullptr);
    EXPECT_EQ(recorder.deliveries, 0);
}

VTEST_ENGINE_LAYOUTS(OsrEngine);

} // namespace
