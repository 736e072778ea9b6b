// The web view's browser-creation request: window information and browser
// settings from the values the host set, sent to the browser host
// application, and kept so the page can be created again after a failure.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxhostbrowserapp.h"
#include "browserhost/vxqtcefproxy.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostapi/host_app.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/iids.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "objectmodel/creation_mode.h"
#include "objectmodel/log_redact.h"
#include "objectmodel/vxwebviewtracescope.h"
#include "platform/win32.h"
#include "resources/vcefschemehandlers.h"
#include "webview/vxcefwebview.h"
#include "handler/vxcefhandler.h"
#include "osr/vxcefosrview.h"
#include "osr/vxcefosrwidget.h"

#include <QUrl>

#include <string>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

constexpr uint32_t kWindowedStyle = 0x46000000u;  // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
constexpr uint32_t kToolWindow = 0x00000080u;     // WS_EX_TOOLWINDOW
constexpr uint32_t kNoActivate = 0x08000000u;     // WS_EX_NOACTIVATE

// The system library loaded once while the leak detector runs; freed when
// the module unloads.
struct VModuleHandle {
    HMODULE handle = nullptr;
    ~VModuleHandle()
    {
        if (handle)
            ::FreeLibrary(handle);
    }
};
VModuleHandle g_setupApi;

std::wstring systemDirectory()
{
    wchar_t buffer[260] = {};
    const UINT length = ::GetSystemDirectoryW(buffer, 260);
    // The call gives 0 on failure and the needed size when the buffer is too small, so 260 or more
    // means that the buffer holds no usable path. On success the length leaves out the terminator:
    // "C:\Windows\System32" gives 19.
    if (length == 0 || length >= 260)
        return std::wstring();
    return std::wstring(buffer, length);
}

void loadSetupApiOnce()
{
    // Only a successful load is remembered; after a failure the next call tries again.
    if (g_setupApi.handle)
        return;
    // A bare name would be looked up along the library search path, where another file of that
    // name could come first.
    const std::wstring directory = systemDirectory();
    if (directory.empty())
        return;  // never by bare name
    g_setupApi.handle = ::LoadLibraryW((directory + L"\\setupapi.dll").c_str());
}

} // namespace

// --- creation values -----------------------------------------------------------

void VxCefWebViewPrivate::setStartFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
// The switches and most values below are only stored and are read when a request is built, so they
// must be set before createBrowser(). A change made later waits for the next request.
void VxCefWebViewPrivate::setBrowserSwitch1(bool on) { m_browserSwitch1 = on; }
void VxCefWebViewPrivate::setBrowserSwitch2(bool on) { m_browserSwitch2 = on; }
void VxCefWebViewPrivate::setBrowserSwitch3(bool on) { m_browserSwitch3 = on; }
void VxCefWebViewPrivate::forceCreateFlag() { m_forceCreateFlag = true; }
void VxCefWebViewPrivate::setCreateWindowFlag()
{
    // Besides being stored, the flag is published to the proxy at once, as in setJsApiClient().
    m_createWindowFlag = true;
    if (m_proxy)
        m_proxy->publishValues();
}
void VxCefWebViewPrivate::setBrowserSettingValue(int value) { m_browserSettingValue = value; }
void VxCefWebViewPrivate::setDefaultBackgroundColor(const QString &colour) { m_defaultBackgroundColor = colour; }
// The value -1 means that no size was chosen, and the settings then keep their own.
void VxCefWebViewPrivate::setMinimumFontSize(int size) { m_minimumFontSize = size; }
void VxCefWebViewPrivate::setCreateBrowserValue(int value) { m_createBrowserValue = value; }
void VxCefWebViewPrivate::setJsApiClient(IJSApiBrowsersGroup *client, int mode)
{
    m_jsApiClient = client;
    m_jsApiClientMode = mode;
    // Browser creation reads both from the proxy's copy.
    if (m_proxy)
        m_proxy->publishValues();
}

