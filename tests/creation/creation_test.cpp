// Browser creation: the host application object, the request carried to
// engine thread 0, the handler's request context and the host call, and the
// web view's creation request.

#include "browserhost/vxhostbrowserapp.h"
#include "handler/vxcefhandler.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"
#include "browserhost/vxbrowsercreateparameter.h"
#include "browserhost/vxqtcefproxy.h"
#include "hostapi/ilumjscore.h"
#include "hostapi/jsapiclient.h"

#include "hostapi/jsapicef_service.h"
#include "objectmodel/engine_call.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "tests/support/helpers.h"

#include <QSet>
#include "hostsim/testing_vld.h"
#include "hostsim/testing_win32.h"

#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaType>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using vtest::newHandler;

// Drives browser creation from both ends. The first tests call the host application object
// directly for its lifetime, window maps, cache folder rule and proxy entries. The layout tests
// send a request through create() or a web view, wait with waitEngineIdle until engine thread 0
// has dealt with it, and then read what the simulated host, trace and log recorded. The last tests
// look at the request a web view keeps for itself. The recorders and fault switches are shared by
// the tests, so counts start from a cleared or remembered value and faults are switched off again.
IClientHandler *asHandler(VxCefHandlerObject *h) { return static_cast<IClientHandler *>(h); }
// The handler object has both interfaces as bases, and a cast to either may change the address.
// Client pointers seen by the host are therefore compared through this cast, not with the plain
// handler pointer.
IJSApiCefClient *asClient(VxCefHandlerObject *h) { return static_cast<IJSApiCefClient *>(h); }

// Builds the window part of a request. The parent is just a number cast to a window handle, which
// lets a test recognise its own request when it reads the host's record.
JSApiWindowInfo windowedInfo(intptr_t parent)
{
    JSApiWindowInfo info;
    info.parentWindow = reinterpret_cast<HWND>(parent);
    info.x = JSApiWindowInfo::kUseDefault;
    info.y = JSApiWindowInfo::kUseDefault;
    info.width = 640;
    info.height = 480;
    // The same style that WindowedRequestIsKept expects a web view to put into its own request.
    info.style = 0x46000000u;
    info.exStyle = 0x80u;
    info.windowName = QStringLiteral("VxCefWebViewPrivateBrowser");
    return info;
}

// Sends one request straight to the application object, without a web view. The cookie path is
// empty and the cache folder fixed, and SharedBrowserContext relies on that folder to tell a new
// context from a shared one. The caller keeps its own reference to h and releases it once the
// engine is idle.
void create(VxHostBrowserApp *app, VxCefHandlerObject *h, const JSApiWindowInfo &info,
            const JSApiBrowserSettings &settings, const QString &url,
            const QNetworkProxy &proxy = QNetworkProxy(), const QString &traceId = QStringLiteral("trace-1"),
            int contextId = -1)
{
    app->CreateBrowser(asHandler(h), info, settings, url, proxy, QStringLiteral("/tmp/cache"), QString(), {}, false,
                       contextId, traceId);
}

// Puts a pointer into the integer form in which recorded arguments are compared.
QVariant ptrArg(const void *p) { return QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(p)); }

// Keeps order and repeats, so comparing the result with a list checks sequence and count at once.
QStringList opsOf(const QVector<hostsim::HostCall> &calls)
{
    QStringList ops;
    for (const hostsim::HostCall &c : calls)
        ops << c.op;
    return ops;
}

// The trace id is looked for in the event field. A record without a status also reads as false,
// since an invalid QVariant converts to false, so the error type has to match as well.
bool traceReportedError(const QString &traceId, int errorType)
{
    for (const hostsim::TraceCall &c : hostsim::webviewTraceCalls()) {
        if (c.event == traceId && c.data.value(QStringLiteral("status")).toBool() == false
            && c.data.value(QStringLiteral("errorType")).toInt() == errorType)
            return true;
    }
    return false;
}

} // namespace

// --- the application object ---------------------------------------------------------

TEST(HostBrowserApp, OneObjectAndTwentyFiveMetatypes)
{
    VxHostBrowserApp *first = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    VxHostBrowserApp *second = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(VxHostBrowserAppQtWrapper::hasInstance());
    EXPECT_EQ(first->metatypeIds().size(), 25u);
    // The wrapper is a child of the application object, so a second wrapper made by the second
    // call would be found here.
    EXPECT_EQ(qApp->findChildren<VxHostBrowserAppQtWrapper *>().size(), 1);
    for (const char *name : {"CefBrowserRefPtr", "CefFileDialogCallBackRefPtr", "CefClientPtr", "VxWebViewScheme"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    // Every type the object registered resolves by its name, and no name twice.
    QSet<QByteArray> names;
    // Goes from id to name and back to the id. An id listed twice would give the same name twice,
    // which the set catches.
    for (int id : first->metatypeIds()) {
        const QByteArray name = QMetaType::typeName(id);
        ASSERT_FALSE(name.isEmpty()) << id;
        EXPECT_EQ(QMetaType::type(name), id) << name.constData();
        EXPECT_FALSE(names.contains(name)) << name.constData();
        names.insert(name);
    }
}

TEST(HostBrowserApp, GoneWithItsWrapper)
{
    ASSERT_NE(VxHostBrowserAppQtWrapper::getHostBrowserApp(), nullptr);
    // The counter runs on across tests, so only the difference counts.
    const int destroyedBefore = hostsim::destroyLumJsCoreCount();
    delete qApp->findChild<VxHostBrowserAppQtWrapper *>();

    // Once its wrapper is deleted, the getter returns null and does not make a new object.
    // hasInstance() stays true all the same, so it must not be read as "an object is alive".
    EXPECT_EQ(VxHostBrowserAppQtWrapper::getHostBrowserApp(), nullptr);
    EXPECT_TRUE(VxHostBrowserAppQtWrapper::hasInstance());
    EXPECT_TRUE(qApp->findChildren<VxHostBrowserAppQtWrapper *>().isEmpty());
    EXPECT_EQ(hostsim::destroyLumJsCoreCount(), destroyedBefore + 1);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("CleanupBrowser")));
    // Registered by name only, so they go with the object; declared ones stay.
    EXPECT_EQ(QMetaType::type("CefDownloadItemRefPtr"), int(QMetaType::UnknownType));
    EXPECT_EQ(QMetaType::type("CefCompletionCallbackPtr"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("VxWebViewScheme"), int(QMetaType::UnknownType));
}

TEST(HostBrowserApp, QuitCleansUpAndKeepsTheObject)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    const int destroyedBefore = hostsim::destroyLumJsCoreCount();
    // The slot is called by name through the meta-object. Sender and receiver share the Qt thread,
    // so it runs directly and its effect can be read on the next line.
    QMetaObject::invokeMethod(qApp->findChild<VxHostBrowserAppQtWrapper *>(), "onAppAboutToQuit");
    EXPECT_EQ(hostsim::destroyLumJsCoreCount(), destroyedBefore + 1);
    // Quitting destroys the script core, as deletion does, but the object itself has to stay
    // reachable until its wrapper goes.
    EXPECT_EQ(VxHostBrowserAppQtWrapper::getHostBrowserApp(), app);
}

