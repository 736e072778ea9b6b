// The simulated engine's browsers: creation, loads, close and teardown, as
// a client sees them.

#include "handler/vjscefclientdefault.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_service.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/zaduzid.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "hostsim/testing_win32.h"
#include "base/vcomobject.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <mutex>

namespace {

// Drives the simulated engine through creation, loads, scripts, close and shutdown, and compares
// the callbacks a client receives with the expected ones. The recording client stores each
// callback's name, a short detail and the engine thread under a mutex, since callbacks arrive on
// engine threads while the test reads from its own. A test starts an action, usually waits until
// the engine is idle, and then reads a copy of the events. It also checks the simulator's records,
// the windows and the client's reference count. The fixture supplies the parent window and client,
// and at the end expects no live fake objects.
struct Event {
    QString op;
    // The arguments worth comparing, already formatted as text; empty when the name says enough.
    QString detail;
    int thread;
};

// A client that writes down every callback of a browser's life and loads.
class RecordingClientBase : public VJSCefClientDefault {
public:
    // QVector copies share one buffer until somebody writes. Detaching while the lock is held
    // gives the caller a buffer of its own, so a callback that appends later cannot disturb the
    // loop reading it.
    QVector<Event> events()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        QVector<Event> out = m_events;  // detached under the lock, as CallLog::calls() is
        out.detach();
        return out;
    }
    // Gives each event as "name detail", or just the name when there is no detail, in order of
    // arrival. An empty set means no filter. The list covers the client's whole life, so earlier
    // events stay in it.
    QStringList ops(const QSet<QString> &only = {})
    {
        QStringList out;
        for (const auto &e : events())
            if (only.isEmpty() || only.contains(e.op))
                out << (e.detail.isEmpty() ? e.op : e.op + QLatin1Char(' ') + e.detail);
        return out;
    }
    // Matches the name alone and ignores the detail; each match adds 1 because the comparison
    // converts to 0 or 1.
    int count(const QString &op)
    {
        int n = 0;
        for (const auto &e : events())
            n += e.op == op;
        return n;
    }

    // Answers.
    QString cancelUrl;          // OnBeforeBrowse cancels this URL
    // Like cancelUrl, it is read by a callback without the lock, so the tests change it only while
    // the engine is idle.
    bool doCloseSecond = false; // the client handles the close itself
    // A borrowed pointer without a reference. It stays null until OnAfterCreated runs and must not
    // be used once the browser has closed.
    IJSApiCefBrowser *created = nullptr;