std::wstring VxCefWebViewPrivate::browserWindowName() { return L"VxCefWebViewPrivateBrowser"; }

// Each output pointer may be null and is then skipped. A parent class name, if set, takes the
// place of the fixed window name.
void VxCefWebViewPrivate::getBrowserWindowInfo(QString *name, bool *osr, bool *createWindowFlag)
{
    if (name)
        *name = !m_parentClassName.isEmpty() ? m_parentClassName : QString::fromStdWString(browserWindowName());
    if (osr)
        *osr = m_osrEnabled;
    if (createWindowFlag)
        *createWindowFlag = m_createWindowFlag;
}

// Takes "#RRGGBB" or "#AARRGGBB". The short form is made opaque: "#336699" becomes "FF336699" and
// gives 0xFF336699, while "#80336699" keeps its alpha. Text of another shape leaves argb as it
// was; the right length with bad digits sets it to 0. Both answer false.
bool VxCefWebViewPrivate::parseColor(const QString &text, uint32_t &argb)
{
    if ((text.size() != 7 && text.size() != 9) || !text.startsWith(QLatin1Char('#')))
        return false;
    QString digits = text.mid(1);
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    bool ok = false;
    argb = digits.toUInt(&ok, 16);
    if (!ok)
        argb = 0;
    return ok;
}

// --- custom schemes ----------------------------------------------------------------

void VxCefWebViewPrivate::addCustomScheme(const VxWebViewScheme &scheme)
{
    // With a browser the scheme is registered at once. Otherwise it waits in the list that the
    // next createBrowser() sends along and then empties.
    if (registerSchemeHandlers(scheme))
        return;
    m_pendingSchemes.append(scheme);
}

bool VxCefWebViewPrivate::registerSchemeHandlers(const VxWebViewScheme &scheme)
{
    if (!m_browser)
        return false;
    // Asks the browser for its extended interface. If it has none, the answer is false and
    // addCustomScheme() keeps the scheme for the next request.
    const vbase::qz_comptr<IJSApiCefBrowserExt> browserExt(m_browser.get());
    if (!browserExt)
        return false;
    const vbase::qz_comptr<IJSApiResourceHandlerFactory> factory = vres::newAdapterFactory(scheme.handler);
    browserExt->RegisterSchemeHandlerFactory(scheme.scheme, scheme.domain, factory.get());
    return true;
}

// --- creation ------------------------------------------------------------------------

void VxCefWebViewPrivate::initBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath,
                                      const QString &cookiePath)
{
    IVxWebView *self = m_public;
    if (!self)
        return;
    // A view with an adopted handler must not request a second browser; the notice takes the place
    // of the creation. The call goes through the public interface, so an override there takes
    // part.
    if (m_adoptedHandler)
        self->notify(0);
    else
        self->createBrowser(url, proxy, cachePath, cookiePath);
}