TEST(HostBrowserApp, ChromeWidgetAndFocusMaps)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    VxCefHandlerObject *a = newHandler();
    VxCefHandlerObject *b = newHandler();
    const HWND window = reinterpret_cast<HWND>(intptr_t(0x5150));

    // A marker address that is never dereferenced. If it is unchanged after the failed lookup, a
    // result of 1 means the out parameter was not written.
    IClientHandler *out = reinterpret_cast<IClientHandler *>(intptr_t(0x1));
    EXPECT_EQ(app->FindChromeWidget(window, &out), 1);
    EXPECT_EQ(out, reinterpret_cast<IClientHandler *>(intptr_t(0x1)));

    // AddRef returns the new count, so subtracting one gives the count before the call, and the
    // Release undoes the probe.
    const uint32_t aBase = a->AddRef() - 1;
    a->Release();
    app->AddChromeWidget(window, asHandler(a));
    // The second entry for the same window replaces the first. The map holds a reference to its
    // handler, so replacing has to release a, or a would never be destroyed.
    app->AddChromeWidget(window, asHandler(b));
    EXPECT_EQ(a->AddRef() - 1, aBase);  // the first handler got its reference back
    a->Release();
    ASSERT_EQ(app->FindChromeWidget(window, &out), 0);
    EXPECT_EQ(out, asHandler(b));
    // A successful lookup hands out a reference of its own, which the caller must release.
    out->Release();
    app->RemoveChromeWidget(window);
    EXPECT_EQ(app->FindChromeWidget(window, &out), 1);

    const HWND top = reinterpret_cast<HWND>(intptr_t(0x77));
    // An unknown top window gives null. The focus map is keyed by the top window and is
    // independent of the widget map above.
    EXPECT_EQ(app->GetFocusWnd(top), nullptr);
    app->SetFocusWnd(top, window);
    EXPECT_EQ(app->GetFocusWnd(top), window);
    a->Release();
    b->Release();
}

// --- cache folder ---------------------------------------------------------------------

struct CachePathCase {
    const char *name;
    QString cachePath;
    QString cookiePath;
    // Null and empty are different results here: an empty folder must stay empty and a null one
    // must stay null.
    QString expected;
};

TEST(CreationCachePath, CookiePathAndNullRules)
{
    // The folder the handler receives once the cookie path rule has run.
    const CachePathCase cases[] = {
        {"no cookie path", QStringLiteral("/data/a"), QString(), QStringLiteral("/data/a")},
        {"same cookie path", QStringLiteral("/data/a"), QStringLiteral("/data/a"), QStringLiteral("/data/a")},
        {"other cookie path", QStringLiteral("/data/a"), QStringLiteral("/data/b"), QStringLiteral("/data/b")},
        {"empty not null", QStringLiteral(""), QString(), QStringLiteral("")},
        {"null", QString(), QString(), QString()},
    };
    for (const CachePathCase &c : cases) {
        // Works out the rule before the call: a cookie path wins only if it is not empty and
        // differs from the cache path. With "/data/a" and "/data/b" the result is "/data/b"; with
        // no cookie path it stays "/data/a".
        const QString effective =
            (!c.cookiePath.isEmpty() && c.cookiePath != c.cachePath) ? c.cookiePath : c.cachePath;
        const QString got = VxHostBrowserApp::contextCachePath(effective);
        EXPECT_EQ(got, c.expected) << c.name;
        // QString compares a null and an empty string as equal, so the line above cannot tell the
        // last two rows apart and nullness is checked separately.
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.name;
    }
}

