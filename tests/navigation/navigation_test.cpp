// Navigation and main-frame scripts of the web view: the call-now-or-post
// rule in both engine layouts and from any thread, what happens without a
// browser or main frame, the POST form, and what the logs may carry.

#include "tests/support/fakes.h"
#include "tests/support/private_access.h"

#include "hostsim/testing.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

using vtest::RecordingBrowser;
using vtest::RecordingFrame;

// What a web view asks of a frame and of a browser to navigate.
const QStringList kFrameOps{QStringLiteral("LoadURL"), QStringLiteral("LoadRequest"),
                            QStringLiteral("ExecuteJavaScript")};
// Passed as a filter to calls(), which keeps these operations in call order and leaves out others,
// such as frame lookups.
const QStringList kBrowserOps{QStringLiteral("IsLoading"), QStringLiteral("Reload"),
                              QStringLiteral("ReloadIgnoreCache"), QStringLiteral("StopLoad")};

// A web view holding a browser with a main frame (id 1) and a sub-frame (id 2).
struct Page {
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    // The browser and both frames start with one reference that belongs to the page; the
    // destructor gives it back.
    RecordingBrowser *browser = new RecordingBrowser();
    RecordingFrame *main = new RecordingFrame(1, true, QStringLiteral("https://page.example/start"));
    RecordingFrame *sub = new RecordingFrame(2, false, QStringLiteral("https://page.example/frame"));

    // Puts the browser straight into the view without going through browser creation. With false
    // the main frame stays unattached, and the test must also clear browserHoldsMain or the
    // reference check at the end fails.
    explicit Page(bool withMainFrame = true)
    {
        if (withMainFrame)
            browser->setMainFrame(main);
        browser->addSubFrame(sub);
        vtest::Access::holdBrowser(priv(), browser);
    }
    // The order matters: let posted work finish, take the browser from the view, destroy the view,
    // and only then count references. A count that is too high means that the view or a posted
    // task kept one.
    ~Page()
    {
        // The test without an engine uses this type too, and there is nothing to wait for there.
        if (hostsim::engineRunning()) {
            EXPECT_TRUE(hostsim::waitEngineIdle());
        }
        vtest::dropBrowser(view.get());
        view.reset();
        EXPECT_EQ(browser->refs(), 1);
        // The browser is still alive here and holds its main frame, so 2 is expected: the page's
        // reference and the browser's. Without an attached main frame it is 1.
        EXPECT_EQ(main->refs(), withMainRefs());
        browser->Release();
        main->Release();
        sub->Release();
    }
    int withMainRefs() const { return 1 + (browserHoldsMain ? 1 : 0); }
    VxCefWebViewPrivate *priv() const { return view->webViewPrivate(); }
    IVxWebView *iface() const { return view.get(); }
    bool browserHoldsMain = true;
};

// Each TEST_P runs once per engine layout. qtLayout() tells whether engine thread 0 is the Qt
// thread, in which case a call can run at once instead of being posted.
class Navigation : public vtest::EngineLayoutTest {};

// Which thread the engine call ran on: thread 0 always; the Qt main thread
// exactly when thread 0 is the Qt thread.
void expectOnEngineUi(const vtest::RecordedCall &call, bool qtLayout)
{
    EXPECT_EQ(call.engineThread, 0);
    EXPECT_EQ(call.thread == QCoreApplication::instance()->thread(), qtLayout);
}

TEST_P(Navigation, LoadFromTheQtThreadRunsOnEngineThreadZero)
{
    Page page;
    hostsim::clearLog();
    page.iface()->navigate(QStringLiteral("https://site.example/path?token=s3cret#frag"));
    // Where thread 0 is not the Qt thread the load is only posted, so it may not have reached the
    // frame yet.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const auto loads = page.main->calls(QStringLiteral("LoadURL"));
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].detail, QStringLiteral("https://site.example/path?token=s3cret#frag"));
    expectOnEngineUi(loads[0], qtLayout());
    // The frame gets the full address, but the log line may carry it only up to the path; the
    // query and the fragment must not show up anywhere in the log.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("navigate :https://site.example/path")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("s3cret")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("frag")));
}

