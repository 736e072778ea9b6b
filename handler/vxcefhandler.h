#pragma once
// The module's client of the browser engine, one per web view (and one per
// pop-up cloned into a web view of its own). The engine calls it through
// IJSApiCefClient and the smaller handler interfaces on its threads 0 and 5;
// the web view and the browser host drive it through IClientHandler. It
// reaches the Qt side only through its VxQtCefProxy.
//
// The bodies are split by topic into vxcefhandler_<topic>.cpp.

#include "browserhost/vxqtcefproxy_owner.h"
#include "handler/vjscefclientdefault.h"
#include "handler/vxcefhandler_deps.h"
#include "hostapi/cef_client.h"
#include "hostapi/iclienthandler.h"
#include "base/vcomobject.h"
#include "objectmodel/vjsdeleteonthread.h"
#include "osr/vxcefosrhandler.h"
#include "platform/win32.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vacctoutsdk {
class IAccountApiHandler;
}

class VxCefHandler : public VJSCefClientDefault,
                     public IJSApiCefMessageRouterBrowserSideHandler,
                     public IJSApiCefPdfPrintCallback,
                     public IClientHandler,
                     public IJSApiCefResourceRequestHandler,
                     public IJSAPICefBrowseWindowMessageHandle,
                     public IJSApiCefDownloadHandler,
                     public VxQtCefProxyOwner {
public:
    // The window-message interface and the load handler are not answered:
    // the former is handed to the browser directly.
    using InterfaceList = vbase::InterfaceList<
        vbase::InterfaceEntry<IJSApiCefClient>,
        vbase::InterfaceEntry<IUnknown, IJSApiCefClient>,
        vbase::InterfaceEntry<IClientHandler>,
        vbase::InterfaceEntry<IJSApiCefMessageRouterBrowserSideHandler>,
        vbase::InterfaceEntry<IJSApiCefPdfPrintCallback>,
        vbase::InterfaceEntry<IJSApiCefResourceRequestHandler>,
        vbase::InterfaceEntry<IJSApiCefDownloadHandler>>;

    // An entry kept by the handler and mirrored into the browser.
    struct NamedEntry {
        NamedEntry() = default;
        explicit NamedEntry(const QString &entryName) : name(entryName) {}
        NamedEntry(const QString &entryName, const QString &firstValue, const QString &secondValue,
                   bool flagValue, const QStringList &firstListValue,
                   const QStringList &secondListValue)
            : name(entryName), first(firstValue), second(secondValue), flag(flagValue),
              firstList(firstListValue), secondList(secondListValue)
        {
        }
        QString name;
        QString first;
        QString second;
        bool flag = false;
        QStringList firstList;
        QStringList secondList;
    };

    // A before-download notice kept while no web view is attached.
    struct PendingDownload {
        vbase::qz_comptr<IJSApiCefBrowser> browser;
        VxWebViewDownloadItem item{};
        QString suggestedName;
        vbase::qz_comptr<IJSApiCefBeforeDownloadCallback> callback;
    };

    // The navigation held while no web view is attached.
    struct PendingNavigation {
        bool pending = false;
        bool isRedirect = false;
        bool mainFrame = false;
        vbase::qz_comptr<IJSApiCefBrowser> browser;
        vbase::qz_comptr<IJSApiCefFrame> frame;
        vbase::qz_comptr<IJSApiCefRequest> request;
    };

    // Proxy configuration handed to the request context's extension.
    struct ProxyConfig {
        std::map<QString, QString> settings;
        QString user;
        QString password;
    };

    VxCefHandler();
    ~VxCefHandler() override;

    VxCefHandler(const VxCefHandler &) = delete;
    VxCefHandler &operator=(const VxCefHandler &) = delete;

    // Called once, right after CreateInstance.
    void Init(int mode, bool clone, VxCefHandler *parent, int disposition);

    int getMode() const { return m_mode.load(std::memory_order_acquire); }
    std::wstring newWindowName() const;
    void setNewWindowName(const std::wstring &name);
    const std::wstring &logTag() const { return m_logTag; }
    bool isClone() const { return m_clone; }
    int windowOpenDisposition() const { return m_disposition; }
    bool isWebDebugEnabled() const;
    static int osrFrameRate();
    bool isBrowserClosed() const { return m_closingState.load(std::memory_order_acquire) == 1; }

    // The off-screen handler's holder: it has the handler destroyed on
    // engine thread 0.
    using OsrHandlerHolder = vbase::VComObject<VJSDeleteOnThread<VxCefOsrHandler, 0>>;
    // Off-screen handler of this web view, made on first use while the
    // attached proxy is off-screen; null in windowed mode. Borrowed: valid
    // while the holder lives.
    IOsrTargetHandler *osrHandler();
    // A counted copy of the holder after asking osrHandler; empty when it
    // answers null.
    vbase::qz_comptr<OsrHandlerHolder> osrHandlerHolder();

    // ---- IJSApiCefLoadHandler (vxcefhandler_load.cpp)
    HRESULT OnLoadingStateChange(IJSApiCefBrowser *browser, bool isLoading, bool canGoBack,
                                 bool canGoForward) override;
    HRESULT OnLoadStart(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, int32_t transitionType) override;
    HRESULT OnLoadEnd(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, int32_t httpStatusCode) override;
    HRESULT OnLoadError(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, int32_t errorCode,
                        const QString &errorText, const QString &failedUrl) override;

    // ---- renderer messages (vxcefhandler_messages.cpp)
    HRESULT OnProcessMessageReceived(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                     const int32_t &sourceProcess, IJSApiCefProcessMessage *message,
                                     bool *handled) override;
    HRESULT OnQuery(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, int64_t queryId,
                    const QString &request, bool persistent, IJSApiCefCallback *callback) override;
    // Builds the exception record from the renderer's list and queues it to
    // the web view while it is alive.
    void notifyJavaScriptException(IJSApiCefListValue *arguments);
    // The host's receiver of account messages, looked up for each one.
    static vacctoutsdk::IAccountApiHandler *accountApiHandler();

    // ---- display and identity (vxcefhandler_display.cpp)
    HRESULT OnMainResourceVerificationFailed(const QString &url) override;
    HRESULT OnRenderViewReady(IJSApiCefBrowser *browser) override;
    HRESULT OnRenderProcessTerminated(IJSApiCefBrowser *browser, int32_t status) override;
    HRESULT OnOpenURLFromTab(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const QString &url,
                             int32_t disposition, bool userGesture, bool *handled) override;
    HRESULT OnTitleChange(IJSApiCefBrowser *browser, const QString &title) override;
    HRESULT OnFaviconURLChange(IJSApiCefBrowser *browser, const std::vector<QString> &iconUrls) override;
    HRESULT OnFullscreenModeChange(IJSApiCefBrowser *browser, bool fullscreen) override;
    HRESULT OnConsoleMessage(IJSApiCefBrowser *browser, int32_t level, const QString &message,
                             const QString &source, int32_t line, bool *handled) override;
    HRESULT OnFindResult(IJSApiCefBrowser *browser, int32_t identifier, int32_t count,
                         const JSApiRect &selectionRect, int32_t activeMatchOrdinal,
                         bool finalUpdate) override;
    HRESULT OnGetApiIntegrity(int32_t *out) override;
    HRESULT OnGetTraceId(QString *out) override;
    HRESULT OnGetAppId(QString *out) override;
    HRESULT OnGetBrowserWindowInfo(QString *className, bool *offscreen, bool *notMode1,
                                   bool *createWindow) override;

    // ---- pop-ups (vxcefhandler_popup.cpp)
    // Makes the handler of a pop-up clone and prepares its window.
    VxCefHandler *makeClone(IJSApiCefFrame *frame, const QString &targetUrl, const QString &frameName,
                            bool named, int32_t disposition, JSApiWindowInfo &windowInfo);
    HRESULT OnBeforePopup(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const QString &targetUrl,
                          const QString &targetFrameName, int32_t disposition, bool userGesture,
                          const JSApiPopupFeatures &popupFeatures, JSApiWindowInfo &windowInfo,
                          IJSApiCefClient **client, JSApiBrowserSettings &settings,
                          IJSApiCefDictionaryValue **extraInfo, bool *noJavascriptAccess,
                          bool *cancel) override;

    // ---- life span (vxcefhandler_lifespan.cpp)
    HRESULT OnAfterCreated(IJSApiCefBrowser *browser) override;
    HRESULT DoClose(IJSApiCefBrowser *browser, bool *first, bool *second) override;
    HRESULT OnBeforeClose(IJSApiCefBrowser *browser) override;
    HRESULT OnBrowserException(int32_t code) override;
    HRESULT OnBrowserCreated() override;
    void removeBrowser();
    static bool traceBrowser(IJSApiCefBrowser *browser, const char *label, const wchar_t *tag);

    // ---- downloads (vxcefhandler_download.cpp)
    HRESULT OnBeforeDownload(IJSApiCefBrowser *browser, IJSApiCefDownloadItem *item,
                             const QString &suggestedName,
                             IJSApiCefBeforeDownloadCallback *callback) override;
    HRESULT OnDownloadUpdated(IJSApiCefBrowser *browser, IJSApiCefDownloadItem *item,
                              IJSApiCefDownloadItemCallback *callback) override;
    HRESULT StartDownload(const QString &url) override;
    HRESULT UpdateDownloadStatus(const JSApiDownloadStatus *status) override;
    HRESULT SendToBrowserExtension(void *value) override;
    void postBeforeDownload(const PendingDownload &download);

    // ---- keyboard, focus, developer tools (vxcefhandler_keyboard.cpp)
    HRESULT OnPreKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event, void *nativeEvent,
                          bool *isKeyboardShortcut, bool *handled) override;
    HRESULT OnKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event, void *nativeEvent,
                       bool *handled) override;
    HRESULT OnSetFocus(IJSApiCefBrowser *browser, int32_t source, bool *cancel) override;
    HRESULT SetFocusMode(int mode) override;
    int GetFocusMode() override;
    HRESULT showDevTools(const QPoint &point) override;
    HRESULT closeDevTools() override;
    bool hasDevTools() override;
    HRESULT recordFocusWnd(bool focused) override;
    void handleDevToolsShortcut(UINT message, WPARAM wParam, LPARAM lParam);

    // ---- off-screen rendering (vxcefhandler_osr.cpp)
    HRESULT GetViewRect(IJSApiCefBrowser *browser, JSApiRect *rect, bool *result) override;
    HRESULT OnPaint(IJSApiCefBrowser *browser, int32_t type, const std::vector<JSApiRect> &dirtyRects,
                    const void *buffer, int32_t width, int32_t height) override;
    HRESULT GetRootScreenRect(IJSApiCefBrowser *browser, JSApiRect *rect, bool *result) override;
    HRESULT GetScreenPoint(IJSApiCefBrowser *browser, int32_t viewX, int32_t viewY, int32_t *screenX,
                           int32_t *screenY, bool *result) override;
    HRESULT GetScreenInfo(IJSApiCefBrowser *browser, JSApiScreenInfo *info, bool *result) override;
    HRESULT OnPopupShow(IJSApiCefBrowser *browser, bool show) override;
    HRESULT OnPopupSize(IJSApiCefBrowser *browser, const JSApiRect &rect) override;
    HRESULT OnImeCompositionRangeChanged(IJSApiCefBrowser *browser, const JSApiRange &range,
                                         const std::vector<JSApiRect> &characterBounds) override;
    HRESULT OnCursorChange(IJSApiCefBrowser *browser, HCURSOR cursor, int32_t type,
                           const void *customCursorInfo) override;
    HRESULT StartDragging(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData, int32_t allowedOps,
                          int32_t x, int32_t y, bool *result) override;
    HRESULT UpdateDragCursor(IJSApiCefBrowser *browser, int32_t operation) override;
    HRESULT OnVirtualKeyboardRequested(IJSApiCefBrowser *browser, int32_t inputMode) override;
    HRESULT OnDragEnter(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData, int32_t allowedOps,
                        bool *cancel) override;
    HRESULT setDragDropEnabled(bool enabled) override;

    // ---- navigation policy (vxcefhandler_navigation.cpp)
    HRESULT OnBeforeBrowse(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                           bool userGesture, bool isRedirect, bool *cancel) override;
    HRESULT OnAddressChange(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const QString &url) override;
    HRESULT InterceptNavigation(bool intercept) override;
    HRESULT InterceptRequest(bool intercept) override;
    HRESULT InterceptReliableProtocol(bool intercept) override;
    HRESULT markBrowserDestroying() override;
    bool isBrowserDestroying();

    // ---- resource requests, one body for the client and the request handler
    //      (vxcefhandler_request.cpp)
    HRESULT GetResourceRequestHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                      IJSApiCefRequest *request, bool isNavigation, bool isDownload,
                                      const QString &requestInitiator, bool *disableDefaultHandling,
                                      IJSApiCefResourceRequestHandler **out) override;
    HRESULT OnResourceLoadComplete(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                   IJSApiCefRequest *request, IJSApiCefResponse *response,
                                   int32_t status, int64_t receivedContentLength) override;
    HRESULT OnBeforeResourceLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                 IJSApiCefRequest *request, IJSApiCefRequestCallback *callback,
                                 int32_t *returnValue) override;
    HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                               IJSApiCefRequest *request, IJSApiCefResourceHandler **out) override;
    HRESULT GetAuthCredentials(IJSApiCefBrowser *browser, const QString &originUrl, bool isProxy,
                               const QString &host, int32_t port, const QString &realm,
                               const QString &scheme, IJSApiCefAuthCallback *callback,
                               bool *handled) override;
    HRESULT GetCookieAccessFilter(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                  IJSApiCefRequest *request, IUnknown **filter) override;
    HRESULT OnResourceRedirect(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                               IJSApiCefRequest *request, IJSApiCefResponse *response,
                               QString &newUrl) override;
    HRESULT OnResourceResponse(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                               IJSApiCefRequest *request, IJSApiCefResponse *response,
                               bool *redirectOrRetry) override;
    HRESULT GetResourceResponseFilter(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                      IJSApiCefRequest *request, IJSApiCefResponse *response,
                                      IUnknown **filter) override;
    HRESULT OnProtocolExecution(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                IJSApiCefRequest *request, bool *allowOsExecution) override;
    HRESULT EnsureLocalResourceManager() override;
    bool addDataProviders(const VxDataProviderList &providers) override;
    bool addFileMappings(const VxFileMappingList &mappings, int passThrough) override;
    bool removeFileMappings(const QStringList &prefixes) override;
    HRESULT clearLocalResources() override;
    void releaseIoThreadObject();
    void releaseLocalResourceManager();
    // A counted copy of the local resource manager's holder, or null.
    vbase::qz_comptr<IUnknown> localResourceManagerHolder() const;

    // ---- certificate errors and external protocols (vxcefhandler_protocol.cpp)
    HRESULT OnCertificateError(IJSApiCefBrowser *browser, int32_t certError, const QString &requestUrl,
                               IJSApiCefSSLInfo *sslInfo, IJSApiCefRequestCallback *callback,
                               bool *handled) override;
    HRESULT SetIgnoreCertificateErrors(bool ignore) override;
    HRESULT AddReliableProtocol(const QString &scheme) override;
    HRESULT SetSchemeShowCommand(const QString &scheme, int showCommand) override;
    bool IsReliableProtocol(const QString &scheme) override;
    bool isAllowedExternalProtocol(const QString &url) const;
    bool openExternalProtocol(const QString &url);
    int showCommandForUrl(const QString &url) const;
    // A scheme the host registers must be RFC 3986 syntax; else logged.
    bool acceptScheme(const QString &scheme, const char *operation) const;

    // ---- context menus and PDF printing (vxcefhandler_menu.cpp)
    HRESULT OnBeforeContextMenu(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                IJSApiCefContextMenuParams *params, IJSApiCefMenuModel *model) override;
    HRESULT RunContextMenu(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                           IJSApiCefContextMenuParams *params, IJSApiCefMenuModel *model,
                           IJSApiCefRunContextMenuCallback *callback, bool *handled) override;
    HRESULT OnContextMenuCommand(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                 IJSApiCefContextMenuParams *params, int32_t commandId,
                                 int32_t eventFlags, bool *handled) override;
    HRESULT OnPdfPrintFinished(const QString &path, bool ok) override;

    // ---- media access (vxcefhandler_media.cpp)
    HRESULT OnRequestMediaAccessPermission(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                           const QString &origin, uint32_t permissions,
                                           IJSApiCefMediaAccessCallback *callback) override;
    HRESULT enableMediaAccessRequest(bool enabled) override;
    HRESULT enableAutoMediaAccess(bool grantAll) override;
    bool setMediaAccessPermission(int requestId, bool allow, int permissions) override;
    // Answers every parked request with a cancel, once; on close and teardown.
    void cancelParkedMediaRequests(const wchar_t *why);

    // ---- native windows (vxcefhandler_windows.cpp)
    HRESULT OnWindowMouseMove(POINT point) override;
    HRESULT OnWindowLButtonUp(POINT point) override;
    HRESULT OnWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) override;
    HRESULT SetChromeRenderWidget(HWND window) override;
    HRESULT OnChromeWidgetWinMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    HRESULT OnChromeRenderWidgetWinMessage(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) override;
    HWND getTempWindowHandle() override;
    void SubclassChromeRenderWidget(HWND window);
    void UnhookChromeWidgetWinProc();
    // Engine thread 0, from OnAfterCreated: keeps the browser's window and
    // enters it in the browser host application's chrome-widget map.
    void registerChromeWidget();
    HWND browserWindow() const { return m_browserWindow; }

    // ---- the optional smart-network library (vxcefhandler_windows.cpp)
    static HMODULE smartNetworkLibrary();
    static void *resolveSmartNetworkFunction(const char *name, bool loadIfAbsent);
    static void *getSmartNetworkInterceptor();

    // ---- readable names for error and certificate logs (vxcefhandler_names.cpp)
    static QString netErrorToString(int errorCode);
    static QString certStatusToString(uint32_t status);
    // Converts through the engine service's TimeToTimeT.
    static QString timeToString(const JSApiTime &time);
    static QString principalDisplayName(IJSApiCefX509CertPrincipal *principal);
    static QString urlWithoutQuery(const QString &url);

    // ---- network proxy and request context (vxcefhandler_proxy.cpp)
    HRESULT SetNetworkProxy(const QNetworkProxy &proxy) override;
    HRESULT ApplyNetworkProxy(const QNetworkProxy &proxy) override;
    static ProxyConfig toProxyConfig(const QNetworkProxy &proxy);
    // Whether a proxy host name can go into the engine's proxy rules: a
    // strict host name or address, without the rules' separators.
    static bool isAcceptableProxyHost(const QString &host);

    // ---- cookies (vxcefhandler_cookies.cpp)
    HRESULT SetCookie(const QString &url, const QNetworkCookie &cookie,
                      std::function<void(bool)> done) override;
    HRESULT GetCookie(const QString &url, std::function<void(QList<QNetworkCookie>)> function) override;
    HRESULT DeleteCookies(const QString &url, const QString &cookieName,
                          std::function<void(int)> completion) override;
    HRESULT FlushCookieStore(std::function<void()> function) override;
    HRESULT SetHttpCookieEnabled(bool enabled) override;
    HRESULT clearCookies() override;
    // Deletes every cookie of that name, whatever its host (a visit: the
    // engine's delete by an empty URL would take all cookies).
    HRESULT deleteCookiesNamed(const QString &name);
    // Engine thread 0: manager becomes the cookie manager once the cookies
    // set before it are handed over, through the request context's
    // extension when there is one, else set on manager one by one. With
    // keepExisting, a manager the handler already has stays.
    void adoptCookieManager(IJSApiCefCookieManager *manager, IJSApiCefRequestContextExt *extension,
                            bool keepExisting);
    int pendingCookieCount() const;

    // ---- browser creation (vxcefhandler_create.cpp)
    HRESULT CreateBrowser(std::shared_ptr<JSApiWindowInfo> windowInfo, IJSApiCefClient *client,
                          const QString &url, const JSApiBrowserSettings &settings,
                          const JSApiRequestContextSettings &contextSettings,
                          const QNetworkProxy &proxy, const QVector<VxWebViewScheme> &schemes,
                          int contextId, const QString &traceId) override;
    HRESULT CloseBrowser(bool forceClose) override;

    // ---- commands (vxcefhandler_command.cpp)
    HRESULT SetQtCefProxy(QSharedPointer<VxQtCefProxy> proxy) override;
    HRESULT GetBrowser(IJSApiCefBrowser **out) override;
    HRESULT ReleaseBrowser() override;
    bool addNamedEntry(const QString &name, const QString &first, const QString &second, bool flag,
                       const QStringList &firstList, const QStringList &secondList) override;
    bool removeNamedEntry(const QString &name) override;
    HRESULT clearNamedEntries() override;
    HRESULT enableReservedFlagA(bool enabled) override;
    HRESULT enableReservedFlagB(bool enabled) override;
    HRESULT SetExtraString(const QString &extra) override;
    HRESULT SetCustomHeaders(const QVariantMap &headers) override;
    HRESULT setAuthInfo(const QString &first, const QString &second) override;
    HRESULT registerAuthInfo() override;
    HRESULT setAllowClose(bool allow) override;
    HRESULT enableEmptyCookies(bool enabled) override;
    HRESULT enableIgnoreRedirects(bool enabled) override;
    HRESULT enableUrlAuthorizer(bool enabled) override;
    HRESULT SetCefPerfBaseTime(qint64 milliseconds) override;

    // The named entries as the handler keeps them, in order.
    std::vector<NamedEntry> namedEntries() const;
    // Gives a new browser exactly the kept entries, also when a command
    // changed them meanwhile (engine thread 0, OnAfterCreated).
    void replayNamedEntries(IJSApiCefBrowser *browser);
    // The auth-info steps of the life span (vxcefhandler_authinfo.cpp).
    void bindAuthInfo(IJSApiCefBrowser *browser);
    void reportAuthInfoTrack(IJSApiCefBrowser *browser);

    // A consistent copy of the proxy reference, for engine threads.
    QSharedPointer<VxQtCefProxy> proxy() const override;
    QSharedPointer<VxQtCefProxy> parentProxy() const;
    // A counted copy of the browser reference, taken under the browser mutex.
    vbase::qz_comptr<IJSApiCefBrowser> browser() const;
    vbase::qz_comptr<IJSApiCefCookieManager> cookieManager() const;

    // Read by tests and by neighbouring topics.
    bool originHeaderEnabled() const { return m_originHeader.load(std::memory_order_acquire); }
    bool httpCookieEnabled() const { return m_httpCookieEnabled.load(std::memory_order_acquire); }
    bool hasHostLock() const { return bool(m_hostLock); }
    bool interceptingNavigation() const { return m_interceptNavigation.load(std::memory_order_acquire); }
    bool interceptingRequests() const { return m_interceptRequest.load(std::memory_order_acquire); }
    bool ignoringCertificateErrors() const { return m_ignoreCertificateErrors.load(std::memory_order_acquire); }