    HRESULT OnAfterCreated(IJSApiCefBrowser *browser) override
    {
        created = browser;
        add("OnAfterCreated");
        return S_OK;
    }
    // Writes only the second flag and leaves the first as the engine set it.
    HRESULT DoClose(IJSApiCefBrowser *, bool *, bool *second) override
    {
        add("DoClose");
        *second = doCloseSecond;
        return S_OK;
    }
    HRESULT OnBeforeClose(IJSApiCefBrowser *) override { add("OnBeforeClose"); return S_OK; }
    HRESULT OnBrowserException(int32_t code) override { add("OnBrowserException", QString::number(code)); return S_OK; }
    HRESULT OnLoadingStateChange(IJSApiCefBrowser *, bool loading, bool back, bool forward) override
    {
        // Three digits for loading, back and forward: "100" is loading with no history, and "010"
        // is finished with a page to go back to.
        add("LoadingState", QStringLiteral("%1%2%3").arg(loading).arg(back).arg(forward));
        return S_OK;
    }
    // Writes the cancel flag on every call. The check for an empty cancelUrl keeps a request with
    // an empty URL from being cancelled by default.
    HRESULT OnBeforeBrowse(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *request, bool,
                           bool isRedirect, bool *cancel) override
    {
        const QString url = request->GetURL();
        add("BeforeBrowse", url + (isRedirect ? QStringLiteral(" redirect") : QString()));
        *cancel = !cancelUrl.isEmpty() && url == cancelUrl;
        return S_OK;
    }
    HRESULT GetResourceRequestHandler(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *request, bool,
                                      bool, const QString &, bool *, IJSApiCefResourceRequestHandler **) override
    {
        add("GetResourceRequestHandler", request->GetURL());
        return S_OK;
    }
    // Records the request but supplies no handler, so the engine goes on with the scripted page.
    HRESULT GetResourceHandler(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *request,
                               IJSApiCefResourceHandler **) override
    {
        add("GetResourceHandler", request->GetURL());
        return S_OK;
    }
    HRESULT OnResourceLoadComplete(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                   IJSApiCefResponse *response, int32_t status, int64_t) override
    {
        // The load status comes first, then the HTTP code: "1 200" for a page that arrived, "4 0"
        // for a refused connection that never got a response code.
        add("ResourceLoadComplete", QStringLiteral("%1 %2").arg(status).arg(response->GetHttpCode()));
        return S_OK;
    }
    HRESULT OnLoadStart(IJSApiCefBrowser *, IJSApiCefFrame *frame, int32_t) override
    {
        // A missing frame adds text to the entry, so it fails the comparison with the plain
        // "LoadStart" that the tests expect.
        add("LoadStart", frame ? QString() : QStringLiteral("no frame"));
        return S_OK;
    }
    HRESULT OnAddressChange(IJSApiCefBrowser *, IJSApiCefFrame *, const QString &url) override
    {
        add("AddressChange", url);
        return S_OK;
    }
    HRESULT OnTitleChange(IJSApiCefBrowser *, const QString &title) override
    {
        add("TitleChange", title);
        return S_OK;
    }
    HRESULT OnLoadEnd(IJSApiCefBrowser *, IJSApiCefFrame *frame, int32_t status) override
    {
        // Takes the URL from the frame rather than the request, so the entry also shows that the
        // frame already holds the final address after a redirect.
        add("LoadEnd", QStringLiteral("%1 %2").arg(status).arg(frame ? frame->GetURL() : QString()));
        return S_OK;
    }
    HRESULT OnLoadError(IJSApiCefBrowser *, IJSApiCefFrame *, int32_t code, const QString &text,
                        const QString &url) override
    {
        // Text and URL go in through one arg call, which does not scan inserted text again; a
        // percent sign in the text is therefore not taken for a placeholder.
        add("LoadError", QStringLiteral("%1 %2 %3").arg(code).arg(text, url));
        return S_OK;
    }
    HRESULT OnConsoleMessage(IJSApiCefBrowser *, int32_t, const QString &message, const QString &, int32_t,
                             bool *) override
    {
        add("Console", message);
        return S_OK;
    }

private:
    // Must be called from within the callback itself, because the thread is read at this moment.
    void add(const char *op, const QString &detail = QString())
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_events.push_back(Event{QString::fromLatin1(op), detail, hostsim::currentEngineThread()});
    }

    // Guards m_events only, not the public fields above.
    std::mutex m_mutex;
    QVector<Event> m_events;
};

using RecordingClient = vbase::VComObject<RecordingClientBase>;

// The callbacks that belong to a load. Filtering by this set keeps creation, close and console
// events out of the compared sequences.
const QSet<QString> kLoadOps = {"LoadingState", "BeforeBrowse", "GetResourceRequestHandler",
                                "GetResourceHandler", "ResourceLoadComplete", "LoadStart",
                                "AddressChange", "TitleChange", "LoadEnd", "LoadError"};
// The part of the load callbacks that must arrive on thread 5; the remaining ones belong on thread
// 0.
const QSet<QString> kIoOps = {"GetResourceRequestHandler", "GetResourceHandler", "ResourceLoadComplete"};

class SimBrowserTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        // The result of the registration is not checked. The assertion on the window below catches
        // a class that is missing.
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.lpszClassName = L"SimTestParent";
        ::RegisterClassExW(&wc);
        parent = ::CreateWindowExW(0, L"SimTestParent", L"parent", WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        client.attach(RecordingClient::CreateInstance());
    }
    // The base tears down before the client reference and the parent window go, since the browser
    // uses both. The object count is read last, so a fake still held after all these steps fails
    // the test.
    void TearDown() override
    {
        vtest::EngineLayoutTest::TearDown();
        client.clear();
        ::DestroyWindow(parent);
        EXPECT_EQ(hostsim::liveFakeObjects(), 0);
    }

    // Starts a creation and waits until the engine is idle again.
    int32_t create(const QString &url = QString(), IJSApiCefRequestContext *context = nullptr)
    {
        JSApiWindowInfo info;
        info.SetAsChild(parent, JSApiRect(0, 0, 640, 480));
        // The name is checked again on the browser window in the creation test.
        info.windowName = QStringLiteral("VxCefWebViewPrivateBrowser");
        JSApiBrowserSettings settings;
        const int32_t hr = zaduzid::CreateWebBrowserWithJSApi(info, client.get(), url, settings, ApiRootInfo(),
                                                               context, nullptr, false, nullptr, nullptr, -1);
        // Counted before the wait, so it holds only the events that arrived while the creation
        // call was still running.
        afterCall = client->events().size();
        EXPECT_TRUE(hostsim::waitEngineIdle());
        // The result is returned unchecked, because one test expects the creation to fail.
        return hr;
    }

    // Gives an empty pointer when no browser has been reported, so callers that cannot be sure
    // must check it.
    qz_stdptr<IJSApiCefFrame> mainFrame()
    {
        qz_stdptr<IJSApiCefFrame> frame;
        if (client->created)
            client->created->GetMainFrame(frame.receive());
        return frame;
    }

    // Includes the fixture's own reference, so the tests compare it with an earlier reading
    // instead of a fixed number.
    int32_t clientRefs() { return client->refCountForTesting(); }

    HWND parent = nullptr;
    qz_stdptr<RecordingClient> client;
    // -1 means that create() has not run, which cannot be mistaken for 0 events.
    int afterCall = -1;
};

TEST_P(SimBrowserTest, CreationIsReportedOnceLaterOnThreadZeroWithAWindowUnderTheParent)
{
    const int32_t refsBefore = clientRefs();
    ASSERT_EQ(create(), S_OK);
    // Only the Qt layout is held to reporting the browser after the call has returned.
    if (qtLayout()) {
        EXPECT_EQ(afterCall, 0) << "reported before CreateWebBrowserWithJSApi returned";
    }

    ASSERT_EQ(client->count("OnAfterCreated"), 1);
    EXPECT_EQ(client->events().front().thread, 0);
    EXPECT_EQ(clientRefs(), refsBefore + 1) << "the browser keeps its client";

    const auto records = hostsim::createdBrowsers();
    ASSERT_EQ(records.size(), 1);
    // Three views must agree on one browser: the simulator's record, the pointer given to the
    // client, and the window that the host reports further down.
    EXPECT_EQ(records[0].browser, client->created);
    EXPECT_TRUE(records[0].reported);
    const win32model::WindowRecord window = win32model::window(records[0].window);
    ASSERT_TRUE(window.exists);
    EXPECT_EQ(window.className, L"Chrome_WidgetWin_0");
    EXPECT_EQ(window.windowName, L"VxCefWebViewPrivateBrowser");
    EXPECT_EQ(window.parent, parent);

    qz_stdptr<IJSApiCefBrowserHost> host;
    ASSERT_EQ(client->created->GetHost(host.receive()), S_OK);
    EXPECT_EQ(host->GetWindowHandle(), records[0].window);
    qz_stdptr<IJSApiCefRequestContext> context;
    ASSERT_EQ(host->GetRequestContext(context.receive()), S_OK);
    qz_stdptr<IJSApiCefCookieManager> cookies;
    EXPECT_EQ(context->GetCookieManager(nullptr, cookies.receive()), S_OK);
    EXPECT_TRUE(cookies);
}