// Allows one browser at a time. While a request runs or a browser closes, the new request is kept;
// a browser that is already there is closed first; only then is one sent. If B and then C are
// asked for while A is being created, B is dropped and C follows A.
void VxCefWebViewPrivate::createBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath,
                                        const QString &cookiePath)
{
    if (m_creationPending || m_closingBrowser) {
        // Sent once the earlier request or browser has ended; a later call
        // takes its place, so the newest request is the one made.
        VxLoggerLite::writeInfo(kTag, L"createBrowser: kept until the earlier browser is created or closed");
        m_waitingRequest.reset(new Request{url, proxy, cachePath, cookiePath});
        return;
    }
    // This request is newer than one still waiting to be sent.
    m_waitingRequest.reset();
    if (m_browser) {
        closeForNewRequest(Request{url, proxy, cachePath, cookiePath});
        return;
    }

    m_browserRequested = true;
    VxWebviewTraceScope scope(zaduzid::GetWebviewTrace(QString()), getTraceId(), true);
    if (m_cefHandler)
        m_cefHandler->SetCefPerfBaseTime(m_perfBaseTime);
    // Loaded only while the leak detector is on.
    if (vrt::isVldTurnedOn())
        loadSetupApiOnce();
    updateLoadUrlTrace(0, QVariantMap());
    updateLoadUrlTrace(1, QVariantMap());
    updateLoadUrlTrace(2, QVariantMap());
    VxLoggerLite::writeInfo(kTag, L"createBrowser");

    // No browser is held at this point, so the scheme lands in the pending list and travels with
    // this very request.
    if (url.startsWith(QStringLiteral("qrc:"))) {
        // One provider serves the Qt resources of every web view.
        VxWebViewScheme qrc;
        qrc.scheme = QStringLiteral("qrc");
        qrc.handler = VQrcSchemeHandler::shared();
        addCustomScheme(qrc);
    }
    // The decoded address is for the view's own use, so "a%20b" is kept as "a b". The request
    // below carries the text as it was given.
    m_url = QUrl(QUrl::fromPercentEncoding(url.toUtf8()));

    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    // Leaves before anything is marked as pending, so the next call is not held back, and the
    // collected schemes stay in the list for it.
    if (!GetJSApiCefService()) {
        scope.setError(1, QStringLiteral("GetJSApiCefService() return nullptr"));
        return;
    }
    tryAttachAuthCookies();
    // The schemes are passed by value, so emptying the list afterwards does not touch the ones
    // that were sent.
    createBrowserAfterBrowserAppInit(true, app, url, proxy, cachePath, cookiePath, m_pendingSchemes);
    m_pendingSchemes.clear();
}