TEST(CreationCachePath, GlobalCacheWithApplicationName)
{
    QCoreApplication::setApplicationName(QStringLiteral("writer"));
    hostsim::setGlobalCacheEnabled(true);
    // With the global cache on, the folder passed in is not used; the path ends in the application
    // name instead.
    const QString first = VxHostBrowserApp::contextCachePath(QStringLiteral("/data/a"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/cef/globalcache/writer"))) << first.toStdString();
    QCoreApplication::setApplicationName(QStringLiteral("other"));
    // Both the application name and the folder differ from the first call, yet the path is the
    // same. It is settled by the first use, so a name set later has no effect.
    EXPECT_EQ(VxHostBrowserApp::contextCachePath(QStringLiteral("/data/b")), first);
    // The switch outlives the test, and left on it would override the folders that other tests
    // pass in.
    hostsim::setGlobalCacheEnabled(false);
}

// --- proxy preference -----------------------------------------------------------------

TEST(CreationProxy, PreferenceEntries)
{
    struct Case {
        const char *name;
        QNetworkProxy proxy;
        QString server;  // empty: no preference
    };
    // Port 0 is passed on as it is. SOCKS5 gets its scheme in front, while the HTTP and default
    // types go without one. An IPv6 host is put in brackets so its colons cannot be taken for the
    // port separator: "::1" with 8080 becomes "[::1]:8080".
    const Case cases[] = {
        {"http", QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.local"), 8080), QStringLiteral("proxy.local:8080")},
        {"port 0", QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.local"), 0), QStringLiteral("proxy.local:0")},
        {"default type", QNetworkProxy(QNetworkProxy::DefaultProxy, QStringLiteral("p"), 3128), QStringLiteral("p:3128")},
        {"socks5", QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("s.local"), 1080), QStringLiteral("socks5://s.local:1080")},
        {"ipv6", QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("::1"), 8080), QStringLiteral("[::1]:8080")},
        {"no host", QNetworkProxy(QNetworkProxy::HttpProxy, QString(), 8080), QString()},
        {"no proxy", QNetworkProxy(QNetworkProxy::NoProxy), QString()},
    };
    for (const Case &c : cases) {
        const auto entries = VxCefHandler::proxyPreferenceEntries(c.proxy);
        // Rows without a server must give no entries at all, and the loop moves on because there
        // is nothing to index.
        if (c.server.isEmpty()) {
            EXPECT_TRUE(entries.empty()) << c.name;
            continue;
        }
        // This has to stop the test on a mismatch, since the next lines index three entries. Their
        // order is checked too.
        ASSERT_EQ(entries.size(), 3u) << c.name;
        EXPECT_EQ(entries[0], std::make_pair(QStringLiteral("mode"), QStringLiteral("fixed_servers"))) << c.name;
        EXPECT_EQ(entries[1], std::make_pair(QStringLiteral("server"), c.server)) << c.name;
        EXPECT_EQ(entries[2], std::make_pair(QStringLiteral("bypass_list"), QString())) << c.name;
    }
    // User name and password travel in fields beside the settings. The server entry stays "p:1"
    // and carries neither of them.
    QNetworkProxy withUser(QNetworkProxy::HttpProxy, QStringLiteral("p"), 1, QStringLiteral("u"), QStringLiteral("pw"));
    const VxCefHandler::ProxyConfig config = VxCefHandler::toProxyConfig(withUser);
    EXPECT_EQ(config.user, QStringLiteral("u"));
    EXPECT_EQ(config.password, QStringLiteral("pw"));
    EXPECT_EQ(config.settings.at(QStringLiteral("server")), QStringLiteral("p:1"));
}

// --- creation across threads ----------------------------------------------------------

class CreationLayoutTest : public vtest::EngineLayoutTest {
protected:
    // The base fixture runs first, then the recorders are emptied so that each test counts from
    // zero. A failed assertion here keeps the test body from running with a null app.
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::clearCreateBrowserCalls();
        hostsim::clearWebviewTraceCalls();
        hostsim::resetWrongThreadCalls();
        app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
        ASSERT_NE(app, nullptr);
    }

    // Not owned by the fixture. The object goes with its wrapper, so the pointer must not be used
    // after a test deletes that wrapper.
    VxHostBrowserApp *app = nullptr;
};

TEST_P(CreationLayoutTest, ReachesTheHostOnceOnThreadZero)
{
    VxCefHandlerObject *h = newHandler();
    // Two settings are moved off their defaults to show that the caller's values arrive at the
    // host, not a fresh settings object.
    JSApiBrowserSettings settings;
    settings.browserSwitch1 = true;
    settings.minimumFontSize = 9;
    create(app, h, windowedInfo(0x4242), settings, QStringLiteral("https://example.test/page?token=secret"));
    // In this layout engine thread 0 is the calling thread, so the request is carried out inside
    // the call. In the separate layout it is only queued, and nothing may be checked before the
    // wait below.
    if (qtLayout()) {
        EXPECT_EQ(hostsim::createBrowserCalls().size(), 1);  // ran before CreateBrowser returned
    }
    ASSERT_TRUE(hostsim::waitEngineIdle());

    const auto calls = hostsim::createBrowserCalls();
    ASSERT_EQ(calls.size(), 1);
    const hostsim::CreateBrowserCall &c = calls[0];
    EXPECT_EQ(c.windowInfo.parentWindow, reinterpret_cast<HWND>(intptr_t(0x4242)));
    EXPECT_EQ(c.windowInfo.x, JSApiWindowInfo::kUseDefault);
    EXPECT_EQ(c.windowInfo.width, 640);
    EXPECT_EQ(c.windowInfo.style, 0x46000000u);
    EXPECT_EQ(c.windowInfo.exStyle, 0x80u);
    EXPECT_EQ(c.windowInfo.windowless, 0);
    EXPECT_EQ(c.windowInfo.windowName, QStringLiteral("VxCefWebViewPrivateBrowser"));
    EXPECT_TRUE(c.settings.browserSwitch1);
    EXPECT_EQ(c.settings.minimumFontSize, 9);
    EXPECT_EQ(c.settings.windowlessFrameRate, 0);  // windowed keeps 0
    EXPECT_FALSE(c.settings.osrMark);
    EXPECT_EQ(c.client, asClient(h));
    EXPECT_EQ(c.url, QStringLiteral("https://example.test/page?token=secret"));
    EXPECT_NE(c.requestContext, nullptr);
    EXPECT_FALSE(c.jsApiClientMode);
    // The value for a handler that has no browsers group attached.
    EXPECT_EQ(c.clientMode, -1);
    // Counts calls meant for thread 0 that came on another thread; SetUp set it to zero.
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    // The host received the full address above, but the query part must not be written to the log.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("token=secret")));
    h->Release();
}

TEST_P(CreationLayoutTest, SeveralWebViewsEachGetTheirOwnCall)
{
    // Three requests are issued before any wait, so in the separate layout they can be queued
    // together. Different parents, 0x100 to 0x102, and different addresses would show one
    // request's data slipping into another.
    VxCefHandlerObject *handlers[3] = {newHandler(), newHandler(), newHandler()};
    for (int i = 0; i < 3; ++i)
        create(app, handlers[i], windowedInfo(0x100 + i), JSApiBrowserSettings(),
               QStringLiteral("https://example.test/%1").arg(i), QNetworkProxy(), QStringLiteral("t%1").arg(i));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const auto calls = hostsim::createBrowserCalls();
    ASSERT_EQ(calls.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Indexing by i also requires the host to be called in the order in which the requests
        // were made.
        EXPECT_EQ(calls[i].client, asClient(handlers[i]));
        EXPECT_EQ(calls[i].windowInfo.parentWindow, reinterpret_cast<HWND>(intptr_t(0x100 + i)));
        EXPECT_EQ(calls[i].url, QStringLiteral("https://example.test/%1").arg(i));
    }
    for (VxCefHandlerObject *h : handlers)
        h->Release();
}

TEST_P(CreationLayoutTest, ProxyWithHostIsStoredWithoutCredentialsInTheLog)
{
    VxCefHandlerObject *h = newHandler();
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.local"), 8080, QStringLiteral("alice"),
                              QStringLiteral("hunter2"));
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"), proxy);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(hostsim::createBrowserCalls().size(), 1);
    // The 3 is the numeric value of QNetworkProxy::HttpProxy. Type and host may be logged, the
    // password may not.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("SetNetworkProxy, type=3, hostName=proxy.local")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("hunter2")));
    h->Release();
}