TEST_P(SimBrowserTest, TheRequestContextGivenIsKeptAndItsCookieManagerStoresCookies)
{
    IJSApiCefService *service = GetJSApiCefService();
    qz_stdptr<IJSApiCefRequestContext> context;
    ASSERT_EQ(service->CreateRequestContext(JSApiRequestContextSettings(), nullptr, context.receive()), S_OK);
    // Read before the creation, so that the rise by exactly one shows the browser holding a
    // reference to the context it was given.
    const int32_t before = hostsim::fakeRefCountOf(context.get());
    ASSERT_EQ(create(QString(), context.get()), S_OK);
    EXPECT_EQ(hostsim::fakeRefCountOf(context.get()), before + 1);

    // Early cookies handed to the context's extension land in its store.
    qz_stdptr<IJSApiCefRequestContextExt> ext(context.get());
    // The pointer is empty if the context does not answer for the extension interface, and the
    // call below would then fail.
    ASSERT_TRUE(ext);
    JSApiCookie early;
    early.name = QStringLiteral("early");
    early.value = QStringLiteral("secret-1");
    // Handed over before the cookie manager is fetched; the entry must still turn up in the same
    // store as cookies set through the manager.
    ext->SetPendingEntries({{u"https://a.example/", early}});

    qz_stdptr<IJSApiCefCookieManager> cookies;
    ASSERT_EQ(context->GetCookieManager(nullptr, cookies.receive()), S_OK);
    JSApiCookie c;
    c.name = QStringLiteral("sid");
    c.value = QStringLiteral("secret-2");
    EXPECT_TRUE(cookies->SetCookie(QStringLiteral("https://b.example/x?q=1"), c, nullptr));
    // A URL without a usable host is refused and stores nothing, so the count below stays at 2.
    EXPECT_FALSE(cookies->SetCookie(QStringLiteral("not a url"), c, nullptr));

    const auto stored = hostsim::storedCookies(context.get());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].domain, QStringLiteral("a.example"));
    EXPECT_EQ(stored[1].domain, QStringLiteral("b.example"));
    EXPECT_EQ(stored[1].value, QStringLiteral("secret-2"));
    // Both cookie values contain "secret", so this one search shows whether the recorded calls of
    // the manager give a value away.
    for (const auto &call : hostsim::fakeCallsOf(cookies.get()))
        EXPECT_FALSE(call.detail.contains(QStringLiteral("secret"))) << call.op.toStdString();
}

// One row of the load table: the page to script, an optional redirect target, and the exact
// callbacks the client must see.
struct LoadCase {
    const char *name;
    QString url;
    hostsim::ScriptedPage page;
    // Also decides which address must be the last one loaded: this page when set, otherwise the
    // case's own URL.
    QString redirectPage;  // scripted too, when set
    int redirectStatus;
    QStringList expected;  // load callbacks, in order
};