// Turns the stored values into window information and settings, sends them and keeps a copy for
// handleRetryRestorePage(). The first argument is not used.
void VxCefWebViewPrivate::createBrowserAfterBrowserAppInit(bool, VxHostBrowserApp *app, const QString &url,
                                                            const QNetworkProxy &proxy, const QString &cachePath,
                                                            const QString &cookiePath,
                                                            QVector<VxWebViewScheme> schemes)
{
    VxLoggerLite::writeInfo(kTag, L"createBrowserAfterBrowserAppInit");
    const QRect area = m_public ? m_public->rect() : QRect();

    JSApiWindowInfo windowInfo;
    if (!m_osrEnabled) {
        // The browser window is born inside the container, which is why OnBrowserCreated() has to
        // move only the container for an ordinary browser.
        windowInfo.parentWindow = m_containerWindow;
        windowInfo.x = JSApiWindowInfo::kUseDefault;
        windowInfo.y = JSApiWindowInfo::kUseDefault;
        windowInfo.width = area.width();
        windowInfo.height = area.height();
        windowInfo.style = kWindowedStyle;
        windowInfo.exStyle = kToolWindow;
        // A container that does not take activation hands this on, since the browser window inside
        // it would otherwise lack the style.
        if (m_containerWindow && (uint32_t(::GetWindowLongA(m_containerWindow, GWL_EXSTYLE)) & kNoActivate))
            windowInfo.exStyle |= kNoActivate;
        windowInfo.windowless = 0;
    } else {
        // The off-screen view is made with the first request and used again by later ones. The
        // delegate holds a plain pointer to it, so the two are created together.
        if (!m_osrView) {
            m_osrView = std::make_shared<VxCefOsrView>();
            m_osrViewDelegate = std::make_shared<VCefOsrViewDelegate>(m_osrView.get());
        }
        if (m_cefHandler)
            m_osrView->setOsrHandler(static_cast<VxCefHandler *>(m_cefHandler.get())->osrHandlerHolder());
        // Stays null unless the Qt widget for off-screen drawing is in use. A null parent also
        // rules out a later handleRetryRestorePage().
        HWND parent = nullptr;
        if (m_useQOsrWidget) {
            m_osrView->createOsrWidget(m_public);
            parent = reinterpret_cast<HWND>(getWinId());
        }
        windowInfo.parentWindow = parent;
        windowInfo.x = 0;
        windowInfo.y = 0;
        windowInfo.width = area.width();
        windowInfo.height = area.height();
        windowInfo.windowless = 1;
        VxLoggerLite::writeInfo(kTag, QStringLiteral("CreateOsrBrowser, parent window:%1")
                                          .arg(quintptr(parent))
                                          .toStdWString());
    }
    windowInfo.windowName = QString::fromStdWString(browserWindowName());

    JSApiBrowserSettings settings;
    settings.browserSwitch1 = m_browserSwitch1;
    settings.browserSwitch2 = m_browserSwitch2;
    // The third switch counts only when the creation flags carry the mode bit; otherwise it is
    // sent as false, whatever the host set.
    settings.browserSwitch3 = hasModeBit1(m_creationFlags) ? m_browserSwitch3 : false;
    settings.extraSettingValue = int64_t(m_browserSettingValue);
    if (vrt::vcmc::support(QStringLiteral("EmbedderStandardFontFamily")))
        settings.standardFontFamily = VFontHelper::uiFontFamily();
    if (m_minimumFontSize != -1)
        settings.minimumFontSize = m_minimumFontSize;
    uint32_t colour = 0;
    // An empty or unreadable colour leaves the settings' own default. The off-screen widget below
    // takes its colour from the settings, so both show the same one in either case.
    if (!m_defaultBackgroundColor.isEmpty() && parseColor(m_defaultBackgroundColor, colour))
        settings.backgroundColor = colour;
    settings.webViewBackgroundColor = m_backgroundColor;
    if (m_osrEnabled && m_osrView)
        if (auto *widget = qobject_cast<VxCefOsrWidget *>(m_osrView->hasWidget()))
            widget->setBackgroundColour(settings.backgroundColor);

    if (m_cefHandler)
        m_cefHandler->registerAuthInfo();

    // Without the application or the handler nothing is sent and m_creationPending is not set by
    // this call, because no answer would come to clear it. The copy for a retry is filled all the
    // same.
    if (!app) {
        VxLoggerLite::writeError(kTag, L"createBrowserAfterBrowserAppInit without the browser host application");
    } else if (!m_cefHandler) {
        VxLoggerLite::writeError(kTag, L"createBrowserAfterBrowserAppInit without a client handler");
    } else {
        // Set first: the creation may run and end inside the call.
        m_creationPending = true;
        app->CreateBrowser(m_cefHandler, windowInfo, settings, url, proxy, cachePath, cookiePath, schemes,
                           m_forceCreateFlag, m_createBrowserValue, getTraceId());
    }

    if (!m_createCache) {
        // Allocated once and refilled by each request. The lambda captures the pointer itself
        // because QObject::destroyed is emitted from the base destructor, when the members of this
        // class are already gone.
        m_createCache = new VxBrowserCreateCache;
        VxBrowserCreateCache *cache = m_createCache;
        connect(this, &QObject::destroyed, [cache] { delete cache; });
    }
    m_createCache->windowInfo = windowInfo;
    m_createCache->settings = settings;
    m_createCache->url = url;
    m_createCache->proxy = proxy;
    m_createCache->schemes = schemes;
    m_createCache->cachePath = cachePath;
}