TEST_P(CreationLayoutTest, ProxyWithoutHostSetsNothing)
{
    VxCefHandlerObject *h = newHandler();
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"),
           QNetworkProxy(QNetworkProxy::NoProxy));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_EQ(hostsim::createBrowserCalls().size(), 1);
    // The log line stands for the step itself: without a host no proxy preference is set, and the
    // browser is created all the same.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("SetNetworkProxy")));
    h->Release();
}

// Each failed creation step: the trace scope reports its error type and
// message, the step logs its error once, the browser host logs the failure,
// the host's creation function is called only when it is the step that
// failed, and a shared context gets back the reference taken for the creation.
struct CreationFailureCase {
    const char *name;
    std::function<void(bool)> fault;  // true sets it, false clears it
    // Passed to newHandler. Modes 2 and 3 need the script-API component, mode 1 does not.
    int mode;
    bool windowless;
    // 4 selects the shared context added below, and -1 makes the creation use a context of its
    // own.
    int contextId;
    int errorType;
    const char *traceMessage;
    // Searched for as a part of the log text and must be found exactly once, so a step that logs
    // its error twice fails the row.
    const char *errorLog;
    bool hostCalled;
};

TEST_P(CreationLayoutTest, AFailedStepIsReportedAndMakesNoBrowser)
{
    const char *noComponent = "vcoreApp->GetComponentJsApiClient() return nullptr";
    const auto noFault = [](bool) {};
    // The argument is turned round, because switching the fault on means taking the component
    // away.
    const auto noJsApiClient = [](bool on) { hostsim::setJsApiClientComponentPresent(!on); };
    // The off-screen row needs no fault, as asking for a windowless browser from a handler without
    // off-screen support is the failure. The two script-API rows use context 4, so they are the
    // ones that put the reference check to work.
    const CreationFailureCase cases[] = {
        {"no request context", [](bool on) { hostsim::setCreateRequestContextFails(on); }, 1, false, -1,
         VxCefHandler::CreateErrorNoRequestContext, "no request context", "CreateBrowser: no request context", false},
        {"host refused", [](bool on) { hostsim::setCreateBrowserResult(on ? int32_t(0x80004005u) : 0); }, 1, false,
         -1, VxCefHandler::CreateErrorHostRefused, "CreateWebBrowserWithJSApi failed: 0x80004005",
         "CreateWebBrowserWithJSApi failed: 0x80004005", true},
        {"off-screen without its handler", noFault, 1, true, -1, VxCefHandler::CreateErrorNoOsrHandler,
         "no off-screen handler", "off-screen browser without an off-screen handler", false},
        {"script-API mode 2 without its component", noJsApiClient, 2, false, 4,
         VxCefHandler::CreateErrorNoJsApiClient, noComponent, noComponent, false},
        {"script-API mode 3 without its component", noJsApiClient, 3, false, 4,
         VxCefHandler::CreateErrorNoJsApiClient, noComponent, noComponent, false},
    };
    const hostsim::SimBrowserContext shared = hostsim::addBrowserContext(4, true);
    ASSERT_NE(shared.requestContext, nullptr);
    // Taken once before the loop, so a reference lost or leaked in one row also shows in the rows
    // after it.
    const int32_t refsBefore = hostsim::fakeRefCountOf(shared.requestContext);
    for (const CreationFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        hostsim::clearLog();
        hostsim::clearCreateBrowserCalls();
        hostsim::clearWebviewTraceCalls();
        hostsim::clearAuthorizerCalls();
        hostsim::clearPluginContextRegistrations();
        // Set before the request and cleared only after the engine is idle. In the separate layout
        // the faulty step runs later on thread 0, and clearing the fault earlier could let the
        // creation succeed.
        c.fault(true);
        VxCefHandlerObject *h = newHandler(c.mode);
        JSApiWindowInfo info = windowedInfo(1);
        info.windowless = c.windowless ? 1 : 0;
        // Each row has its own trace id, so a report can be tied to its row.
        const QString traceId = QStringLiteral("trace-%1").arg(QLatin1String(c.name));
        create(app, h, info, JSApiBrowserSettings(), QStringLiteral("https://example.test/"), QNetworkProxy(), traceId,
               c.contextId);
        ASSERT_TRUE(hostsim::waitEngineIdle());
        c.fault(false);

        EXPECT_EQ(hostsim::createBrowserCalls().size(), c.hostCalled ? 1 : 0);
        EXPECT_TRUE(traceReportedError(traceId, c.errorType));
        bool messageInTrace = false;
        // Looks for one record that has both this row's trace id and the message; the two found in
        // different records would not do.
        for (const hostsim::TraceCall &t : hostsim::webviewTraceCalls())
            messageInTrace |= t.event == traceId
                              && t.data.value(QStringLiteral("errorMsg")).toString() == QLatin1String(c.traceMessage);
        EXPECT_TRUE(messageInTrace);
        const auto logged = hostsim::findLog(QLatin1String(c.errorLog));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged[0].level, hostsim::LogLevel::Error);
        // The browser host logs this same code in each row, whichever step failed. The step's own
        // error is in the entry checked above.
        EXPECT_TRUE(hostsim::logContains(QStringLiteral("creation failed, 0x80004005")));
        // A creation that took the shared context must have given its reference back by now,
        // whether or not the host was reached.
        EXPECT_EQ(hostsim::fakeRefCountOf(shared.requestContext), refsBefore);
        // Neither the authorizer nor the plug-in registration may be left behind by a creation
        // that made no browser.
        EXPECT_TRUE(hostsim::authorizerCalls().isEmpty());
        EXPECT_TRUE(hostsim::pluginContextRegistrations().isEmpty());
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        h->Release();
    }
    // Removes the context so that later tests do not find one under id 4.
    hostsim::setBrowserContext(4, nullptr);
}

