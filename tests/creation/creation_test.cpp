// Browser creation: the host application object, the request carried to
// engine thread 0, the handler's request context and the host call, and the
// web view's creation request.

#include "browserhost/vxhostbrowserapp.h"
#include "handler/vxcefhandler.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"
#include "browserhost/vxbrowsercreateparameter.h"

#include "hostapi/jsapicef_service.h"
#include "objectmodel/engine_call.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_host.h"
#include "tests/support/helpers.h"

#include <QSet>
#include "hostsim/testing_vld.h"
#include "hostsim/testing_win32.h"

#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QMetaType>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using vtest::newHandler;

IClientHandler *asHandler(VxCefHandlerObject *h) { return static_cast<IClientHandler *>(h); }
IJSApiCefClient *asClient(VxCefHandlerObject *h) { return static_cast<IJSApiCefClient *>(h); }

JSApiWindowInfo windowedInfo(intptr_t parent)
{
    JSApiWindowInfo info;
    info.parentWindow = reinterpret_cast<HWND>(parent);
    info.x = JSApiWindowInfo::kUseDefault;
    info.y = JSApiWindowInfo::kUseDefault;
    info.width = 640;
    info.height = 480;
    info.style = 0x46000000u;
    info.exStyle = 0x80u;
    info.windowName = QStringLiteral("VxCefWebViewPrivateBrowser");
    return info;
}

void create(VxHostBrowserApp *app, VxCefHandlerObject *h, const JSApiWindowInfo &info,
            const JSApiBrowserSettings &settings, const QString &url,
            const QNetworkProxy &proxy = QNetworkProxy(), const QString &traceId = QStringLiteral("trace-1"))
{
    app->CreateBrowser(asHandler(h), info, settings, url, proxy, QStringLiteral("/tmp/cache"), QString(), {}, false,
                       -1, traceId);
}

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
    EXPECT_EQ(qApp->findChildren<VxHostBrowserAppQtWrapper *>().size(), 1);
    for (const char *name : {"CefBrowserRefPtr", "CefFileDialogCallBackRefPtr", "CefClientPtr", "VxWebViewScheme"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    // Every type the object registered resolves by its name, and no name twice.
    QSet<QByteArray> names;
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
    const int destroyedBefore = hostsim::destroyLumJsCoreCount();
    delete qApp->findChild<VxHostBrowserAppQtWrapper *>();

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
    QMetaObject::invokeMethod(qApp->findChild<VxHostBrowserAppQtWrapper *>(), "onAppAboutToQuit");
    EXPECT_EQ(hostsim::destroyLumJsCoreCount(), destroyedBefore + 1);
    EXPECT_EQ(VxHostBrowserAppQtWrapper::getHostBrowserApp(), app);
}

TEST(HostBrowserApp, ChromeWidgetAndFocusMaps)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    VxCefHandlerObject *a = newHandler();
    VxCefHandlerObject *b = newHandler();
    const HWND window = reinterpret_cast<HWND>(intptr_t(0x5150));

    IClientHandler *out = reinterpret_cast<IClientHandler *>(intptr_t(0x1));
    EXPECT_EQ(app->FindChromeWidget(window, &out), 1);
    EXPECT_EQ(out, reinterpret_cast<IClientHandler *>(intptr_t(0x1)));

    const uint32_t aBase = a->AddRef() - 1;
    a->Release();
    app->AddChromeWidget(window, asHandler(a));
    app->AddChromeWidget(window, asHandler(b));
    EXPECT_EQ(a->AddRef() - 1, aBase);  // the first handler got its reference back
    a->Release();
    ASSERT_EQ(app->FindChromeWidget(window, &out), 0);
    EXPECT_EQ(out, asHandler(b));
    out->Release();
    app->RemoveChromeWidget(window);
    EXPECT_EQ(app->FindChromeWidget(window, &out), 1);

    const HWND top = reinterpret_cast<HWND>(intptr_t(0x77));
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
        const QString effective =
            (!c.cookiePath.isEmpty() && c.cookiePath != c.cachePath) ? c.cookiePath : c.cachePath;
        const QString got = VxHostBrowserApp::contextCachePath(effective);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.name;
    }
}