TEST_P(SimBrowserTest, ALoadRunsTheEngineSequenceInOrderOnItsThreads)
{
    hostsim::ScriptedPage moved;
    // The old address only points onward; the title and status that the client sees come from the
    // page scripted for the new one.
    moved.redirectTo = QStringLiteral("https://b.example/new");
    hostsim::ScriptedPage missing;
    missing.httpStatus = 404;
    missing.title = QStringLiteral("Missing");
    missing.delayMs = 20;
    hostsim::ScriptedPage refused;
    refused.errorCode = -102;
    refused.errorText = QStringLiteral("ERR_CONNECTION_REFUSED");

    // The cases share one browser and depend on their order, because history builds up. The first
    // ends with "000", the second with "010" since a.example now lies behind it, and the third
    // therefore starts with "110". The redirect repeats BeforeBrowse and both request callbacks
    // for the new address, but completes only once. The refused load has no LoadStart, address or
    // title, and leaves the history as it was.
    const LoadCase cases[] = {
        {"plain", QStringLiteral("https://a.example/"), hostsim::ScriptedPage(), QString(), 0,
         {"LoadingState 100", "BeforeBrowse https://a.example/", "GetResourceRequestHandler https://a.example/",
          "GetResourceHandler https://a.example/", "ResourceLoadComplete 1 200", "LoadStart",
          "AddressChange https://a.example/", "TitleChange https://a.example/", "LoadEnd 200 https://a.example/",
          "LoadingState 000"}},
        {"redirect to a status", QStringLiteral("https://b.example/old"), moved, QStringLiteral("https://b.example/new"),
         404,
         {"LoadingState 100", "BeforeBrowse https://b.example/old",
          "GetResourceRequestHandler https://b.example/old", "GetResourceHandler https://b.example/old",
          "BeforeBrowse https://b.example/new redirect", "GetResourceRequestHandler https://b.example/new",
          "GetResourceHandler https://b.example/new", "ResourceLoadComplete 1 404", "LoadStart",
          "AddressChange https://b.example/new", "TitleChange Missing", "LoadEnd 404 https://b.example/new",
          "LoadingState 010"}},
        {"failure", QStringLiteral("https://c.example/"), refused, QString(), 0,
         {"LoadingState 110", "BeforeBrowse https://c.example/", "GetResourceRequestHandler https://c.example/",
          "GetResourceHandler https://c.example/", "ResourceLoadComplete 4 0",
          "LoadError -102 ERR_CONNECTION_REFUSED https://c.example/", "LoadingState 010"}},
    };

    ASSERT_EQ(create(), S_OK);
    qz_stdptr<IJSApiCefFrame> frame = mainFrame();
    ASSERT_TRUE(frame);
    const int browserId = client->created->GetIdentifier();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hostsim::scriptPage(c.url, c.page);
        if (!c.redirectPage.isEmpty())
            hostsim::scriptPage(c.redirectPage, missing);
        // Marks where this case begins, since the client keeps the events of the earlier ones too.
        const int start = client->events().size();
        frame->LoadURL(c.url);  // from the Qt thread: the engine moves it to thread 0
        ASSERT_TRUE(hostsim::waitEngineIdle());

        QStringList seen;
        const auto events = client->events();
        for (int i = start; i < events.size(); ++i) {
            const Event &e = events[i];
            if (!kLoadOps.contains(e.op))
                continue;
            seen << (e.detail.isEmpty() ? e.op : e.op + QLatin1Char(' ') + e.detail);
            // Checks the thread of each callback as well as its place: GetResourceHandler must
            // come on 5, for example, and LoadEnd on 0.
            EXPECT_EQ(e.thread, kIoOps.contains(e.op) ? 5 : 0) << e.op.toStdString();
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(hostsim::browserRecord(browserId).lastLoadedUrl,
                  c.redirectPage.isEmpty() ? c.url : c.redirectPage);
    }
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
}

TEST_P(SimBrowserTest, ABeforeBrowseCancelStopsTheLoadAsAborted)
{
    ASSERT_EQ(create(), S_OK);
    // Set after the creation, which was given no URL, so the load below is the first one this
    // client sees.
    client->cancelUrl = QStringLiteral("https://blocked.example/");
    mainFrame()->LoadURL(client->cancelUrl);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // The cancel takes effect before any request callback: the load goes straight from
    // BeforeBrowse to error -3 and ends with no history.
    EXPECT_EQ(client->ops(kLoadOps),
              (QStringList{"LoadingState 100", "BeforeBrowse https://blocked.example/",
                           "LoadError -3 ERR_ABORTED https://blocked.example/", "LoadingState 000"}));
    const auto loads = hostsim::loadRecords();
    ASSERT_EQ(loads.size(), 1);
    EXPECT_TRUE(loads[0].cancelled);
    // Nothing was loaded, so the frame never took on the blocked address.
    EXPECT_TRUE(mainFrame()->GetURL().isEmpty());
}