// The failed page's retry: nothing before a request was made; after a
// browser failure it sends the kept request again with an empty cookie path,
// so the context gets the cache path itself, and reports "InitBrowser".
TEST_P(CreationLayoutTest, RetrySendsTheKeptRequestWithAnEmptyCookiePath)
{
    auto view = vtest::makeWebView();
    view->resize(320, 200);
    IVxWebView *web = view.get();
    // Adds one for each matching record. The trace is not cleared during this test, so the count
    // covers everything since SetUp.
    const auto initBrowserReports = [] {
        int n = 0;
        for (const hostsim::TraceCall &c : hostsim::webviewTraceCalls())
            n += c.op == QLatin1String("QueryEvent") && c.event == QLatin1String("InitBrowser");
        return n;
    };
    // No request has been kept yet, so the signal must not reach the host or report anything.
    emit view->retryRestorePage();
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(hostsim::createBrowserCalls().isEmpty());
    EXPECT_EQ(initBrowserReports(), 0);

    QList<int> exceptions;
    QObject::connect(view.get(), &VxCefWebView::browserException, [&](int code) { exceptions << code; });
    // The host accepts the call and the browser fails afterwards, which is why the test waits for
    // the exception signal and not just for the engine.
    hostsim::setCreateBrowserFailsLater(true, 3);
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.local"), 8080);
    web->createBrowser(QStringLiteral("https://example.test/start"), proxy, QStringLiteral("/data/cache"),
                       QStringLiteral("/data/cookies"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !exceptions.isEmpty(); }));
    // Has to be off before the retry, or the second browser would fail in the same way.
    hostsim::setCreateBrowserFailsLater(false);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("CreateBrowser cachePath: /data/cache, cookiepath: /data/cookies")));

    hostsim::clearLog();
    // The log was cleared just before, so what is found from here on comes from the retry alone.
    emit view->retryRestorePage();
    ASSERT_TRUE(vtest::waitUntil([web] { return web->isBrowserCreated(); }));
    const auto calls = hostsim::createBrowserCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("CreateBrowser cachePath: /data/cache, cookiepath: ")));
    // The text searched for above is also the start of a line with a cookie path after it, so this
    // check is what proves the path was left out.
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("/data/cookies")));
    ASSERT_NE(calls[1].requestContext, nullptr);
    // With both paths the cookie path would win and the context would get "/data/cookies". With
    // the cookie path empty, the cache folder itself is used.
    EXPECT_EQ(calls[1].requestContext->GetCachePath(), QDir::toNativeSeparators(QStringLiteral("/data/cache")));
    // Address, parent and style equal those of the first call, because the kept request is sent
    // again and not built anew.
    EXPECT_EQ(calls[1].url, calls[0].url);
    EXPECT_EQ(calls[1].windowInfo.parentWindow, calls[0].windowInfo.parentWindow);
    EXPECT_EQ(calls[1].windowInfo.style, calls[0].windowInfo.style);
    EXPECT_EQ(calls[1].windowInfo.width, 320);
    // The proxy is part of the kept request, so the retry sets it again.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("SetNetworkProxy, type=3, hostName=proxy.local")));
    // One in total: the first creation does not report this event, only the retry does.
    EXPECT_EQ(initBrowserReports(), 1);

    view.reset();
    // The browser closes after the view has gone, so the test waits for it and leaves no live
    // browser to the next one.
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

// Script-API client mode through a web view: the host's component, the
// script core's root information, the view's browsers group and mode, the
// authorizer and the plug-in request-context manager all reach the creation.
TEST_P(CreationLayoutTest, ScriptApiModeReachesTheHostWithHandlerGroupAndMode)
{
    // The marker text is put in by the script core and read back from the host call, which shows
    // that the filled structure was passed along and not an empty one.
    hostsim::setApiRootInfoFiller([](ApiRootInfo &info) { info.hostString0 = QStringLiteral("root"); });
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        hostsim::clearCreateBrowserCalls();
        hostsim::clearJsApiClientCalls();
        hostsim::clearAuthorizerCalls();
        hostsim::clearPluginContextRegistrations();
        hostsim::clearLumJsCoreCalls();
        IJSApiBrowsersGroup *group = hostsim::newBrowsersGroup(QStringLiteral("group-%1").arg(mode));
        auto view = vtest::makeWebView(nullptr, nullptr, mode);
        IVxWebView *web = view.get();
        // Client modes 12 and 13 differ from handler modes 2 and 3, so a mix-up of the two numbers
        // would be noticed. The group is attached before createBrowser because the creation reads
        // it.
        web->setJsApiClient(group, 10 + mode);
        web->createBrowser(QStringLiteral("https://example.test/api"), QNetworkProxy(), QString(), QString());
        ASSERT_TRUE(hostsim::waitEngineIdle());

        const auto calls = hostsim::createBrowserCalls();
        ASSERT_EQ(calls.size(), 1);
        const hostsim::CreateBrowserCall &c = calls[0];
        EXPECT_TRUE(c.jsApiClientMode);
        EXPECT_EQ(c.localHandler, hostsim::simLocalHandler());
        EXPECT_EQ(c.browsersGroup, group);
        EXPECT_EQ(c.clientMode, 10 + mode);
        EXPECT_EQ(c.rootInfoFirstString, QStringLiteral("root"));

        const auto client = hostsim::jsApiClientCalls();
        // The component is asked for once, and only then its local handler. An additional lookup
        // would fail the comparison.
        ASSERT_EQ(opsOf(client), (QStringList{QStringLiteral("GetComponentJsApiClient"), QStringLiteral("localHandler")}));
        EXPECT_EQ(client[0].args, QVariantList{QString()});
        bool rootAsked = false;
        // The core may receive other calls as well, so the one of interest is searched for and the
        // list is not compared as a whole.
        for (const hostsim::HostCall &core : hostsim::lumJsCoreCalls()) {
            if (core.op == QLatin1String("GetApiRootInfo")) {
                rootAsked = true;
                EXPECT_EQ(core.args, QVariantList{0});
                EXPECT_EQ(core.thread, 0);
            }
        }
        EXPECT_TRUE(rootAsked);
        // The previous round's handler may still be going.
        QVector<hostsim::HostCall> auth;
        for (const hostsim::HostCall &a : hostsim::authorizerCalls())
            if (a.op != QLatin1String("destroy"))
                auth.push_back(a);
        ASSERT_EQ(opsOf(auth), (QStringList{QStringLiteral("construct"), QStringLiteral("registerPluginAuthorizer")}));
        EXPECT_EQ(auth[1].args.value(1).toString(), QStringLiteral("group-%1").arg(mode));
        const auto registrations = hostsim::pluginContextRegistrations();
        ASSERT_EQ(registrations.size(), 1);
        // The plug-in manager must be given the same context as the host, not a second one.
        EXPECT_EQ(registrations[0].args, QVariantList{ptrArg(c.requestContext)});
        // The component, the authorizer and the plug-in manager all have to be used on engine
        // thread 0, whichever thread asked for the browser.
        for (const auto &calls : {client, auth, registrations})
            for (const hostsim::HostCall &call : calls)
                EXPECT_EQ(call.thread, 0) << call.op.toStdString();
        const auto groupCalls = hostsim::fakeCallsOf(group);
        // The name is the only thing the creation asks of the group, and it is what the authorizer
        // was registered under above.
        ASSERT_EQ(groupCalls.size(), 1);
        EXPECT_EQ(groupCalls[0].op, QStringLiteral("GetName"));
        EXPECT_EQ(groupCalls[0].thread, 0);

        view.reset();
        ASSERT_TRUE(hostsim::waitEngineIdle());
        // The test's own reference is given up last, after the view is gone and the engine idle,
        // so the group stays alive while the creation side may still use it.
        group->Release();
    }
    hostsim::setApiRootInfoFiller(nullptr);
}