TEST(CreationCachePath, GlobalCacheWithApplicationName)
{
    QCoreApplication::setApplicationName(QStringLiteral("writer"));
    hostsim::setGlobalCacheEnabled(true);
    const QString first = VxHostBrowserApp::contextCachePath(QStringLiteral("/data/a"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/cef/globalcache/writer"))) << first.toStdString();
    QCoreApplication::setApplicationName(QStringLiteral("other"));
    EXPECT_EQ(VxHostBrowserApp::contextCachePath(QStringLiteral("/data/b")), first);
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
        if (c.server.isEmpty()) {
            EXPECT_TRUE(entries.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(entries.size(), 3u) << c.name;
        EXPECT_EQ(entries[0], std::make_pair(QStringLiteral("mode"), QStringLiteral("fixed_servers"))) << c.name;
        EXPECT_EQ(entries[1], std::make_pair(QStringLiteral("server"), c.server)) << c.name;
        EXPECT_EQ(entries[2], std::make_pair(QStringLiteral("bypass_list"), QString())) << c.name;
    }
    QNetworkProxy withUser(QNetworkProxy::HttpProxy, QStringLiteral("p"), 1, QStringLiteral("u"), QStringLiteral("pw"));
    const VxCefHandler::ProxyConfig config = VxCefHandler::toProxyConfig(withUser);
    EXPECT_EQ(config.user, QStringLiteral("u"));
    EXPECT_EQ(config.password, QStringLiteral("pw"));
    EXPECT_EQ(config.settings.at(QStringLiteral("server")), QStringLiteral("p:1"));
}

// --- creation across threads ----------------------------------------------------------

class CreationLayoutTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::clearCreateBrowserCalls();
        hostsim::clearWebviewTraceCalls();
        hostsim::resetWrongThreadCalls();
        app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
        ASSERT_NE(app, nullptr);
    }

    VxHostBrowserApp *app = nullptr;
};

TEST_P(CreationLayoutTest, ReachesTheHostOnceOnThreadZero)
{
    VxCefHandlerObject *h = newHandler();
    JSApiBrowserSettings settings;
    settings.browserSwitch1 = true;
    settings.minimumFontSize = 9;
    create(app, h, windowedInfo(0x4242), settings, QStringLiteral("https://example.test/page?token=secret"));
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
    EXPECT_EQ(c.clientMode, -1);
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("token=secret")));
    h->Release();
}

TEST_P(CreationLayoutTest, SeveralWebViewsEachGetTheirOwnCall)
{
    VxCefHandlerObject *handlers[3] = {newHandler(), newHandler(), newHandler()};
    for (int i = 0; i < 3; ++i)
        create(app, handlers[i], windowedInfo(0x100 + i), JSApiBrowserSettings(),
               QStringLiteral("https://example.test/%1").arg(i), QNetworkProxy(), QStringLiteral("t%1").arg(i));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    const auto calls = hostsim::createBrowserCalls();
    ASSERT_EQ(calls.size(), 3);
    for (int i = 0; i < 3; ++i) {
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
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("SetNetworkProxy")));
    h->Release();
}

TEST_P(CreationLayoutTest, FailedRequestContextIsReportedAsFailure)
{
    hostsim::setCreateRequestContextFails(true);
    VxCefHandlerObject *h = newHandler();
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"), QNetworkProxy(),
           QStringLiteral("trace-ctx"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    hostsim::setCreateRequestContextFails(false);
    EXPECT_TRUE(hostsim::createBrowserCalls().isEmpty());
    EXPECT_TRUE(traceReportedError(QStringLiteral("trace-ctx"), 2));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("creation failed, 0x80004005")));
    h->Release();
}