// A host thread's calls go to the Qt thread first (in their order), and
// from there by the same rule as the Qt thread's own.
TEST_P(Navigation, LoadFromAnotherThreadGoesThroughTheQtThread)
{
    Page page;
    IVxWebView *web = page.iface();
    std::unique_ptr<QThread> worker(QThread::create([web] {
        web->navigate(QStringLiteral("https://site.example/from-worker"));
        web->invokeMainFrameJS(QStringLiteral("run()"));
        web->stopLoad();
    }));
    worker->start();
    // Blocks the Qt thread without running its event loop, so the worker's three calls are still
    // queued there afterwards.
    ASSERT_TRUE(worker->wait(5000));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // Even with the engine idle nothing has run and the main URL is still empty, which shows that
    // the calls did not go from the worker straight to the engine.
    EXPECT_TRUE(page.main->calls(kFrameOps).isEmpty());
    EXPECT_EQ(page.iface()->getMainUrl(), QUrl());
    // Runs the queued calls on the Qt thread. They may post further work to engine thread 0, hence
    // the second wait.
    vtest::pumpEvents();
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(page.iface()->getMainUrl(), QUrl(QStringLiteral("https://site.example/from-worker")));
    const auto calls = page.main->calls(kFrameOps);
    // The load and the script are recorded on the frame and the stop on the browser, so the order
    // is checked only between the first two.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].op, QStringLiteral("LoadURL"));
    EXPECT_EQ(calls[1].op, QStringLiteral("ExecuteJavaScript"));
    for (const auto &c : calls) {
        expectOnEngineUi(c, qtLayout());
        EXPECT_NE(c.thread, worker.get());
    }
    const auto stops = page.browser->calls(QStringLiteral("StopLoad"));
    ASSERT_EQ(stops.size(), 1);
    expectOnEngineUi(stops[0], qtLayout());
}

TEST_P(Navigation, ScriptsAndStopFollowTheSameRule)
{
    Page page;
    hostsim::clearLog();
    page.iface()->invokeMainFrameJS(QStringLiteral("let password = 'hunter2';"));
    // The first script may still be waiting for engine thread 0 when the URL changes. It must
    // nevertheless carry the old URL, so the URL has to be read at the call and not when the
    // script runs.
    page.main->setUrl(QStringLiteral("https://page.example/later"));
    page.iface()->invokeMainFrameJS(QStringLiteral("second()"));
    page.iface()->stopLoad();
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const auto scripts = page.main->calls(QStringLiteral("ExecuteJavaScript"));
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_EQ(scripts[0].detail, QStringLiteral("let password = 'hunter2';"));
    EXPECT_EQ(scripts[1].detail, QStringLiteral("second()"));
    for (const auto &s : scripts)
        expectOnEngineUi(s, qtLayout());
    // The script URL is the frame's URL when the call was made.
    EXPECT_EQ(page.main->scriptUrls(),
              QStringList({QStringLiteral("https://page.example/start"), QStringLiteral("https://page.example/later")}));
    EXPECT_EQ(page.main->startLines(), QVector<int32_t>({0, 0}));
    const auto stops = page.browser->calls(QStringLiteral("StopLoad"));
    ASSERT_EQ(stops.size(), 1);
    expectOnEngineUi(stops[0], qtLayout());
    // The log gives only the script's length, here 25 for "let password = 'hunter2';", and never
    // its text.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("invokeMainFrameJS :25 characters")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("hunter2")));
}

TEST_P(Navigation, FrameByIdentifier)
{
    Page page;
    page.iface()->navigate(QStringLiteral("https://page.example/first"));
    // Id 2 is the sub-frame, so the main URL stays at "first". Id 1 below is the main frame, and
    // loading it by id does update the main URL.
    page.iface()->navigate(QStringLiteral("https://other.example/sub"), 2);
    EXPECT_EQ(page.iface()->getMainUrl(), QUrl(QStringLiteral("https://page.example/first")));
    page.iface()->navigate(QStringLiteral("https://page.example/second"), 1);
    EXPECT_EQ(page.iface()->getMainUrl(), QUrl(QStringLiteral("https://page.example/second")));
    hostsim::clearLog();
    page.iface()->navigate(QStringLiteral("https://page.example/nowhere"), 99);
    // No frame has id 99, so the request ends in one log line. The load counts below, one for the
    // sub-frame and two for the main frame, show that it reached neither.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("navigate: browser not ready")).size(), 1);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const auto subLoads = page.sub->calls(QStringLiteral("LoadURL"));
    ASSERT_EQ(subLoads.size(), 1);
    EXPECT_EQ(subLoads[0].detail, QStringLiteral("https://other.example/sub"));
    expectOnEngineUi(subLoads[0], qtLayout());
    EXPECT_EQ(page.main->calls(QStringLiteral("LoadURL")).size(), 2);
}