private:
    // The widget's headers for the request's URL, added beside any of the
    // same name.
    void addCustomHeaders(IJSApiCefRequest *request);

    // Each mutex sits with what it guards. Members without one are atomics,
    // written once by the constructor or Init before the handler is shared,
    // or owned by one engine thread, whose callbacks assert it.

    // Written once by Init.
    std::wstring m_logTag;
    bool m_clone = false;
    int m_disposition = 0;

    // Engine objects.
    mutable std::mutex m_browserMutex;
    vbase::qz_comptr<IJSApiCefBrowser> m_browser;              // m_browserMutex
    vbase::qz_comptr<IJSApiCefCookieManager> m_cookieManager;  // m_browserMutex
    // Cookies set while there is no cookie manager, in the order set, with
    // the callbacks that answer them at the hand-over. Under the manager's
    // lock, so a cookie set during a hand-over joins it.
    struct PendingCookie {
        std::u16string url;
        JSApiCookie cookie;
        vbase::qz_comptr<IJSApiCefSetCookieCallback> callback;
    };
    std::vector<PendingCookie> m_pendingCookies;  // m_browserMutex

    // Qt side.
    mutable std::mutex m_proxyMutex;
    QSharedPointer<VxQtCefProxy> m_proxy;        // m_proxyMutex
    QSharedPointer<VxQtCefProxy> m_parentProxy;  // m_proxyMutex

    // Native windows, engine thread 0.
    HWND m_browserWindow = nullptr;      // OnBeforeClose clears it
    // Keeps the off-screen handler; OnBeforeClose drops it.
    mutable std::mutex m_osrMutex;
    vbase::qz_comptr<OsrHandlerHolder> m_osrHandlerHolder;  // m_osrMutex

    // Network.
    mutable std::mutex m_networkProxyMutex;
    QNetworkProxy m_networkProxy;  // m_networkProxyMutex

    // Protocols and request-context parameters of the next browser creation.
    mutable std::mutex m_protocolMutex;
    QSet<QString> m_reliableProtocols;        // m_protocolMutex
    QMap<QString, int> m_schemeShowCommands;  // m_protocolMutex
    mutable std::mutex m_settingsMutex;
    QString m_extraString;                    // m_settingsMutex
    QVariantMap m_customHeaders;              // m_settingsMutex
    QString m_authInfoFirst;                  // m_settingsMutex
    QString m_authInfoSecond;                 // m_settingsMutex
    // Made anew by each creation in script-API client mode; engine thread 0.
    std::shared_ptr<VBrowserClientJsApiAuthorizer> m_authorizer;

    // Held work, delivered when a proxy arrives.
    mutable std::mutex m_pendingMutex;
    QList<PendingDownload> m_pendingDownloads;  // m_pendingMutex
    PendingNavigation m_pendingNavigation;      // m_pendingMutex

    // Load state.
    mutable std::mutex m_certErrorMutex;
    std::deque<std::pair<QString, int>> m_certErrors;  // m_certErrorMutex; oldest first, the newest 256
    QSet<QString> m_warnedCertHosts;                   // m_certErrorMutex; ignored errors warned once
    mutable std::mutex m_newWindowNameMutex;
    std::wstring m_newWindowName;  // m_newWindowNameMutex

    // Resources.
    mutable std::mutex m_resourceMutex;
    vbase::qz_comptr<IUnknown> m_localResourceManagerHolder;  // m_resourceMutex; dies on thread 5

    // Interception.
    std::mutex m_interceptionMutex;
    bool m_destroying = false;  // m_interceptionMutex
    std::atomic<bool> m_authorizerMissingWarned{false};

    // Close, engine thread 0.
    bool m_windowDestroyingNotified = false;  // DoClose

    // Named entries mirrored into the browser. Every change counts a new
    // version, so a replay into a new browser sees whether it raced one.
    mutable std::mutex m_namedEntriesMutex;
    std::vector<NamedEntry> m_namedEntries;  // m_namedEntriesMutex
    uint64_t m_namedEntriesVersion = 0;      // m_namedEntriesMutex

    // Media access. The host lock is set by the constructor; the parked
    // requests are under it, and on engine thread 0 while it is null.
    struct ParkedMediaRequest {
        vbase::qz_comptr<IJSApiCefMediaAccessCallback> callback;
        uint32_t requested = 0;  // what the page asked for; a grant never exceeds it
        QString origin;
    };
    vbase::qz_comptr<IJSApiCefLock> m_hostLock;
    QHash<int, ParkedMediaRequest> m_parkedMediaRequests;  // m_hostLock
    int32_t m_mediaRequestCounter = 0;  // m_hostLock; the next id, never given twice
    void logMediaAnswer(const char *how, const QString &origin, uint32_t requested, uint32_t granted) const;

    // Request chain, engine thread 5 (releaseIoThreadObject moves itself there).
    vbase::qz_comptr<IJSApiCefResourceRequestHandlerChain> m_requestChain;
    vbase::qz_comptr<IJSApiCefResourceRequestHandler> m_appServiceHandler;
    vbase::qz_comptr<IJSApiCefResourceRequestHandler> m_appServiceExtraHandler;

    // Switches and modes: commands write them on any thread, engine callbacks
    // read them.
    std::atomic<int> m_mode{1};
    std::atomic<int> m_focusMode{1};
    std::atomic<int32_t> m_closingState{0};
    std::atomic<bool> m_interceptNavigation{false};
    std::atomic<bool> m_interceptRequest{false};
    std::atomic<bool> m_interceptReliableProtocol{false};
    std::atomic<bool> m_ignoreCertificateErrors{false};
    std::atomic<bool> m_dragDropEnabled{false};
    std::atomic<bool> m_devToolsOpen{false};
    std::atomic<bool> m_navigationVetoed{false};
    std::atomic<bool> m_reservedFlagA{false};
    std::atomic<bool> m_reservedFlagB{true};
    std::atomic<bool> m_initialLoad{true};
    std::atomic<bool> m_originHeader{false};
    std::atomic<bool> m_httpCookieEnabled{false};
    std::atomic<bool> m_proxyGone{false};
    std::atomic<bool> m_allowClose{false};
    // From OnBeforeClose until a browser is attached again.
    std::atomic<bool> m_browserClosing{false};
    std::atomic<bool> m_emptyCookies{false};
    std::atomic<bool> m_ignoreRedirects{false};
    std::atomic<bool> m_urlAuthorizer{false};
    std::atomic<bool> m_mediaAccessEnabled{false};
    std::atomic<bool> m_autoMediaAccess{false};
    std::atomic<qint64> m_perfBaseTime{0};