TEST_P(CreationLayoutTest, RefusedHostCallIsReportedAsFailure)
{
    hostsim::setCreateBrowserResult(int32_t(0x80004005u));
    VxCefHandlerObject *h = newHandler();
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"), QNetworkProxy(),
           QStringLiteral("trace-host"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    hostsim::setCreateBrowserResult(0);
    EXPECT_EQ(hostsim::createBrowserCalls().size(), 1);
    EXPECT_TRUE(traceReportedError(QStringLiteral("trace-host"), VxCefHandler::CreateErrorHostRefused));
    h->Release();
}

TEST_P(CreationLayoutTest, OffScreenWithoutOffScreenHandlerFails)
{
    VxCefHandlerObject *h = newHandler();
    JSApiWindowInfo info;
    info.windowless = 1;
    create(app, h, info, JSApiBrowserSettings(), QStringLiteral("https://example.test/"), QNetworkProxy(),
           QStringLiteral("trace-osr"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(hostsim::createBrowserCalls().isEmpty());
    EXPECT_TRUE(traceReportedError(QStringLiteral("trace-osr"), VxCefHandler::CreateErrorNoOsrHandler));
    h->Release();
}

TEST_P(CreationLayoutTest, ScriptApiModeWithoutComponentFails)
{
    VxCefHandlerObject *h = newHandler(3);
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"), QNetworkProxy(),
           QStringLiteral("trace-api"));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(hostsim::createBrowserCalls().isEmpty());
    EXPECT_TRUE(traceReportedError(QStringLiteral("trace-api"), 3));
    h->Release();
}

TEST_P(CreationLayoutTest, TaskQueuedWhenTheApplicationGoesCreatesNothing)
{
    if (qtLayout())
        GTEST_SKIP() << "creation runs at once on thread 0";
    VxCefHandlerObject *h = newHandler();
    // Keep thread 0 busy so the creation task is still queued when the
    // application object goes.
    std::atomic<bool> release{false};
    struct Blocker {
        std::atomic<bool> *flag;
        void wait() { while (!flag->load()) std::this_thread::yield(); }
    } blocker{&release};
    ASSERT_TRUE(JSApiCef::postToThread(JSApiCef::TID_UI, 0, &Blocker::wait, &blocker));
    create(app, h, windowedInfo(1), JSApiBrowserSettings(), QStringLiteral("https://example.test/"));
    delete qApp->findChild<VxHostBrowserAppQtWrapper *>();
    release.store(true);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    EXPECT_TRUE(hostsim::createBrowserCalls().isEmpty());
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("after clean-up, dropped")));
    h->Release();
}

VTEST_ENGINE_LAYOUTS(CreationLayoutTest);

// --- the web view's request -------------------------------------------------------------

TEST(WebViewCreation, WindowedRequestIsKept)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    auto view = std::make_unique<VxCefWebView>(nullptr, nullptr, Qt::WindowFlags(), 1);
    view->resize(320, 200);
    IVxWebView *web = view.get();
    web->setBrowserSwitch3(true);
    web->setMinimumFontSize(0);
    web->setDefaultBackgroundColor(QStringLiteral("#80336699"));
    web->createBrowser(QStringLiteral("qrc:/pages/index.html"), QNetworkProxy(), QStringLiteral("/cache"),
                       QStringLiteral("/cookies"));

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
    EXPECT_EQ(cache->settings.minimumFontSize, 0);
    EXPECT_EQ(cache->settings.backgroundColor, 0x80336699u);
    ASSERT_EQ(cache->schemes.size(), 1);
    EXPECT_EQ(cache->schemes[0].scheme, QStringLiteral("qrc"));
    EXPECT_TRUE(cache->schemes[0].domain.isEmpty());
    EXPECT_EQ(cache->cookiePath, QStringLiteral("/cookies"));
    EXPECT_TRUE(d->pendingSchemes().isEmpty());
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("createBrowserAfterBrowserAppInit")));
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
    EXPECT_TRUE(cache->schemes.isEmpty());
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
    const auto setupApiLoads = [] {
        std::vector<win32model::LoadRecord> loads;
        for (const win32model::LoadRecord &r : win32model::loadRecords())
            if (r.path.find(L"setupapi.dll") != std::wstring::npos)
                loads.push_back(r);
        return loads;
    };
    ASSERT_TRUE(vtest::waitUntil([&] { return setupApiLoads().size() == 2; }));  // a failed load is tried again
    for (const win32model::LoadRecord &r : setupApiLoads()) {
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
    const Case cases[] = {
        {"#336699", true, 0xFF336699u}, {"#80336699", true, 0x80336699u}, {"336699", false, 0x12345678u},
        {"#33669", false, 0x12345678u}, {"#3366991", false, 0x12345678u}, {"", false, 0x12345678u},
        {"#GG6699", false, 0u},
    };
    for (const Case &c : cases) {
        uint32_t argb = 0x12345678u;
        EXPECT_EQ(VxCefWebViewPrivate::parseColor(QString::fromLatin1(c.text), argb), c.ok) << c.text;
        EXPECT_EQ(argb, c.argb) << c.text;
    }
}