TEST_P(SimBrowserTest, TheStartUrlLoadsAfterCreationAndScriptsAreRecorded)
{
    hostsim::ScriptedPage page;
    // A script that contains this text makes the page write the console message below.
    page.consoleTrigger = QStringLiteral("hello");
    page.consoleMessage = QStringLiteral("hi from the page");
    hostsim::scriptPage(QStringLiteral("https://start.example/"), page);
    ASSERT_EQ(create(QStringLiteral("https://start.example/")), S_OK);
    // The order matters here: the client must know its browser before the start page finishes
    // loading.
    const QStringList ops = client->ops({"OnAfterCreated", "LoadEnd"});
    EXPECT_EQ(ops, (QStringList{"OnAfterCreated", "LoadEnd 200 https://start.example/"}));

    qz_stdptr<IJSApiCefFrameExt> ext(mainFrame().get());
    ASSERT_TRUE(ext);
    ext->ExecuteJavaScriptEx(QStringLiteral("say('hello')"), QStringLiteral("https://start.example/"), 0);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(client->ops({"Console"}), QStringList{"Console hi from the page"});
    // The record keeps the script's source exactly as it was passed in.
    EXPECT_EQ(hostsim::browserRecord(client->created->GetIdentifier()).scripts,
              QStringList{"say('hello')"});
}

TEST_P(SimBrowserTest, CloseRunsDoCloseThenBeforeCloseAndReleasesWindowAndClient)
{
    const int32_t refsBefore = clientRefs();
    ASSERT_EQ(create(), S_OK);
    // The handle is copied now, so that it can still be tested once the browser is gone.
    const HWND window = hostsim::createdBrowsers().at(0).window;
    ASSERT_TRUE(::IsWindow(window));
    qz_stdptr<IJSApiCefBrowserHost> host;
    ASSERT_EQ(client->created->GetHost(host.receive()), S_OK);

    // A client that handles the close itself stops a close that is not forced.
    client->doCloseSecond = true;
    // Not forced, so the client's answer counts: DoClose is asked, and browser and window stay.
    host->CloseBrowser(false);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(client->ops({"DoClose", "OnBeforeClose"}), QStringList{"DoClose"});
    EXPECT_EQ(hostsim::liveBrowsers(), 1);
    EXPECT_TRUE(::IsWindow(window));

    // Forced: DoClose is asked again and still answers that the client handles it, but the close
    // goes ahead. The list below therefore holds two DoClose entries, the first from the earlier
    // attempt.
    host->CloseBrowser(true);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(client->ops({"DoClose", "OnBeforeClose"}), (QStringList{"DoClose", "DoClose", "OnBeforeClose"}));
    // This can cover all events because the browser was created without a URL, so no load has put
    // thread 5 callbacks among them.
    for (const auto &e : client->events())
        EXPECT_EQ(e.thread, 0) << e.op.toStdString();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(hostsim::liveBrowsers(), 0);
    // Back to the count before creation, which shows that the browser let go of its client.
    EXPECT_EQ(clientRefs(), refsBefore);
    EXPECT_TRUE(hostsim::createdBrowsers().at(0).closed);

    // A closed browser's host no longer reaches a browser.
    qz_stdptr<IJSApiCefBrowser> browser;
    // The test still holds the host, which outlives its browser and answers S_FALSE instead of
    // handing out a closed one.
    EXPECT_EQ(host->GetBrowser(browser.receive()), S_FALSE);
    host->CloseBrowser(true);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // The repeated close on the dead browser must not report a second time.
    EXPECT_EQ(client->count("OnBeforeClose"), 1);
}

TEST_P(SimBrowserTest, StoppingTheEngineWithABrowserAliveReleasesEverything)
{
    const int32_t refsBefore = clientRefs();
    hostsim::ScriptedPage slow;
    // Long enough that the page is still loading when the engine is stopped.
    slow.delayMs = 10000;
    hostsim::scriptPage(QStringLiteral("https://slow.example/"), slow);
    JSApiWindowInfo info;
    info.SetAsChild(parent, JSApiRect(0, 0, 10, 10));
    // Calls the function directly instead of create(), which would wait for the engine to become
    // idle and so for the slow page.
    ASSERT_EQ(zaduzid::CreateWebBrowserWithJSApi(info, client.get(), QStringLiteral("https://slow.example/"),
                                                 JSApiBrowserSettings(), ApiRootInfo(), nullptr, nullptr, false,
                                                 nullptr, nullptr, -1),
              S_OK);
    // Waits until the load has really begun, so that the stop hits it halfway.
    ASSERT_TRUE(vtest::waitUntil([&] { return client->count("BeforeBrowse") == 1; }));
    // Makes the zero after the stop mean something: there were objects to release.
    EXPECT_GT(hostsim::liveFakeObjects(), 0);

    hostsim::stopEngine();
    EXPECT_EQ(hostsim::liveBrowsers(), 0);
    EXPECT_EQ(hostsim::liveFakeObjects(), 0);
    EXPECT_EQ(clientRefs(), refsBefore);
    EXPECT_EQ(win32model::liveWindowCount(L"Chrome_WidgetWin_0"), 0);
    // Stopping the engine is not a normal close, so the client is not told, although its reference
    // is given back.
    EXPECT_EQ(client->count("OnBeforeClose"), 0);
}