public:
    // ---- browser creation and its request context (vxcefhandler_create.cpp,
    //      vxcefhandler_proxy.cpp)
    void initRequestContext(const QString &url, const QNetworkProxy &proxy,
                            const QVector<VxWebViewScheme> &schemes, IJSApiCefRequestContext *context);
    // The context settings of initRequestContext before the schemes: custom
    // headers, proxy configuration, integrity, reliable protocols, extra
    // string, navigation interception.
    void handOverContextSettings(const QString &url, const QNetworkProxy &proxy,
                                 IJSApiCefRequestContextExt *extension);
    // The cookie manager of context, adopted with the pending cookies.
    void handOverCookies(IJSApiCefRequestContext *context, IJSApiCefRequestContextExt *extension);
    // The scheme factories and the local resource manager of a new context.
    void initResourceParameters(IJSApiCefRequestContextExt *contextExt, const QVector<VxWebViewScheme> &schemes);
    // Makes the context known to the host's plug-in request-context manager.
    void registerPluginContextScheme(IJSApiCefRequestContext *context);
    // The "proxy" preference entries, in the order they are set; empty when
    // the proxy sets none.
    static std::vector<std::pair<QString, QString>> proxyPreferenceEntries(const QNetworkProxy &proxy);
    static QString proxyServerText(const QNetworkProxy &proxy);
    // Trace error types of creation steps.
    enum CreateError : int32_t {
        CreateErrorNoRequestContext = 2,
        CreateErrorNoJsApiClient = 3,
        CreateErrorNoOsrHandler = 4,
        CreateErrorHostRefused = 5,
        CreateErrorNoWindowInfo = 6,
    };

    // ---- load state shared with the certificate, navigation and protocol
    //      topics (vxcefhandler_load.cpp)
    // Certificate errors by URL, one entry per error, the newest found first.
    void recordCertificateError(const QString &url, int certError);
    // Takes the newest entry of exactly that URL.
    bool takeCertificateError(const QString &url, int *certError);
    // The newest certificate error recorded for url, left in place.
    bool peekCertificateError(const QString &url, int *certError) const;
    int certificateErrorCount(const QString &url) const;
    void setNavigationVetoed(bool vetoed) { m_navigationVetoed.store(vetoed, std::memory_order_release); }
    bool navigationVetoed() const { return m_navigationVetoed.load(std::memory_order_acquire); }
    bool initialLoad() const { return m_initialLoad.load(std::memory_order_acquire); }
    // Whether the URL starts, case-sensitively, with a reliable scheme and ":".
    bool isReliableProtocolUrl(const QString &url) const;
    // The certificate-error map keeps this many entries, the newest.
    static constexpr int kMaxCertificateErrors = 256;

private:
    // ---- navigation policy steps (vxcefhandler_navigation.cpp)
    bool authorizeUrl(const QString &url, IJSApiCefBrowser *browser, IJSApiCefFrame *frame);
    void holdNavigation(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                        bool isRedirect);
    bool interceptNavigation(const QSharedPointer<VxQtCefProxy> &target, const QString &url, int transitionType,
                             int resourceType, bool userGesture, bool isRedirect, bool *destroying);
};

using VxCefHandlerObject = vbase::VComObject<VxCefHandler>;

// The provider of "qrc:" URLs: the Qt resource the URL names, finished at
// once ("resourceData"); always true.
bool readQrcResource(std::shared_ptr<IWebViewResourceProviderCallback> callback);