TEST_P(Navigation, FrameByIdentifierThroughTheBrowserExtension)
{
    Page page;
    // From here on the browser answers the extension, which changes the route of loads that name a
    // frame id but not of the plain load.
    vtest::RecordingBrowserExt *ext = page.browser->answerExtension();
    page.iface()->navigate(QStringLiteral("https://page.example/first"));
    page.iface()->navigate(QStringLiteral("https://page.example/main-by-id"), 1);
    page.iface()->navigate(QStringLiteral("https://page.example/unknown"), 99);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // Every id goes to the host at once on the calling thread; the main URL stays.
    const auto loads = ext->calls(QStringLiteral("LoadURLInFrame"));
    // Two of the three loads: the one without an id goes to the main frame's own LoadURL, counted
    // below.
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(loads[0].detail, QStringLiteral("https://page.example/main-by-id, 1"));
    EXPECT_EQ(loads[1].detail, QStringLiteral("https://page.example/unknown, 99"));
    EXPECT_EQ(loads[0].thread, QCoreApplication::instance()->thread());
    // The ids are passed on without being looked up, which is why the unknown 99 gets through here
    // while the lookup form drops it.
    EXPECT_TRUE(page.browser->calls(QStringLiteral("GetFrameByIdentifier")).isEmpty());
    EXPECT_EQ(page.main->calls(QStringLiteral("LoadURL")).size(), 1);
    // Differs from the lookup form: here even a load into frame 1, the main frame, does not change
    // the main URL.
    EXPECT_EQ(page.iface()->getMainUrl(), QUrl(QStringLiteral("https://page.example/first")));
}

// The parameterized tests defined further down are covered as well, because googletest pairs tests
// with instantiations when the program starts, not in source order.
VTEST_ENGINE_LAYOUTS(Navigation);

TEST_P(Navigation, WithoutABrowserRequestsAreLoggedAndDropped)
{
    auto view = vtest::makeWebView();
    IVxWebView *iface = view.get();
    hostsim::clearLog();
    iface->navigate(QStringLiteral("https://site.example/a%2Fb?q=%3F1"));
    // The two forms log different texts: this one names "browser or frame", while the form with a
    // frame id says "browser not ready". Each search therefore finds exactly one line.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("navigate: browser or frame not ready")).size(), 1);
    // Recorded all the same, decoded before it is parsed.
    EXPECT_EQ(iface->getMainUrl(), QUrl(QStringLiteral("https://site.example/a/b?q=?1")));
    iface->navigate(QStringLiteral("https://site.example/frame"), 4);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("navigate: browser not ready")).size(), 1);
    iface->reload(true);
    iface->stopLoad();
    iface->disableScrollBar(true);
    iface->navigateRequest(QStringLiteral("https://site.example/post"), {}, {QByteArray("x")});
    EXPECT_FALSE(iface->isLoading());
    EXPECT_FALSE(iface->isBrowserCreated());
    EXPECT_EQ(iface->getMainFrameUrl(), QUrl());
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("reload")));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("stopLoad")));
    // Without a browser the scroll bar script is dropped. Scripts are kept for later only when
    // there is a browser that has no main frame yet.
    EXPECT_TRUE(vtest::Access::pendingScripts(view->webViewPrivate()).isEmpty());
    // The POST form records its address even though nothing was sent, and the load into frame 4
    // before it left no trace in the main URL.
    EXPECT_EQ(iface->getMainUrl(), QUrl(QStringLiteral("https://site.example/post")));
}