TEST_P(SimBrowserTest, CreationFailsByResultCodeOrLater)
{
    const int32_t refsBefore = clientRefs();
    // The first kind of failure is immediate: the call itself returns the error, and neither a
    // browser record nor a callback appears.
    hostsim::setCreateBrowserResult(E_FAIL);
    EXPECT_EQ(create(), E_FAIL);
    EXPECT_TRUE(hostsim::createdBrowsers().isEmpty());
    EXPECT_EQ(client->events().size(), 0);
    // Back to success, so that the second failure below is not hidden by this one.
    hostsim::setCreateBrowserResult(0);

    // The second kind comes late: the call returns S_OK, and the client then hears of it through
    // OnBrowserException with the code 7 on thread 0, without an OnAfterCreated.
    hostsim::setCreateBrowserFailsLater(true, 7);
    EXPECT_EQ(create(), S_OK);
    EXPECT_EQ(client->ops(), QStringList{"OnBrowserException 7"});
    EXPECT_EQ(client->events().at(0).thread, 0);
    EXPECT_EQ(hostsim::liveBrowsers(), 0);
    // Neither failure may leave a reference to the client behind.
    EXPECT_EQ(clientRefs(), refsBefore);
    hostsim::setCreateBrowserFailsLater(false);
}

TEST_P(SimBrowserTest, EachExtensionIsAnsweredUnlessItsSwitchRefusesIt)
{
    ASSERT_EQ(create(), S_OK);
    qz_stdptr<IJSApiCefBrowserHost> host;
    client->created->GetHost(host.receive());
    qz_stdptr<IJSApiCefRequestContext> context;
    host->GetRequestContext(context.receive());
    // Pairs each switch with the object it governs and the interface asked of that object.
    struct Row {
        hostsim::Extension which;
        IUnknown *object;
        const IID *iid;
    } rows[] = {
        {hostsim::Extension::Browser, client->created, &vbase::uuidOf<IJSApiCefBrowserExt>()},
        {hostsim::Extension::BrowserHost, host.get(), &vbase::uuidOf<IJSApiCefBrowserHostExt>()},
        {hostsim::Extension::Frame, mainFrame().get(), &vbase::uuidOf<IJSApiCefFrameExt>()},
        {hostsim::Extension::RequestContext, context.get(), &vbase::uuidOf<IJSApiCefRequestContextExt>()},
    };
    for (const Row &row : rows) {
        for (bool answered : {true, false}) {
            hostsim::setExtensionAnswered(row.which, answered);
            // A non-null marker that is never dereferenced. A refused query must replace it with
            // null, not merely return the error.
            void *out = reinterpret_cast<void *>(1);
            const HRESULT hr = row.object->QueryInterface(*row.iid, &out);
            EXPECT_EQ(hr, answered ? S_OK : E_NOINTERFACE);
            // A successful query hands over a reference, which has to be given back or the object
            // count at teardown would not reach zero.
            if (out && hr == S_OK)
                static_cast<IUnknown *>(out)->Release();
            else
                EXPECT_EQ(out, nullptr);
        }
        // The loop ends with the switch off, so it is turned on again before the next row.
        hostsim::setExtensionAnswered(row.which, true);
    }
}

// Supplies the engine layouts as parameters; gtest runs none of the TEST_P bodies above without an
// instantiation.
VTEST_ENGINE_LAYOUTS(SimBrowserTest);

} // namespace