// Detached: the group stays null, the mode -1 and the authorizer's name
// empty; each creation replaces the authorizer; a missing local handler or
// script core is handed on as nothing.
TEST_P(CreationLayoutTest, ScriptApiModeDetachedAndRepeated)
{
    hostsim::clearAuthorizerCalls();
    // Both are taken away before the requests and put back only after the engine is idle, since
    // the creation looks for them on thread 0.
    hostsim::setLocalHandlerPresent(false);
    hostsim::setLumJsCorePresent(false);
    // Handlers from earlier tests may still hold an authorizer, so the later check compares with
    // this number and not with zero.
    const int liveBefore = hostsim::liveAuthorizers();
    VxCefHandlerObject *h = newHandler(3);
    // The same handler is used twice on purpose, because replacing the authorizer only happens on
    // its second creation.
    for (int i = 0; i < 2; ++i)
        create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    hostsim::setLumJsCorePresent(true);
    hostsim::setLocalHandlerPresent(true);

    const auto calls = hostsim::createBrowserCalls();
    ASSERT_EQ(calls.size(), 2);
    for (const hostsim::CreateBrowserCall &c : calls) {
        EXPECT_TRUE(c.jsApiClientMode);
        EXPECT_EQ(c.localHandler, nullptr);
        EXPECT_EQ(c.browsersGroup, nullptr);
        EXPECT_EQ(c.clientMode, -1);
        EXPECT_TRUE(c.rootInfoFirstString.isEmpty());
    }
    const auto auth = hostsim::authorizerCalls();
    // The second authorizer is constructed before the first is destroyed, and registered after
    // that. The first argument of each record identifies the object, which the checks below use to
    // tell the two apart.
    ASSERT_EQ(opsOf(auth), (QStringList{QStringLiteral("construct"), QStringLiteral("registerPluginAuthorizer"),
                                        QStringLiteral("construct"), QStringLiteral("destroy"),
                                        QStringLiteral("registerPluginAuthorizer")}));
    EXPECT_EQ(auth[1].args.value(1).toString(), QString());
    EXPECT_EQ(auth[3].args.value(0), auth[0].args.value(0));  // the first one went
    EXPECT_EQ(auth[4].args.value(0), auth[2].args.value(0));
    // Two were made and one was destroyed, so exactly one is left while the handler is alive.
    EXPECT_EQ(hostsim::liveAuthorizers(), liveBefore + 1);
    h->Release();
}

TEST_P(CreationLayoutTest, ModeOneAsksNoScriptApiHost)
{
    hostsim::clearJsApiClientCalls();
    hostsim::clearAuthorizerCalls();
    hostsim::clearPluginContextRegistrations();
    VxCefHandlerObject *h = newHandler(1);
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    ASSERT_EQ(hostsim::createBrowserCalls().size(), 1);
    // Mode 1 makes an ordinary browser: the host gets no local handler, and the component,
    // authorizer and plug-in manager are not touched.
    EXPECT_EQ(hostsim::createBrowserCalls()[0].localHandler, nullptr);
    EXPECT_TRUE(hostsim::jsApiClientCalls().isEmpty());
    EXPECT_TRUE(hostsim::authorizerCalls().isEmpty());
    EXPECT_TRUE(hostsim::pluginContextRegistrations().isEmpty());
    h->Release();
}

TEST_P(CreationLayoutTest, NoPluginContextManagerStillCreates)
{
    hostsim::clearPluginContextRegistrations();
    // The manager is optional. Mode 2 would register the context with it, but its absence must not
    // stop the creation, unlike a missing script-API component.
    hostsim::setPluginReqContextMgrPresent(false);
    VxCefHandlerObject *h = newHandler(2);
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    hostsim::setPluginReqContextMgrPresent(true);
    EXPECT_EQ(hostsim::createBrowserCalls().size(), 1);
    EXPECT_TRUE(hostsim::pluginContextRegistrations().isEmpty());
    h->Release();
}

