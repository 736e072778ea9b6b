// Navigation policy end to end: the engine's before-browse of host loads,
// link clicks, form submissions, sub-frame loads and redirects, decided by
// the handler with the widget and the host's authorizer, in both layouts.
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ivxwebview.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_shell.h"
#include "hostsim/testing_win32.h"
#include "tests/support/private_access.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <atomic>
#include <memory>

namespace {

const QString kStart = QStringLiteral("https://nav.test/start");
const QString kNext = QStringLiteral("https://nav.test/next");
const QString kMoved = QStringLiteral("https://nav.test/moved");
const QString kRefused = QStringLiteral("https://nav.test/refused");
const QString kPhone = QStringLiteral("tel:123");

// Walks the whole list without stopping early, so when a URL was loaded several times the newest
// record wins. With no match it returns a default record whose url is empty, and callers test
// exactly that to tell "not loaded yet" from "loaded".
hostsim::LoadRecord lastLoadOf(const QString &url)
{
    hostsim::LoadRecord found;
    for (const hostsim::LoadRecord &r : hostsim::loadRecords())
        if (r.url == url)
            found = r;
    return found;
}

// Navigate and Redirect are both started by the host's navigate; the other three come from the
// page as page actions. Redirect differs only in what its page answers and in how the notices are
// counted.
enum class How { Navigate, LinkClick, FormSubmit, SubFrame, Redirect };

// The defaults describe a load that goes ahead, asks nobody and gives one notice. A row therefore
// sets only what differs, and every expectation left out is still checked against its default.
struct BrowseCase {
    const char *name;
    How how;
    QString url;
    int mode = 1;  // 2: script-API client mode, the handler has an authorizer
    bool intercept = false;
    bool ignoreRedirects = false;
    bool urlAuthorizer = false;
    bool interceptReliable = false;
    // 1 refuses in interceptBrowser, 2 in beforeBrowser, 0 in neither.
    int veto = 0;  // the widget refuses in its 1st or 2nd question
    // expected
    bool cancelled = false;
    int intercepts = 0;
    int beforeAllows = 0;
    int links = 0;
    int reliableReports = 0;
    int shellCalls = 0;
    int authorizerChecks = 0;
    bool vetoed = false;
    int notices = 1;  // browserBeforeBrowse for the URL
};

BrowseCase row(const char *name, How how, const QString &url)
{
    BrowseCase c;
    c.name = name;
    c.how = how;
    c.url = url;
    return c;
}

// Works on a copy and returns it, so a row can be adjusted inside the initializer of a const
// array.
template <class F>
BrowseCase with(BrowseCase c, F f)
{
    f(c);
    return c;
}

// These rows copy the URL constants while the file's globals are initialized, which runs from top
// to bottom. The constants must stay above the table, or the rows would copy strings that are not
// constructed yet.
const BrowseCase kBrowseCases[] = {
    row("PlainLoadProceeds", How::Navigate, kNext),
    with(row("ReliableProtocolLaunched", How::Navigate, kPhone), [](BrowseCase &c) {
        c.cancelled = true;
        c.shellCalls = 1;
    }),
    with(row("ReliableProtocolReported", How::Navigate, kPhone), [](BrowseCase &c) {
        // The same tel URL as the row before, but with the switch on: the widget gets one report
        // and shellCalls stays 0, so the protocol is either reported or launched, not both.
        c.interceptReliable = true;
        c.cancelled = true;
        c.reliableReports = 1;
    }),
    with(row("AuthorizerRefuses", How::Navigate, kRefused), [](BrowseCase &c) {
        // Both conditions are needed: mode 2 supplies the authorizer and the switch turns it on.
        // The two rows further down set only one of them each, and there even the refused URL
        // loads with no check made.
        c.mode = 2;
        c.urlAuthorizer = true;
        c.cancelled = true;
        c.authorizerChecks = 1;
    }),
    with(row("AuthorizerAllows", How::Navigate, kNext), [](BrowseCase &c) {
        c.mode = 2;
        c.urlAuthorizer = true;
        c.authorizerChecks = 1;
    }),
    with(row("AuthorizerNotAskedWithSwitchOff", How::Navigate, kRefused), [](BrowseCase &c) { c.mode = 2; }),
    with(row("SwitchWithoutAuthorizerAllows", How::Navigate, kRefused), [](BrowseCase &c) { c.urlAuthorizer = true; }),
    with(row("LinkClickInterceptedIsReported", How::LinkClick, kNext), [](BrowseCase &c) {
        // An intercepted link click ends as a linkClicked signal. intercepts and beforeAllows stay
        // 0, so neither question is put to the widget, unlike the form and sub-frame rows below.
        c.intercept = true;
        c.cancelled = true;
        c.links = 1;
    }),
    with(row("LinkClickWithoutInterceptionLoads", How::LinkClick, kNext), [](BrowseCase &) {}),
    with(row("FormSubmitAsksBoth", How::FormSubmit, kNext), [](BrowseCase &c) {
        c.intercept = true;
        c.intercepts = 1;
        c.beforeAllows = 1;
    }),
    with(row("SubFrameAsksBoth", How::SubFrame, kNext), [](BrowseCase &c) {
        c.intercept = true;
        c.intercepts = 1;
        c.beforeAllows = 1;
    }),
    with(row("VetoInTheFirstQuestion", How::FormSubmit, kNext), [](BrowseCase &c) {
        c.intercept = true;
        // beforeAllows stays 0 here: a refusal in the first question ends the decision and the
        // second is not asked. With veto 2 both counters reach 1.
        c.veto = 1;
        c.cancelled = true;
        c.intercepts = 1;
        c.vetoed = true;
    }),
    with(row("VetoInTheSecondQuestion", How::FormSubmit, kNext), [](BrowseCase &c) {
        c.intercept = true;
        c.veto = 2;
        c.cancelled = true;
        c.intercepts = 1;
        c.beforeAllows = 1;
        c.vetoed = true;
    }),
    with(row("RedirectAskedWithoutIgnore", How::Redirect, kMoved), [](BrowseCase &c) {
        c.intercept = true;
        // Each hop is decided separately: one question pair for the moved URL and one for its
        // target, the next page, which gives 2 of each and 2 notices.
        c.intercepts = 2;
        c.beforeAllows = 2;
        c.notices = 2;
    }),
    with(row("IgnoredRedirectSkipsTheWidget", How::Redirect, kMoved), [](BrowseCase &c) {
        c.intercept = true;
        // Only the first hop reaches the widget. The redirect adds no question and no
        // browserBeforeBrowse either, so notices keeps its default of 1.
        c.ignoreRedirects = true;
        c.intercepts = 1;
        c.beforeAllows = 1;
    }),
    with(row("IgnoredRedirectStillGoesToTheAuthorizer", How::Redirect, kMoved), [](BrowseCase &c) {
        c.mode = 2;
        c.ignoreRedirects = true;
        c.urlAuthorizer = true;
        // One check for the moved URL, which passes, and one for the "gone" target, which is
        // refused. The load ends cancelled but vetoed stays false, because only a refusal by the
        // widget is expected to give an aborted report.
        c.authorizerChecks = 2;
        c.cancelled = true;  // the redirect target is refused
    }),
};

class BeforeBrowse : public vtest::EngineLayoutTableTest<BrowseCase> {
protected:
    // The answers, shell controls and launch records live outside the fixture, so they are reset
    // for each row. Only two URLs are set to be refused; the rows rely on any other URL they use
    // being allowed.
    void SetUp() override
    {
        vtest::EngineLayoutTableTest<BrowseCase>::SetUp();
        hostsim::resetShellControls();
        win32model::clearShellExecuteRecords();
        hostsim::clearAuthorizerAnswers();
        hostsim::setAuthorizerAnswer(kRefused, false);
        hostsim::setAuthorizerAnswer(QStringLiteral("https://nav.test/gone"), false);
    }
    void TearDown() override
    {
        // The view goes first and the live browsers are waited down to zero before the controls
        // are reset, so no browser is still running when its settings change. The base class is
        // torn down last.
        view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        hostsim::clearAuthorizerAnswers();
        hostsim::resetBrowserControls();
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        vtest::EngineLayoutTableTest<BrowseCase>::TearDown();
    }