TEST_P(Navigation, ScriptsWaitForTheMainFrameInCallOrder)
{
    Page page(false);
    // Tells the destructor to expect one reference on the main frame instead of two.
    page.browserHoldsMain = false;
    page.iface()->invokeMainFrameJS(QStringLiteral("one()"));
    page.iface()->invokeMainFrameJS(QStringLiteral("two()"));
    page.iface()->disableScrollBarY(true);
    hostsim::clearLog();
    page.iface()->navigate(QStringLiteral("https://page.example/none"));
    // The browser is there and only its main frame is missing, so the load must not be reported as
    // "not ready".
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("not ready")));
    // The scroll bar call queues its script behind the two explicit ones, and the load adds
    // nothing to the queue.
    EXPECT_EQ(vtest::Access::pendingScripts(page.priv()),
              QStringList({QStringLiteral("one()"), QStringLiteral("two()"),
                           QStringLiteral("document.documentElement.style.overflowY = 'hidden'")}));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(page.main->calls(kFrameOps).isEmpty());
}

TEST_P(Navigation, PostFormCarriesHeadersAndBodyInOrder)
{
    Page page;
    QMap<QString, QString> headers;
    // Inserted in reverse on purpose: QMap sorts by key, so X-A has to come first in the request.
    headers.insert(QStringLiteral("X-B"), QStringLiteral("2"));
    headers.insert(QStringLiteral("X-A"), QStringLiteral("1"));
    page.iface()->navigateRequest(QStringLiteral("https://site.example/form?x=1"), headers,
                                  {QByteArray("first"), QByteArray("se\0cond", 7)});
    // Read without waiting for the engine: the POST form calls the frame directly on the Qt thread
    // in both layouts, as the thread check below confirms.
    auto *request = page.main->lastRequest();
    ASSERT_NE(request, nullptr);
    const auto loads = page.main->calls(QStringLiteral("LoadRequest"));
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(request->GetURL(), QStringLiteral("https://site.example/form?x=1"));
    EXPECT_EQ(request->GetMethod(), QStringLiteral("POST"));
    JSApiHeaderMap map;
    request->GetHeaderMap(map);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, QStringLiteral("X-A"));
    EXPECT_EQ(map.begin()->second, QStringLiteral("1"));
    qz_stdptr<IJSApiCefPostData> data;
    request->GetPostData(data.receive());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetElementCount(), 2u);
    IJSApiCefPostDataElement *elements[2] = {nullptr, nullptr};
    size_t count = 2;
    // The count goes in as the room in the array and comes back as the number filled in. The
    // elements arrive with references, which the loop further down releases.
    data->GetElements(&count, elements);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(elements[1]->GetBytesCount(), 7u);
    char bytes[7] = {};
    elements[1]->GetBytes(7, bytes);
    // The body part has a zero byte in the middle. The explicit length of 7 keeps it whole, where
    // a plain C string would end after "se".
    EXPECT_EQ(QByteArray(bytes, 7), QByteArray("se\0cond", 7));
    for (auto *e : elements)
        e->Release();
    EXPECT_EQ(page.iface()->getMainUrl(), QUrl(QStringLiteral("https://site.example/form?x=1")));
}

TEST_P(Navigation, PostFormWithoutBodyStillSetsEmptyPostData)
{
    Page page;
    page.iface()->navigateRequest(QStringLiteral("https://site.example/empty"), {}, {});
    auto *request = page.main->lastRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetMethod(), QStringLiteral("POST"));
    qz_stdptr<IJSApiCefPostData> data;
    request->GetPostData(data.receive());
    // An empty body list still gives the request a post data object, one with zero elements, and
    // the method stays POST.
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetElementCount(), 0u);
}

TEST_P(Navigation, ReloadAndStateAreAskedAtOnce)
{
    Page page;
    page.browser->setLoading(true);
    page.iface()->reload(false);
    page.iface()->reload(true);
    EXPECT_TRUE(page.iface()->isLoading());
    EXPECT_TRUE(page.iface()->isBrowserCreated());
    EXPECT_EQ(page.iface()->getMainFrameUrl(), QUrl(QStringLiteral("https://page.example/start")));
    const auto calls = page.browser->calls(kBrowserOps);
    // The two reloads and one IsLoading. Asking for the main frame's URL or whether the browser
    // exists adds none of the listed operations.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].op, QStringLiteral("Reload"));
    EXPECT_EQ(calls[1].op, QStringLiteral("ReloadIgnoreCache"));
    // None of these calls is posted: they run on the calling thread even in the layout where
    // engine thread 0 is a different one.
    for (const auto &c : calls)
        EXPECT_EQ(c.thread, QCoreApplication::instance()->thread());
}