// The request context of a known browser context is shared as it is;
// otherwise a new one is made from the settings.
TEST_P(CreationLayoutTest, SharedBrowserContext)
{
    struct Case {
        const char *name;
        int contextId;
        bool coreKnowsIt;
        bool withRequestContext;
        bool corePresent;
        // The expected outcome: true if the host must receive the kept context, false if it must
        // receive a new one.
        bool shared;
    };
    const Case cases[] = {
        {"known with context", 7, true, true, true, true},
        {"known without context", 7, true, false, true, false},
        {"unknown id", 8, true, true, true, false},
        {"no script core", 7, true, true, false, false},
        {"no id", -1, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hostsim::clearCreateBrowserCalls();
        // Kept under id 7; case "no id" shows that -1 never asks the core.
        const hostsim::SimBrowserContext kept =
            hostsim::addBrowserContext(7, c.withRequestContext, QStringLiteral("/shared"));
        hostsim::setBrowserContext(-1, kept.context);
        hostsim::setLumJsCorePresent(c.corePresent);
        VxCefHandlerObject *h = newHandler();
        // Set on the handler before the request, because the creation copies it to the request
        // context, where it is looked for below.
        asHandler(h)->SetCefPerfBaseTime(1234);
        create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"),
               QNetworkProxy(), QStringLiteral("trace-shared"), c.contextId);
        ASSERT_TRUE(hostsim::waitEngineIdle());
        // Put back only when the engine is idle, since thread 0 looks for the core while it
        // handles the request.
        hostsim::setLumJsCorePresent(true);

        const auto calls = hostsim::createBrowserCalls();
        ASSERT_EQ(calls.size(), 1);
        IJSApiCefRequestContext *used = calls[0].requestContext;
        ASSERT_NE(used, nullptr);
        // Shared or new, the context takes the handler's options.
        bool perfBaseTime = false;
        for (const hostsim::FakeCall &call : hostsim::fakeCallsOf(used))
            perfBaseTime |= call.op == QLatin1String("SetCefPerfBaseTime") && call.detail == QLatin1String("1234");
        EXPECT_TRUE(perfBaseTime);
        if (c.shared) {
            EXPECT_EQ(used, kept.requestContext);
            EXPECT_EQ(used->GetCachePath(), QStringLiteral("/shared"));  // the settings were not used
        } else {
            EXPECT_NE(used, kept.requestContext);
            // The folder that create() passes in, so the context was made from this request's
            // settings.
            EXPECT_EQ(used->GetCachePath(), QStringLiteral("/tmp/cache"));
        }
        const auto asked = hostsim::fakeCallsOf(kept.context);
        // The kept context is asked once if the id is 7 and the core is there, even when it has no
        // request context to give. In that case the answer is empty and a new context is made.
        const bool askedKept = c.contextId == 7 && c.corePresent;
        ASSERT_EQ(asked.size(), askedKept ? 1 : 0);
        if (askedKept) {
            EXPECT_EQ(asked[0].op, QStringLiteral("GetRequestContext"));
            EXPECT_EQ(asked[0].thread, 0);
        }
        h->Release();
        // The same context was entered under two ids, so both entries are removed before the next
        // row.
        hostsim::setBrowserContext(-1, nullptr);
        hostsim::setBrowserContext(7, nullptr);
    }
}

// Pop-up policy bytes 0 and 1 come from the attached proxy; without one the
// caller's bytes stay.
TEST_P(CreationLayoutTest, PopupPolicyBytesFromTheProxy)
{
    struct Case {
        const char *name;
        bool withProxy;
        bool allowPopups;
        bool openAsClone;
        uint8_t byte0;
        uint8_t byte1;
    };
    // Byte 0 follows allowPopups and byte 1 follows openAsClonedWebView. The default policy, no
    // pop-ups but clone, therefore gives 0 and 1.
    const Case cases[] = {
        {"default policy", true, false, true, 0, 1},
        {"allow, no clone", true, true, false, 1, 0},
        {"allow and clone", true, true, true, 1, 1},
        {"neither", true, false, false, 0, 0},
        {"no proxy keeps the caller's", false, false, false, 7, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hostsim::clearCreateBrowserCalls();
        VxCefHandlerObject *h = newHandler();
        QSharedPointer<VxQtCefProxy> proxy;
        if (c.withProxy) {
            proxy = VxQtCefProxy::create();
            VxWebViewPopupPolicy policy;
            policy.allowPopups = c.allowPopups;
            policy.openAsClonedWebView = c.openAsClone;
            proxy->setPopupPolicy(policy);
            asHandler(h)->SetQtCefProxy(proxy);
        }
        JSApiBrowserSettings settings;
        // A flag only gives 0 or 1, so 7 and 9 show whether the caller's bytes were overwritten or
        // left alone.
        settings.popupPolicyByte0 = 7;
        settings.popupPolicyByte1 = 9;
        create(app, h, windowedInfo(1), settings, QStringLiteral("https://example.test/"));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        const auto calls = hostsim::createBrowserCalls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].settings.popupPolicyByte0, c.byte0);
        EXPECT_EQ(calls[0].settings.popupPolicyByte1, c.byte1);
        asHandler(h)->SetQtCefProxy(QSharedPointer<VxQtCefProxy>());
        h->Release();
    }
}

TEST_P(CreationLayoutTest, TaskQueuedWhenTheApplicationGoesCreatesNothing)
{
    // Thread 0 is the calling thread in this layout, so the request would be finished before the
    // application object could be deleted.
    if (qtLayout())
        GTEST_SKIP() << "creation runs at once on thread 0";
    VxCefHandlerObject *h = newHandler();
    // Keep thread 0 busy so the creation task is still queued when the
    // application object goes.
    std::atomic<bool> release{false};
    // Keeps its thread spinning until the flag is set. Both objects live on this stack frame, so
    // the engine has to be idle before the test returns.
    struct Blocker {
        std::atomic<bool> *flag;
        void wait() { while (!flag->load()) std::this_thread::yield(); }
    } blocker{&release};
    // Must be posted before the creation, which then waits in the queue behind it.
    ASSERT_TRUE(JSApiCef::postToThread(JSApiCef::TID_UI, 0, &Blocker::wait, &blocker));
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"));
    // Deleted while the task is still queued. Setting the flag first would let the creation run
    // and the test would prove nothing.
    delete qApp->findChild<VxHostBrowserAppQtWrapper *>();
    release.store(true);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(hostsim::createBrowserCalls().isEmpty());
    // The queued task still runs, notices that the application has been cleaned up and logs that
    // it does nothing.
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("after clean-up, dropped")));
    h->Release();
}

VTEST_ENGINE_LAYOUTS(CreationLayoutTest);

// --- the web view's request -------------------------------------------------------------