    // A failed ASSERT only leaves this function, not the test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. On return the start page has loaded and the engine is idle.
    void open(int mode)
    {
        view = vtest::makeWebView(nullptr, nullptr, mode);
        view->createBrowser(kStart, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        ASSERT_TRUE(vtest::waitUntil([&] { return view->isBrowserCreated() && !lastLoadOf(kStart).url.isEmpty(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        record = hostsim::createdBrowsers().constLast();
    }
    VxCefHandler *handler() { return static_cast<VxCefHandler *>(vtest::Access::handler(view->webViewPrivate())); }

    std::unique_ptr<VxCefWebView> view;
    hostsim::BrowserRecord record;
};

TEST_P(BeforeBrowse, Table)
{
    const BrowseCase &c = tableCase();
    hostsim::ScriptedPage moved;
    // && binds tighter than ?:, so "gone" is the target only for a redirect row with the
    // authorizer switch on; every other row gets the next page. The page is scripted for all rows,
    // but only redirect rows load it.
    moved.redirectTo = c.how == How::Redirect && c.urlAuthorizer ? QStringLiteral("https://nav.test/gone") : kNext;
    hostsim::scriptPage(kMoved, moved);
    ASSERT_NO_FATAL_FAILURE(open(c.mode));
    IVxWebView *web = view.get();
    // The switches are set after the start page has loaded, so that load runs under the initial
    // settings and each row's policy applies just to the navigation under test.
    web->addReliableProtocol(QStringLiteral("tel"));
    web->interceptLinkClickedOnMainFrame(c.intercept);
    web->interceptReliableProtocol(c.interceptReliable);
    web->enableIgnoreRedirects(c.ignoreRedirects);
    web->enableUrlAuthorizer(c.urlAuthorizer);

    int notices = 0, intercepts = 0, beforeAllows = 0, links = 0, reports = 0;
    QObject::connect(view.get(), &VxCefWebView::browserBeforeBrowse, [&](const QString &url, bool, bool) {
        // A redirect reports different URLs for its two hops, so for those rows any nav.test URL
        // counts. Other rows count only their own URL.
        notices += url == c.url || (c.how == How::Redirect && url.startsWith(QLatin1String("https://nav.test/"))) ? 1 : 0;
    });
    // Connected without a context object, the lambda runs directly inside the emit. That is what
    // lets a value written to allow reach the code that asks; a queued delivery would come too
    // late.
    QObject::connect(view.get(), &VxCefWebView::interceptBrowser, [&](bool &allow, const VxWebViewInterceptBrowserData &) {
        ++intercepts;
        if (c.veto == 1)
            allow = false;
    });
    QObject::connect(view.get(), &VxCefWebView::beforeBrowser, [&](bool &allow, const QString &) {
        ++beforeAllows;
        if (c.veto == 2)
            allow = false;
    });
    QObject::connect(view.get(), &VxCefWebView::linkClicked, [&](const QString &, qlonglong) { ++links; });
    QObject::connect(view.get(), &VxCefWebView::browserInterceptReliableProtocol, [&](const QString &) { ++reports; });
    // A vetoed navigation is reported as aborted; the report reads and
    // clears the vetoed flag.
    int abortedReports = 0;
    QObject::connect(view.get(), &VxCefWebView::loadError,
                     [&](bool, qlonglong, const QString &, const QString &, int code) { abortedReports += code == -3; });
    // Drops what opening the view recorded. Without this the start page's load would be mixed into
    // the counts, and the last load record could be the wrong one.
    hostsim::clearAuthorizerCalls();
    hostsim::clearLoadRecords();
    hostsim::clearPageActionRecords();

    switch (c.how) {
    case How::Navigate: web->navigate(c.url); break;
    case How::LinkClick: hostsim::pageAction(record.identifier, hostsim::PageAction::LinkClick, c.url); break;
    case How::FormSubmit: hostsim::pageAction(record.identifier, hostsim::PageAction::FormSubmit, c.url); break;
    case How::SubFrame: hostsim::pageAction(record.identifier, hostsim::PageAction::SubFrameLoad, c.url); break;
    case How::Redirect: web->navigate(c.url); break;
    }
    // Handling this thread's pending events can start new engine work, so the engine is waited for
    // again after the pump before anything is counted.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    ASSERT_TRUE(hostsim::waitEngineIdle());

    bool cancelled = false;
    // The outcome of a sub-frame load is read from the page action's record; main-frame
    // navigations are judged by the newest load record. The assertions before each access keep it
    // from reading an empty list.
    if (c.how == How::SubFrame) {
        ASSERT_EQ(hostsim::pageActionRecords().size(), 1);
        cancelled = hostsim::pageActionRecords()[0].cancelled;
    } else {
        ASSERT_FALSE(hostsim::loadRecords().isEmpty());
        cancelled = hostsim::loadRecords().constLast().cancelled;
    }
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(intercepts, c.intercepts);
    EXPECT_EQ(beforeAllows, c.beforeAllows);
    EXPECT_EQ(links, c.links);
    EXPECT_EQ(reports, c.reliableReports);
    EXPECT_EQ(int(win32model::shellExecuteRecords().size()), c.shellCalls);
    int checks = 0;
    for (const hostsim::HostCall &call : hostsim::authorizerCalls())
        checks += call.op == QLatin1String("checkBrowserUrl") ? 1 : 0;
    EXPECT_EQ(checks, c.authorizerChecks);
    EXPECT_EQ(abortedReports, c.vetoed ? 1 : 0);
    // Checked for every row: after a veto it shows that the aborted report consumed the flag, and
    // for the others that it was not left set.
    EXPECT_FALSE(handler()->navigationVetoed());
    EXPECT_EQ(notices, c.notices);
}

VTEST_ENGINE_LAYOUTS_TABLE(BeforeBrowse, kBrowseCases);

// ---- calls the engine makes directly

class BeforeBrowseDirect : public vtest::EngineLayoutTest {
protected:
    void TearDown() override
    {
        // The test's own browser reference is given up before the view, so it cannot keep the
        // browser alive while the count is waited down to zero.
        browser.clear();
        view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        vtest::EngineLayoutTest::TearDown();
    }
    void open()
    {
        view = vtest::makeWebView();
        view->createBrowser(kStart, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
        ASSERT_TRUE(vtest::waitUntil([&] { return view->isBrowserCreated() && !lastLoadOf(kStart).url.isEmpty(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        record = hostsim::createdBrowsers().constLast();
        // The engine keeps a browser alive while it calls into the client.
        browser = qz_stdptr<IJSApiCefBrowser>(record.browser);
    }
    // Runs OnBeforeBrowse on thread 0 as the engine does; the answer and the
    // flag as left.
    std::pair<HRESULT, int> browse(IJSApiCefClient *client, IJSApiCefRequest *request, IJSApiCefFrame *frame = nullptr)
    {
        // Neither start value is an answer the tests expect, so a call that never ran shows up as
        // E_FAIL and -1 rather than as a decision.
        HRESULT hr = E_FAIL;
        int flag = -1;
        // The lambda writes to locals by reference and the result is read right after, so this
        // must not return before the call on the engine thread has finished.
        vtest::runOnEngine(0, [&] {
            qz_stdptr<IJSApiCefFrame> main;
            browser->GetMainFrame(main.receive());
            bool cancel = false;
            bool *out = &cancel;
            // Without an explicit frame the call is made for the main frame. The decision can come
            // back in two ways, through the result and through the flag, so both are returned to
            // the test.
            hr = client->OnBeforeBrowse(browser.get(), frame ? frame : main.get(), request, false, false, out);
            flag = cancel ? 1 : 0;
        });
        return {hr, flag};
    }
    // Callers often pass get() of the returned temporary, which lives only until the end of that
    // statement. A handler that holds the navigation longer needs a reference of its own.
    qz_stdptr<IJSApiCefRequest> request(const QString &url)
    {
        qz_stdptr<IJSApiCefRequest> r;
        GetJSApiCefService()->CreateRequest(r.receive());
        r->SetURL(url);
        return r;
    }

    std::unique_ptr<VxCefWebView> view;
    hostsim::BrowserRecord record;
    qz_stdptr<IJSApiCefBrowser> browser;
};

TEST_P(BeforeBrowseDirect, ClosedAndNoRequest)
{
    ASSERT_NO_FATAL_FAILURE(open());
    VxCefHandler *handler = static_cast<VxCefHandler *>(vtest::Access::handler(view->webViewPrivate()));
    // No request: goes ahead, flag untouched.
    EXPECT_EQ(browse(handler, nullptr), std::make_pair(HRESULT(S_OK), 0));
    // The first call and the setup may have logged as well; clearing here makes the single
    // expected line belong to the call after the close.
    hostsim::clearLog();
    handler->CloseBrowser(true);
    // A closed browser cancels through the S_FALSE result while the flag stays 0, whereas a held
    // navigation is recognised by a flag of 1.
    EXPECT_EQ(browse(handler, request(kNext).get()), std::make_pair(HRESULT(S_FALSE), 0));
    EXPECT_EQ(hostsim::findLog(QStringLiteral("OnBeforeBrowse cancel: browser is closed")).size(), 1);
}

// Held while no widget is attached: one slot, the newest main-frame
// navigation wins, a sub frame never pushes the page out; replayed once a
// proxy arrives.
TEST_P(BeforeBrowseDirect, TwoHoldsReplayOnlyTheLastPage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    VxCefHandlerObject *detached = vtest::newHandler(1);
    const QString second = QStringLiteral("https://nav.test/second-held");
    // The flag of 1 stops the navigation in the engine while the handler remembers it. The second
    // page then takes the slot, and the sub frame is stopped too but leaves the slot alone.
    EXPECT_EQ(browse(detached, request(kMoved).get()).second, 1);
    EXPECT_EQ(browse(detached, request(second).get()).second, 1);
    auto sub = vtest::makeFake<vtest::RecordingFrame>(77, false);
    EXPECT_EQ(browse(detached, request(QStringLiteral("https://nav.test/sub")).get(), sub.get()).second, 1);
    hostsim::clearLoadRecords();
    // Attaching the proxy is what triggers the replay. Only the second page may appear afterwards:
    // the first was overwritten and the sub frame was never stored.
    detached->SetQtCefProxy(view->webViewPrivate()->proxy());
    ASSERT_TRUE(vtest::waitUntil([&] { return !lastLoadOf(second).url.isEmpty(); }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(lastLoadOf(kMoved).url.isEmpty());
    EXPECT_TRUE(lastLoadOf(QStringLiteral("https://nav.test/sub")).url.isEmpty());
    // The proxy belongs to the view, so the handler is detached from it before the test gives up
    // its reference and TearDown destroys the view.
    detached->SetQtCefProxy(QSharedPointer<VxQtCefProxy>());
    detached->Release();
}

// A held form comes back as a plain load of its URL: method and body are not
// sent again, and the held record keeps its references.
TEST_P(BeforeBrowseDirect, AHeldFormIsReplayedAsItsUrlOnly)
{
    ASSERT_NO_FATAL_FAILURE(open());
    VxCefHandlerObject *detached = vtest::newHandler(1);
    qz_stdptr<IJSApiCefRequest> form = request(kMoved);
    form->SetMethod(QStringLiteral("POST"));
    qz_stdptr<IJSApiCefPostData> body;
    GetJSApiCefService()->CreatePostData(body.receive());
    form->SetPostData(body.get());
    qz_stdptr<IJSApiCefFrame> main;
    browser->GetMainFrame(main.receive());
    EXPECT_EQ(browse(detached, form.get()).second, 1);
    const int32_t heldCount = hostsim::fakeRefCountOf(form.get());
    // The test holds one reference itself, so a count above 1 means the held record has taken at
    // least one more.
    EXPECT_GT(heldCount, 1);
    hostsim::clearLoadRecords();
    detached->SetQtCefProxy(view->webViewPrivate()->proxy());
    ASSERT_TRUE(vtest::waitUntil([&] { return !lastLoadOf(kMoved).url.isEmpty(); }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // Gathers every frame call whose name starts with Load, so a replay by another load method, or
    // a second load, would change the joined text and fail the comparison.
    QStringList loads;
    for (const hostsim::FakeCall &call : hostsim::fakeCallsOf(main.get()))
        if (call.op.startsWith(QStringLiteral("Load")))
            loads << call.op + QLatin1Char(' ') + call.detail;
    EXPECT_EQ(loads.join(QStringLiteral(", ")).toStdString(), (QStringLiteral("LoadURL ") + kMoved).toStdString());
    EXPECT_EQ(hostsim::fakeRefCountOf(form.get()), heldCount);
    // Attached now: nothing is held, so a second attachment loads nothing.
    hostsim::clearLoadRecords();
    detached->SetQtCefProxy(view->webViewPrivate()->proxy());
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(hostsim::loadRecords().isEmpty());
    detached->SetQtCefProxy(QSharedPointer<VxQtCefProxy>());
    detached->Release();
}

VTEST_ENGINE_LAYOUTS(BeforeBrowseDirect);

// Interception on for a fresh view; the identifier of its browser.
int openIntercepting(std::unique_ptr<VxCefWebView> &view)
{
    view = vtest::makeWebView();
    view->createBrowser(kStart, QNetworkProxy(QNetworkProxy::NoProxy), QString(), QString());
    // EXPECT is used because the fatal ASSERT macros return without a value and cannot be used in
    // a function that returns int.
    EXPECT_TRUE(vtest::waitUntil([&] { return view->isBrowserCreated() && !lastLoadOf(kStart).url.isEmpty(); }));
    view->interceptLinkClickedOnMainFrame(true);
    return hostsim::createdBrowsers().constLast().identifier;
}

// A receiver of the first interception marks the browser destroying; the
// next intercepted navigation is cancelled. The receivers run without the
// interception lock in both layouts, so the mark never waits for itself.
class MarkDestroying : public vtest::EngineLayoutTest {};

TEST_P(MarkDestroying, DuringAnInterceptionReturnsAndCancelsWhatFollows)
{
    {
        // The inner scope destroys the view before the final wait; with the view still alive the
        // browser count could not be expected to reach zero.
        std::unique_ptr<VxCefWebView> view;
        const int id = openIntercepting(view);
        IVxWebView *web = view.get();
        // Atomic because the receiver runs on whichever thread emits the signal, while the test
        // thread polls it.
        std::atomic<bool> returned{false};
        QObject::connect(view.get(), &VxCefWebView::interceptBrowser, [&](bool &, const VxWebViewInterceptBrowserData &) {
            web->markBrowserDestroying();
            // Set only after the mark has returned. If marking blocked inside the interception,
            // this would stay false and the wait below would time out.
            returned = true;
        });
        hostsim::pageAction(id, hostsim::PageAction::FormSubmit, kNext);
        ASSERT_TRUE(vtest::waitUntil([&] { return returned.load(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        hostsim::clearLog();
        hostsim::pageAction(id, hostsim::PageAction::FormSubmit, kMoved);
        ASSERT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(hostsim::findLog(QStringLiteral("OnBeforeBrowse cancel: browser will be destroyed")).size(), 1);
        EXPECT_TRUE(lastLoadOf(kMoved).cancelled);
        // Interception off: navigations still go ahead.
        web->interceptLinkClickedOnMainFrame(false);
        web->navigate(kNext);
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        // The first form went to the same URL, so this relies on the newest record being the one
        // returned.
        EXPECT_FALSE(lastLoadOf(kNext).cancelled);
    }
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

VTEST_ENGINE_LAYOUTS(MarkDestroying);

} // namespace