// One row per call: the method and its argument, the one script it must send, and the scroll flags
// expected in the view afterwards, where true means hidden.
struct ScrollCase {
    const char *name;
    void (IVxWebView::*op)(bool);
    bool disable;
    const char *script;
    bool x;
    bool y;
};

TEST_P(Navigation, ScrollBarScripts)
{
    const ScrollCase cases[] = {
        {"both hidden", &IVxWebView::disableScrollBar, true, "document.documentElement.style.overflow = 'hidden'", true, true},
        {"both auto", &IVxWebView::disableScrollBar, false, "document.documentElement.style.overflow = 'auto'", false, false},
        {"x hidden", &IVxWebView::disableScrollBarX, true, "document.documentElement.style.overflowX = 'hidden'", true, false},
        {"x auto", &IVxWebView::disableScrollBarX, false, "document.documentElement.style.overflowX = 'auto'", false, false},
        {"y hidden", &IVxWebView::disableScrollBarY, true, "document.documentElement.style.overflowY = 'hidden'", false, true},
        {"y auto", &IVxWebView::disableScrollBarY, false, "document.documentElement.style.overflowY = 'auto'", false, false},
    };
    for (const ScrollCase &c : cases) {
        // A new page for each row, so the flags start afresh and the single script found belongs
        // to this row alone.
        Page page;
        (page.iface()->*c.op)(c.disable);
        ASSERT_TRUE(hostsim::waitEngineIdle());
        const auto scripts = page.main->calls(QStringLiteral("ExecuteJavaScript"));
        // Hiding both bars sends one script that sets "overflow", not one for each axis, although
        // both flags change.
        ASSERT_EQ(scripts.size(), 1) << c.name;
        EXPECT_EQ(scripts[0].detail, QLatin1String(c.script)) << c.name;
        EXPECT_EQ(vtest::Access::scrollX(page.priv()), c.x) << c.name;
        EXPECT_EQ(vtest::Access::scrollY(page.priv()), c.y) << c.name;
    }
}

TEST_P(Navigation, ModifyLocationQuotesTheUrl)
{
    Page page;
    // Holds the characters that would end or break a single-quoted script string: a quote, a
    // backslash, a line feed, a carriage return and the line separator U+2028.
    page.iface()->modifyLocation(QStringLiteral("https://site.example/it's\\\n\r\u2028x"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const auto scripts = page.main->calls(QStringLiteral("ExecuteJavaScript"));
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_EQ(scripts[0].detail,
              QStringLiteral("window.location.replace('https://site.example/it\\'s\\\\\\n\\r\\u2028x');"));
}

TEST(NavigationGetters, RenderStatusAndPageText)
{
    auto view = vtest::makeWebView();
    IVxWebView *iface = view.get();
    // The status is -1 until a render process has ended abnormally.
    EXPECT_EQ(iface->getRenderProcessStatus(), -1);
    EXPECT_FALSE(iface->isRenderProcessTerminated());
    view->webViewPrivate()->OnRenderAbnormalTerminate(2);
    EXPECT_EQ(iface->getRenderProcessStatus(), 2);
    EXPECT_TRUE(iface->isRenderProcessTerminated());
    view->webViewPrivate()->OnRenderViewReady();
    // A render view that becomes ready clears the terminated flag set by the abnormal end above.
    EXPECT_FALSE(iface->isRenderProcessTerminated());
    view->webViewPrivate()->OnTitleChange(QStringLiteral("Title"));
    EXPECT_EQ(iface->getTitle(), QStringLiteral("Title"));
}

// A plain TEST without the engine fixture, so no engine is running. Browser and main frame are
// both present, which sets this case apart from the "not ready" ones.
TEST(NavigationWithoutEngine, ALoadWithoutEngineServiceIsLoggedAndDropped)
{
    Page page;
    hostsim::clearLog();
    page.iface()->navigate(QStringLiteral("https://site.example/x"));
    page.iface()->invokeMainFrameJS(QStringLiteral("x()"));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("navigate: no engine service, dropped")));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("invokeMainFrameJS: no engine service, dropped")));
    // The dropped calls must not run directly on the calling thread either.
    EXPECT_TRUE(page.main->calls(kFrameOps).isEmpty());
}

} // namespace