TEST(WebViewCreation, WindowedRequestIsKept)
{
    // Without a running engine the web view keeps no request at all, as
    // NoEngineServiceMakesNoRequest shows.
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 1);
    view->resize(320, 200);
    IVxWebView *web = view.get();
    // The settings go in before createBrowser, which copies them into the request.
    web->setBrowserSwitch3(true);
    web->setMinimumFontSize(0);
    web->setDefaultBackgroundColor(QStringLiteral("#80336699"));
    web->createBrowser(QStringLiteral("qrc:/pages/index.html"), QNetworkProxy(), QStringLiteral("/cache"),
                       QStringLiteral("/cookies"));

    // Read without any wait: the request is kept on the calling thread before createBrowser
    // returns.
    VxCefWebViewPrivate *d = view->webViewPrivate();
    ASSERT_NE(d->createCache(), nullptr);
    const auto *cache = d->createCache();
    EXPECT_EQ(cache->windowInfo.x, JSApiWindowInfo::kUseDefault);
    EXPECT_EQ(cache->windowInfo.style, 0x46000000u);
    // The container of a widget without WA_ShowWithoutActivating is no-activate.
    EXPECT_EQ(cache->windowInfo.exStyle, 0x08000080u);
    EXPECT_NE(cache->windowInfo.parentWindow, nullptr);
    EXPECT_EQ(cache->windowInfo.width, 320);
    EXPECT_EQ(cache->windowInfo.windowless, 0);
    EXPECT_EQ(cache->windowInfo.windowName, QStringLiteral("VxCefWebViewPrivateBrowser"));
    EXPECT_TRUE(cache->settings.browserSwitch3);
    // Zero was set by the caller and is kept as a real value. A view that never had a size set
    // keeps the default, which the next test checks.
    EXPECT_EQ(cache->settings.minimumFontSize, 0);
    EXPECT_EQ(cache->settings.backgroundColor, 0x80336699u);
    // The qrc address makes the view add that scheme by itself, with no domain. The pending list
    // is empty afterwards because its entries have moved into the request.
    ASSERT_EQ(cache->schemes.size(), 1);
    EXPECT_EQ(cache->schemes[0].scheme, QStringLiteral("qrc"));
    EXPECT_TRUE(cache->schemes[0].domain.isEmpty());
    EXPECT_TRUE(d->pendingSchemes().isEmpty());
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("createBrowserAfterBrowserAppInit")));
    // The view goes before the engine it uses is stopped.
    view.reset();
    hostsim::stopEngine();
}

TEST(WebViewCreation, UpperCaseQrcAddsNoSchemeAndSwitchThreeNeedsModeOne)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 2);
    IVxWebView *web = view.get();
    web->setBrowserSwitch3(true);
    web->createBrowser(QStringLiteral("QRC:/x.html"), QNetworkProxy(), QString(), QString());
    const auto *cache = view->webViewPrivate()->createCache();
    ASSERT_NE(cache, nullptr);
    // The prefix is matched with its case, so "QRC:" is not taken for the qrc scheme and nothing
    // is added.
    EXPECT_TRUE(cache->schemes.isEmpty());
    // The switch was set on the view but is passed on only in mode 1, and this view has mode 2.
    EXPECT_FALSE(cache->settings.browserSwitch3);
    EXPECT_EQ(cache->settings.minimumFontSize, JSApiBrowserSettings().minimumFontSize);
    view.reset();
    hostsim::stopEngine();
}

TEST(WebViewCreation, NoEngineServiceMakesNoRequest)
{
    auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 1);
    hostsim::clearWebviewTraceCalls();
    static_cast<IVxWebView *>(view.get())->createBrowser(QStringLiteral("https://example.test/"), QNetworkProxy(),
                                                         QString(), QString());
    // No request is kept, so a later retry has nothing to send. The failure is reported through
    // the trace instead.
    EXPECT_EQ(view->webViewPrivate()->createCache(), nullptr);
    bool reported = false;
    for (const hostsim::TraceCall &c : hostsim::webviewTraceCalls())
        reported |= c.data.value(QStringLiteral("errorMsg")).toString()
                    == QStringLiteral("GetJSApiCefService() return nullptr");
    EXPECT_TRUE(reported);
}

TEST(WebViewCreation, SetupApiOnlyByFullPath)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    hostsim::setVldTurnedOn(true);
    win32model::clearLoadRecords();
    auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 1);
    IVxWebView *web = view.get();
    web->createBrowser(QStringLiteral("https://example.test/"), QNetworkProxy(), QString(), QString());
    // The second request goes out once the first browser has come and gone.
    ASSERT_TRUE(vtest::waitUntil([web] { return web->isBrowserCreated(); }));
    web->createBrowser(QStringLiteral("https://example.test/"), QNetworkProxy(), QString(), QString());
    // Other libraries may be loaded too, so only records that name this one are kept, with
    // whatever folder they carry.
    const auto setupApiLoads = [] {
        std::vector<win32model::LoadRecord> loads;
        for (const win32model::LoadRecord &r : win32model::loadRecords())
            if (r.path.find(L"setupapi.dll") != std::wstring::npos)
                loads.push_back(r);
        return loads;
    };
    ASSERT_TRUE(vtest::waitUntil([&] { return setupApiLoads().size() == 2; }));  // a failed load is tried again
    for (const win32model::LoadRecord &r : setupApiLoads()) {
        // A bare file name would be looked up along the DLL search order, so the record must show
        // the full system path.
        EXPECT_EQ(r.path, std::wstring(L"C:\\Windows\\System32\\setupapi.dll"));
        EXPECT_FALSE(r.refused);
    }
    hostsim::setVldTurnedOn(false);
    view.reset();
    hostsim::stopEngine();
}

TEST(WebViewCreation, ParseColor)
{
    struct Case {
        const char *text;
        bool ok;
        uint32_t argb;  // expected when ok, or when the text reaches conversion
    };
    // Six digits get full alpha in front, so "#336699" gives 0xFF336699; eight digits already
    // start with alpha. A missing "#" or another length fails before conversion.
    const Case cases[] = {
        {"#336699", true, 0xFF336699u}, {"#80336699", true, 0x80336699u}, {"336699", false, 0x12345678u},
        {"#33669", false, 0x12345678u}, {"#3366991", false, 0x12345678u}, {"", false, 0x12345678u},
        {"#GG6699", false, 0u},
    };
    for (const Case &c : cases) {
        // A start value that no row produces. It survives when the text is turned down early,
        // while "#GG6699" has the right length, fails in the conversion and leaves 0, so callers
        // must go by the return value.
        uint32_t argb = 0x12345678u;
        EXPECT_EQ(VxCefWebViewPrivate::parseColor(QString::fromLatin1(c.text), argb), c.ok) << c.text;
        EXPECT_EQ(argb, c.argb) << c.text;
    }
}