// Repeats the last request from the kept copy instead of building it anew, so setters called since
// then have no effect, apart from the two creation values read directly below. It needs a kept
// parent window.
void VxCefWebViewPrivate::handleRetryRestorePage()
{
    if (!m_proxy || !m_createCache || !m_createCache->windowInfo.parentWindow)
        return;
    // The handler lets go of the failed browser first, so that the new one can take its place.
    if (m_cefHandler)
        m_cefHandler->ReleaseBrowser();
    VxWebviewTraceScope scope(zaduzid::GetWebviewTrace(QString()), getTraceId(), QStringLiteral("create_browser"),
                              true);
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    if (app && m_cefHandler && GetJSApiCefService()) {
        const VxBrowserCreateCache &c = *m_createCache;
        // Set before the call for the same reason as in the first creation: the answer may come
        // inside it and must find the flag to clear.
        m_creationPending = true;
        app->CreateBrowser(m_cefHandler, c.windowInfo, c.settings, c.url, c.proxy, c.cachePath, QString(),
                           c.schemes, m_forceCreateFlag, m_createBrowserValue, getTraceId());
    } else {
        scope.setError(1, QStringLiteral("no browser host application, client handler or engine service"));
    }
    // Posted in both cases, also when no request could be sent.
    postWebStateEvent(QStringLiteral("InitBrowser"), QVariantMap());
}

// --- one browser at a time -------------------------------------------------------------

bool VxCefWebViewPrivate::creationUnderWay() const
{
    // True from the sending of a request until its answer, while an earlier browser closes, and
    // while a kept request waits for its turn.
    return m_creationPending || m_closingBrowser || m_waitingRequest;
}

// Needs a held browser. The normal path is to mark it as closing, keep the request and close;
// browserClosed() then queues the request, which comes back through createBrowser().
void VxCefWebViewPrivate::closeForNewRequest(const Request &request)
{
    qz_stdptr<IJSApiCefBrowserHost> host;
    m_browser->GetHost(host.receive());
    if (!host) {
        // Nothing can close it, so no before-close will come to wait for.
        VxLoggerLite::writeWarning(kTag, L"createBrowser: the earlier browser has no host and is dropped");
        if (m_cefHandler)
            m_cefHandler->ReleaseBrowser();
        // With the browser dropped, the nested createBrowser() finds none and goes on to send the
        // request, so the two methods do not call each other endlessly.
        holdBrowser(nullptr);
        createBrowser(request.url, request.proxy, request.cachePath, request.cookiePath);
        return;
    }
    VxLoggerLite::writeInfo(kTag, QStringLiteral("createBrowser: closing the earlier browser %1 with force first")
                                      .arg(m_browser->GetIdentifier())
                                      .toStdWString());
    // Takes its own reference before holdBrowser(nullptr) drops the other one. This and the kept
    // request are both in place before CloseBrowser(), since the report of the closing may arrive
    // inside that call.
    m_closingBrowser = m_browser;
    holdBrowser(nullptr);
    m_waitingRequest.reset(new Request(request));
    // Out of the widget's window tree at once, as when the view goes.
    ::SetParent(host->GetWindowHandle(), HWND_MESSAGE);
    host->CloseBrowser(true);
}

// Runs after success and after an engine exception alike, so a failed creation does not block the
// request behind it.
void VxCefWebViewPrivate::creationEnded()
{
    m_creationPending = false;
    sendWaitingRequest();
}

void VxCefWebViewPrivate::browserClosed()
{
    // A report that comes while no closing was started here is ignored, so it cannot release a
    // request early.
    if (!m_closingBrowser)
        return;
    m_closingBrowser.clear();
    sendWaitingRequest();
}

void VxCefWebViewPrivate::sendWaitingRequest()
{
    // Both conditions are needed: creationEnded() and browserClosed() each clear only their own
    // one, and the request goes out after the last of them.
    if (!m_waitingRequest || m_creationPending || m_closingBrowser)
        return;
    // Queued: the caller is still inside the engine's report (a before-close
    // whose remaining steps release what belonged to the closed browser, or
    // the new browser's attachment).
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Moving the request out empties the member, so if two calls were queued the second
            // finds nothing. It may also be empty because a newer createBrowser() has replaced it.
            // If another creation has begun meanwhile, createBrowser() keeps the request once
            // more.
            const std::unique_ptr<Request> request = std::move(m_waitingRequest);
            if (request)
                createBrowser(request->url, request->proxy, request->cachePath, request->cookiePath);
        },
        Qt::QueuedConnection);
}
