#pragma once
// Private part of a web view: everything the web view knows and owns.

#include "hostapi/ivxwebview.h"
#include "hostapi/webview_values.h"
#include "platform/win32.h"
#include "base/qz_comptr.h"
#include "webview/vxcefcontainerwindow.h"
#include "webview/vxcefwebview_threadgate.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QWidget>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;
class QPaintEvent;
class QResizeEvent;
class VxCefWebView;
class VxQtCefProxy;
class VxCefOsrView;
class VCefOsrViewDelegate;
class VCefLoadUrlTrace;
struct VxBrowserCreateCache;
struct IClientHandler;
struct IJSApiCefBrowser;
struct IJSApiCefBrowserHost;
struct IJSApiBrowsersGroup;
struct IJSApiCefFrame;
struct IJSApiCefRequest;
struct IJSApiCefResponse;
struct IJSApiCefRequestCallback;
struct IJSApiCefContextMenuParams;
struct IJSApiCefMenuModel;
struct IJSApiCefRunContextMenuCallback;
struct IJSApiCefFileDialogCallback;
class VxCefHandler;
class QPoint;
namespace vacctoutsdk {
class IAuthProvider;
class IAccountWebHelper;
} // namespace vacctoutsdk
class QRect;

// A plain QObject child of the private part.
class VxCefWebViewTaskRunner : public QObject {
    Q_OBJECT
public:
    explicit VxCefWebViewTaskRunner(QObject *parent) : QObject(parent) {}
};

class VxCefWebViewPrivate : public QObject {
    Q_OBJECT
    friend class VxCefWebView;

public:
    VxCefWebViewPrivate(VxCefWebView *q, int creationFlags);
    ~VxCefWebViewPrivate() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Reached through the table so the widget's slot keeps its answer.
    virtual QList<QIcon> getFavicons();

    // Operations behind the widget's interface, by interface slot: creation in
    // vxcefwebview_private_create.cpp, loading and scripts in
    // vxcefwebview_private_navigation.cpp, switches in
    // vxcefwebview_private_settings.cpp, interception in
    // vxcefwebview_private_resources.cpp, proxy and cookies in
    // vxcefwebview_private_cookies.cpp, off-screen in vxcefwebview_private_osr.cpp.
    /*   2 */ void createBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath);
    /*   3 */ void setJSObject(QObject *object);
    /*   4 */ void navigate(const QString &url, qint64 frameId);
    /*   5 */ void navigate(const QString &url);
    /*   6 */ void navigateRequest(const QString &url, const QMap<QString, QString> &headers, const QList<QByteArray> &postData);
    /*   7 */ void reload(bool ignoreCache);
    /*   8 */ void stopLoad();
    /*   9 */ bool isLoading();
    /*  10 */ void invokeMainFrameJS(const QString &script);
    /*  11 */ bool isBrowserCreated();
    /*  14 */ void interceptLinkClickedOnMainFrame(bool intercept);
    /*  15 */ void interceptReliableProtocol(bool intercept);
    /*  16 */ void interceptRequest(bool intercept);
    /*  17 */ void interceptFullScreenModeChange(bool intercept);
    /*  18 */ QUrl getMainFrameUrl();
    /*  19 */ void setProxy(const QNetworkProxy &proxy);
    /*  20 */ void setIgnoreCertificateErrors(bool ignore);
    /*  22 */ void retrieveCookies(const QString &url, VxWebViewRetrieveCookiesCallback completion);
    /*  23 */ void deleteCookies(const QString &url, const QString &name, VxWebViewDeleteCookiesCallback completion);
    /*  24 */ void flushCookieStore(VxWebViewFlushCookiesCallback completion);
    /*  25 */ void setHttpCookieEnabled(bool enabled);
    /*  26 */ void disableScrollBar(bool disable);
    /*  27 */ void disableScrollBarX(bool disable);
    /*  28 */ void disableScrollBarY(bool disable);
    /*  29 */ QUrl getMainUrl();
    /*  30 */ bool isRenderProcessTerminated();
    /*  31 */ int getRenderProcessStatus();
    /*  32 */ QString getErrorText();
    /*  33 */ void setDragDropEnabled(bool enabled);
    /*  35 */ void setUseQOsrWidget(bool enable);
    /*  36 */ void setStartFullScreen(bool fullScreen);
    /*  37 */ void showDevTools();
    /*  38 */ void closeDevTools();
    /*  39 */ bool hasDevTools();
    /*  40 */ void inspectElementAt(const QPoint &point);
    /*  41 */ bool canGoBack();
    /*  42 */ bool canGoForward();
    /*  43 */ void goBack();
    /*  44 */ void goForward();
    /*  45 */ void addReliableProtocol(const QString &scheme);
    /*  46 */ void setSchemeShowCommand(const QString &scheme, int showCommand);
    /*  47 */ bool isReliableProtocol(const QString &scheme);
    /*  48 */ void find(int identifier, const QString &text, bool forward, bool matchCase, bool findNext);
    /*  49 */ void stopFinding(bool clearSelection);
    /*  50 */ void printToPdf(const VxWebViewPdfPrintSettings &settings, const QString &path, VxWebViewPdfPrintCallback callback);
    /*  51 */ void printToPdf(const QString &path);
    /*  52 */ void fullScreen(bool fullScreen);
    /*  53 */ bool isFullScreen();
    /*  55 */ void startDownload(const QString &url);
    /*  56 */ void sendMouseClickEvent(int x, int y, int modifiers, int button, bool mouseUp, int clickCount);
    /*  57 */ void sendMouseMoveEvent(int x, int y, int modifiers, bool mouseLeave);
    /*  58 */ void sendMouseWheelEvent(int x, int y, int modifiers, int deltaX, int deltaY);
    /*  59 */ void addCustomScheme(const VxWebViewScheme &scheme);
    /*  60 */ void notify(int what);
    /*  61 */ HWND getBrowserWidgetHwnd();
    /*  62 */ void setPopupPolicy(const VxWebViewPopupPolicy &policy);
    /*  63 */ void initBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath);
    /*  65 */ void setFocusMode(int mode);
    /*  66 */ void setAppId(const QString &appId);
    /*  67 */ QString getAppId();
    /*  68 */ void setCefPerfBaseTime(qint64 milliseconds);
    /*  69 */ void setJsApiClient(IJSApiBrowsersGroup *client, int mode);
    /*  70 */ QString getTitle();
    /*  81 */ bool addLocalResources(const QMap<QString, VxWebViewResourceProvider> &providers);
    /*  82 */ bool addLocalResources(const QList<QPair<QString, QString>> &mappings, int flags);
    /*  83 */ bool removeLocalResources(const QStringList &prefixes);
    /*  84 */ void clearLocalResources();
    /*  85 */ void addLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings);
    /*  86 */ void removeLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings);
    /*  87 */ void clearLocalFaviconMapping();
    /*  88 */ QVariantMap getBrowserTraceInfo();
    /*  89 */ void setBrowserTraceInfo(const QString &key, const QVariant &value);
    /*  90 */ QVariantMap getBrowserTraceIds();
    /*  91 */ bool setBrowserTraceIds(const QMap<QString, QString> &ids);
    /*  92 */ void setBrowserSwitch1(bool on);
    /*  93 */ void clearCookies();
    /*  94 */ void setBrowserSwitch2(bool on);
    /*  95 */ void setDpiScaleEnabled(bool enabled);
    /*  96 */ void enableRedrawOnPaint(bool enabled);
    /*  97 */ void markBrowserDestroying();
    /*  98 */ bool setWebViewBackgroundColor(int r, int g, int b);
    /*  99 */ void setBrowserSwitch3(bool on);
    /* 100 */ bool addNamedEntry(const QString &name, const QString &value1, const QString &value2, bool flag, const QStringList &list1, const QStringList &list2);
    /* 101 */ bool removeNamedEntry(const QString &name);
    /* 102 */ void clearNamedEntries();
    /* 103 */ void setWebViewApiIntegrity(int value);
    /* 104 */ void setExtraString(const QString &value);
    /* 105 */ void setCustomHeaders(const QVariantMap &headers);
    /* 106 */ void setAttachAuthCookies(bool attach);
    /* 107 */ void setDownloadStatusCallback(VxWebViewDownloadStatusCallback callback);
    /* 108 */ void changeDownloadOption(intptr_t option);
    /* 109 */ void enableReservedFlagA(bool on);
    /* 110 */ void enableMediaAccessRequest(bool on);
    /* 111 */ void enableAutoMediaAccess(bool grantAll);
    /* 112 */ bool setMediaAccessPermission(int requestId, bool allow, int permissions);
    /* 114 */ void forceCreateFlag();
    /* 115 */ void setHostValue(int value);
    /* 116 */ void setCreateWindowFlag();
    /* 117 */ void SetAccessibilityState(bool on);
    /* 118 */ void modifyLocation(const QString &url);
    /* 119 */ void setWebViewExtensionAuthInfo(const QString &first, const QString &second);
    /* 120 */ void setBrowserSettingValue(int value);
    /* 121 */ void setDefaultBackgroundColor(const QString &colour);
    /* 122 */ void setMinimumFontSize(int size);
    /* 123 */ void setAllowClose(bool allow);
    /* 124 */ void enableEmptyCookies(bool on);
    /* 125 */ void enableIgnoreRedirects(bool on);
    /* 126 */ void enableUrlAuthorizer(bool on);
    /* 127 */ void enableReservedFlagB(bool on);
    /* 129 */ void setCreateBrowserValue(int value);
    /* 130 */ VxWebViewAttributes getWebViewAttributes();
    /* 131 */ void setWebViewAttributes(VxWebViewAttributes attributes);
    /* 132 */ std::shared_ptr<VCefOsrViewDelegate> getCefOsrViewDelegate();
    void setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback completion);
    void setOsrEnable(bool enable);

    // Account integration (vxcefwebview_private_cookies.cpp).
    // Hands the account component the functions that sign this view's
    // pages in; its answer, false when it was not asked.
    bool tryAttachAuthCookies();
    // Whether the load of url, the account login page of a signed-in user,
    // must be stopped and redone.
    bool intercepWebviewLogin(const QString &url);
    void reportLoginFail(bool result, const QString &url);
    vacctoutsdk::IAuthProvider *getAuthProvider();
    vacctoutsdk::IAccountWebHelper *getAccountWebHelper();

    // Zoom (vxcefwebview_private_page.cpp), as a level (factor = 1.2 to the
    // power of the level).
    void setZoomLevel(double level);
    double getZoomLevel() const;

    // Widget events (vxcefwebview_private.cpp, painting and resizing in
    // vxcefwebview_private_container.cpp).
    void updateWinId();
    WId getWinId();
    void paintEvent(QPaintEvent *event);
    void resizeEvent(QResizeEvent *event);
    bool nativeEvent(void *message, long *result);

    void setParentClassName(const QString &name);
    QString parentClassName() const;
    int creationFlags() const { return m_creationFlags; }

    // Load trace and reports (vxcefwebview_private.cpp).
    // False when the view went meanwhile (a host deleted it while holding
    // the record): the caller must not touch this object any more.
    bool updateLoadUrlTrace(int stage, const QVariantMap &values);
    // Hands the load-trace record to the host's context of this browser.
    void updateLoadUrlTraceToHost();
    void postLoadUrlTrace(const VCefLoadUrlTrace &record, const QString &appId, const QString &bSession);
    int getPostLoadUrlTraceRate(const QString &appId);
    int getPostLoadUrlTraceAppReportRate(QLatin1String listKey, const QString &appId);
    QStringList getPostLoadUrlTraceAppRateList(QLatin1String listKey);
    // False when a receiver of the failed-state signal destroyed the view.
    bool postWebStateEvent(const QString &event, const QVariantMap &values);
    void postPerfTrace(const QString &event, const QVariantMap &values);
    void postDcGeneralEvent(const QString &name, const QHash<QString, QString> &values);

    // Read by the handler and the proxy (vxcefwebview_private.cpp; the
    // download-status function in vxcefwebview_private_download.cpp).
    QString getTraceId();
    // A copy of the download-status function, for the proxy to publish.
    VxWebViewDownloadStatusCallback downloadStatusCallback();
    IJSApiBrowsersGroup *getJsApiClient() const { return m_jsApiClient.get(); }
    int getJsApiClientMode() const { return m_jsApiClientMode; }
    bool isWebviewVisible() const;
    void invokeDelayedJS();

    // ---- focus, activation and full screen (vxcefwebview_private_focus.cpp)
    // m_browser gives a browser host.
    bool hasBrowserHost() const;
    // WS_POPUP is set on the window.
    static bool isPopupWindow(HWND window);
    // The engine's own window while off-screen without the Qt widget (it
    // follows the widget by hand), else null.
    HWND separateEngineWindow();
    // Windows 10 or later; asked once per process.
    static bool isWindows10OrLater();

private:
    // The top-level window is watched while it is the widget's.
    void watchTopLevel();
    void watchIpcEventHub();
    void unwatchAll();
    void handleBrowserFailureEvent(QEvent *event);
    // Drops the focus-map entries of the browser window this web view
    // recorded.
    void dropFocusRecord();
    QPointer<QWidget> m_watchedTop;
    QPointer<QObject> m_ipcEventHub;
    HWND m_focusRecordedWindow = nullptr;

public:

public slots:
    void OnCurrentAccountChanged();
    void OnDownloadFaviconFinished(QNetworkReply *reply);
    void processFocusEvent();
    void focusInWebView(bool focus);
    void onContainerExitFullScreen();

private:
    // Members in declaration order. Engine-side objects (handler, browser,
    // proxy, trace record, creation cache, off-screen view) are made by the
    // browser-creation code; until then they stay null.
    qz_stdptr<IClientHandler> m_cefHandler;   // one reference
    qz_stdptr<IJSApiCefBrowser> m_browser;    // one reference while held
    // Members that other threads may read (see vxcefwebview_threadgate.h):
    // the host asks for them from any thread.
    vxcef::Published<bool> m_hasBrowser;      // m_browser is set
    WId m_winId = 0;
    QSharedPointer<VxQtCefProxy> m_proxy;
    double m_zoomLevel = 0.0;
    VxCefWebView *m_public = nullptr;
    QUrl m_loadedUrl;
    vxcef::Published<QUrl> m_url;
    VxCefWebViewTaskRunner *m_taskRunner = nullptr;
    vxcef::Published<int> m_renderProcessStatus{-1};
    vxcef::Published<QString> m_errorText;
    bool m_scrollBarXDisabled = false;
    bool m_scrollBarYDisabled = false;
    HWND m_containerWindow = nullptr;
    bool m_osrEnabled = false;
    bool m_useQOsrWidget = false;
    bool m_fullScreen = false;
    bool m_interceptFullScreen = false;
    bool m_adoptedHandler = false;
    bool m_invokeDelayed = false;
    bool m_attachAuthCookies = false;
    QVector<VxWebViewScheme> m_pendingSchemes;
    QList<std::function<void()>> m_delayedCalls;
    QNetworkAccessManager *m_networkManager = nullptr;
    QStringList m_pendingScripts;
    VxWebViewPopupPolicy m_popupPolicy;
    QList<QIcon> m_favicons;
    vxcef::Published<QString> m_title;
    vxcef::Published<QString> m_appId;
    QString m_loginIdentity;
    QString m_parentClassName;
    qint64 m_perfBaseTime = 0;
    bool m_browserRequested = false;
    int m_hostValue = 0;
    bool m_hostValueSet = false;
    int m_jsApiClientMode = -1;
    qz_stdptr<IJSApiBrowsersGroup> m_jsApiClient;  // one reference
    VCefLoadUrlTrace *m_loadUrlTrace = nullptr;
    bool m_browserSwitch1 = false;
    bool m_browserSwitch2 = false;
    bool m_dpiScaleEnabled = true;
    bool m_redrawOnPaint = false;
    bool m_browserSwitch3 = true;
    QString m_defaultBackgroundColor;
    uint32_t m_backgroundColor = 0;
    // At most one zoom waits while calls are deferred; a later level
    // replaces the one waiting.
    bool m_zoomDeferred = false;
    double m_deferredZoomLevel = 0.0;
    // Set on the Qt thread, read by download reports from engine threads.
    std::mutex m_downloadStatusMutex;
    VxWebViewDownloadStatusCallback m_downloadStatusCallback;
    VxBrowserCreateCache *m_createCache = nullptr;
    QList<QPair<QString, QString>> m_faviconMappings;
    int m_minimumFontSize = -1;
    int m_creationFlags = 0;
    int m_browserSettingValue = 0;
    int m_createBrowserValue = -1;
    // Signals of the widget being raised right now, and the teardown: a view
    // destroyed by a receiver sends no failed state as it goes, which would
    // reach that receiver again inside its own delete.
    int m_emitting = 0;
    bool m_destroying = false;
    bool m_forceCreateFlag = false;
    bool m_createWindowFlag = false;
    bool m_containerCreated = false;
    VxWebViewAttributes m_attributes = VxWebViewAttr_Default;
    std::shared_ptr<VxCefOsrView> m_osrView;
    std::shared_ptr<VCefOsrViewDelegate> m_osrViewDelegate;

public:
    // Callback targets: what the proxy calls on the Qt thread while this
    // object is alive, by proxy slot. Arguments as the proxy receives them;
    // a browser passed as a raw pointer is valid for the call only. Mostly in
    // vxcefwebview_private_events.cpp; file dialogs in
    // vxcefwebview_private_filedialog.cpp, focus and mouse notices in
    // vxcefwebview_private_focus.cpp, the cursor in vxcefwebview_private_osr.cpp,
    // context menus in vxcefwebview_private_menu.cpp.
    void OnBrowserCreated(qz_stdptr<IJSApiCefBrowser> browser);
    void OnRenderViewReady();
    void OnRenderAbnormalTerminate(int status);
    void OnPopupWindow(const QString &url, qlonglong frameId, VxWebViewWindowOpenDisposition disposition);
    void OnLoadStart(VxWebViewFrame *frame);
    void OnLoadFinished(IJSApiCefBrowser *browser, bool isMain, qlonglong frameId, const QString &url, int statusCode);
    void OnLoadError(bool isMain, qlonglong frameId, const QString &failedUrl, const QString &errorText, int errorCode);
    void OnLinkClicked(const QString &url, qlonglong frameId);
    void OnChromeWidgetWinMessage(uint window, uint message, uint wParam, uint lParam);
    void OnChromeRenderWidgetWinMessage(uint window, uint message, uint wParam, uint lParam);
    void OnBeforeResourceLoad(qz_stdptr<IJSApiCefBrowser> browser, qz_stdptr<IJSApiCefFrame> frame,
                              qz_stdptr<IJSApiCefRequest> request, qz_stdptr<IJSApiCefRequestCallback> callback);
    void OnTitleChange(const QString &title);
    void OnFaviconURLChange(const QStringList &urls);
    void OnAddressChange(IJSApiCefBrowser *browser, const QString &url);
    void OnFullscreenModeChange(bool fullScreen);
    void OnJavaScriptException(const VxWebViewJavaScriptException &exception);
    void OnBeforeDownload(const VxWebViewDownloadItem &item, const QString &suggestedName,
                          QSharedPointer<VxWebViewBeforeDownloadCallback> callback);
    void OnDownloadUpdated(const VxWebViewDownloadItem &item, QSharedPointer<VxWebViewDownloadItemCallback> callback);
    void OnRequestMediaAccessPermission(bool isMainFrame, qlonglong frameId, const QString &origin, uint permissions, int requestId);
    void OnDragEnter(const QStringList &fileNames);
    void OnFindResult(int identifier, int count, const QRect &selection, int activeMatchOrdinal, bool finalUpdate);
    void OnPdfPrintFinished(const QString &path, bool ok);
    void OnPreKeyBoardEvent(int modifiers, int keyCode, int type);
    void OnKeyBoardEvent(int modifiers, int keyCode, int type);
    void OnBeforeContextMenu(qz_stdptr<IJSApiCefContextMenuParams> params, qz_stdptr<IJSApiCefMenuModel> model);
    void OnRunContextMenu(qz_stdptr<IJSApiCefContextMenuParams> params, qz_stdptr<IJSApiCefMenuModel> model,
                          qz_stdptr<IJSApiCefRunContextMenuCallback> callback);
    bool OnContextMenuCommand(qz_stdptr<IJSApiCefContextMenuParams> params, int commandId, int eventFlags);
    // The host's value of the engine's parameters, read in the engine's order;
    // position 1 is the raw engine object, valid while its callback runs.
    static VxWebViewContextParams toContextParams(qz_stdptr<IJSApiCefContextMenuParams> params);
    void OnNewBrowserWindowCreated(VxCefHandler *handler, const QString &windowName);
    // Whether a container of this widget waits for the clone of that name
    // with a web view that has neither browser nor clone yet.
    bool cloneContainerWaiting(const QString &name) const;
    void OnWindowDestroying();
    void OnConsoleMessage(const QString &message, const QString &source, int line);
    void OnOpenURLFromTab(const VxWebViewOpenURLContext &context, bool &handled);
    void OnBeforeBrowser(bool &allow, const QString &url);
    void OnInterceptReliableProtocol(const QString &url);
    void OnInterceptBrowser(bool &allow, const QString &url, int transitionType, int resourceType, bool userGesture, bool isRedirect);
    void OnResourceLoadError(const QString &url, int resourceType);
    void OnResourceLoadComplete(const QString &url, int resourceType, const QString &method, int status, int httpCode,
                                int netError, const QString &ip, int port, int durationMs);
    void OnResourceLoadComplete(qz_stdptr<IJSApiCefBrowser> browser, qz_stdptr<IJSApiCefFrame> frame,
                                qz_stdptr<IJSApiCefRequest> request, qz_stdptr<IJSApiCefResponse> response);
    void OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward);
    void OnBeforeBrowser(const QString &url, bool userGesture, bool isRedirect);
    void OnBeforeResourceLoad();
    void OnResourceRedirect(qz_stdptr<IJSApiCefBrowser> browser, qz_stdptr<IJSApiCefFrame> frame,
                            qz_stdptr<IJSApiCefRequest> request, const QString &newUrl);
    // Answers the page's file request exactly once: cancelled unless it
    // ends with paths (handled true then).
    void OnFileDialog(int mode, const QString &title, const QString &defaultPath, const QStringList &acceptFilters,
                      qz_stdptr<IJSApiCefFileDialogCallback> callback, bool &handled);
    static QString buildFileDialogFilters(const QStringList &acceptFilters);
    // The paths chosen in the host's cloud dialog; empty when cancelled or
    // when the dialog library is not there.
    static QStringList showCloudFileDialog(QWidget *parent, bool execFlag, const QString &title,
                                           const QString &initialDir, const QString &initialName,
                                           const QString &filters, bool multiSelect, const QString &businessFrom);
    // Shows a local folder in the file manager; false, opening nothing, for
    // anything else.
    static bool checkFileDialogPath(const QUrl &url);
    void OnMainResourceVerificationFailed(const QString &url);
    void recordFocusWnd(bool focused);
    bool isActiveWindow();
    void OnBeforeClose();
    void notifyBrowserMouseMove(const QPoint &point);
    void notifyBrowserLButtonUp(const QPoint &point);
    void syncBrowserLbuttonUp();
    void onBrowserException(int code);
    void OnGetCustomHeader(const QUrl &url, QMap<QString, QString> &headers);
    void OnGetCustomHeaderPartial(const QUrl &url, QMap<QString, QString> &headers);
    void OnCursorChange(int cursorType);

    // Raises a signal of the widget; false when a receiver destroyed the
    // widget, and this object with it. Every signal goes out through here
    // (vxcefwebview_emit.h).
    template <typename... Params, typename... Args>
    bool emitToView(void (VxCefWebView::*signal)(Params...), Args &&...args);

    // Construction, teardown and deferral (vxcefwebview_private.cpp).
    void touchHostBrowserApp();
    IClientHandler *cefHandler() const { return m_cefHandler.get(); }
    QSharedPointer<VxQtCefProxy> proxy() const { return m_proxy; }
    VCefLoadUrlTrace *loadUrlTrace() const { return m_loadUrlTrace; }
    bool invokeDelayed() const { return m_invokeDelayed; }
    void setInvokeDelayed(bool delayed) { m_invokeDelayed = delayed; }
    int delayedCallCount() const { return m_delayedCalls.size(); }
    // Stores call while deferral is on; answers whether it did.
    bool deferCall(std::function<void()> call);
    // Test seam: hold a browser as if the engine had attached it.
    void setBrowserForTest(IJSApiCefBrowser *browser);
    uint32_t backgroundColor() const { return m_backgroundColor; }
    bool hostValueSet() const { return m_hostValueSet; }
    int hostValue() const { return m_hostValue; }

    // ---- container window (vxcefwebview_private_container.cpp)
public:
    // Creates the hidden container once (later calls do nothing) and colours it.
    void createContainerWindow();
    void alignThreadDpiAwareness();
    // "VCefContainerWindow", registering the class on the first call.
    static std::wstring containerWindowClassName();
    void setContainerWindowBackgroundColor();
    QColor containerBackgroundColor();
    // Places the engine window at position and the container at the origin,
    // both sized to size plus the host's scaling pixels; nothing without a
    // browser host.
    void updateContainerGeometry(const QPoint &position, const QSize &size, int flags);
    // Moves the container under parent; a failure is logged with its error.
    bool setContainerWindowParent(HWND parent);
    void showContainerWindow();
    void hideContainerWindow();
    // Destroys the container now; the engine window still inside it is
    // moved to the message-only parent first.
    void destroyContainerWindow();

private:
    HWND browserWindowHandle() const;
    // The browser's host, or null without a browser or host.
    qz_stdptr<IJSApiCefBrowserHost> browserHost() const;

    std::unique_ptr<VxCefContainerWindow> m_container; // owns m_containerWindow

    // ---- browser attachment (vxcefwebview_private_attach.cpp; holding the
    //      browser and its main URL in vxcefwebview_private_navigation.cpp)
public:
    // Adopts the handler (and its browser) of a pop-up clone.
    void setHandler(VxCefHandler *handler);
    // Hands the pop-up policy's first two flags to the browser extension.
    void sendPopupPolicyToBrowser();

private:
    // Keeps one counted reference to the browser in m_browser.
    void holdBrowser(IJSApiCefBrowser *browser);
    void storeMainUrl(const QString &url);
    friend struct VxCefWebViewPrivateTestAccess;

public:
    // ---- browser creation request (vxcefwebview_private_create.cpp)
    void createBrowserAfterBrowserAppInit(bool ok, class VxHostBrowserApp *app, const QString &url,
                                          const QNetworkProxy &proxy, const QString &cachePath,
                                          const QString &cookiePath, QVector<VxWebViewScheme> schemes);
    bool registerSchemeHandlers(const VxWebViewScheme &scheme);
    static std::wstring browserWindowName();
    void getBrowserWindowInfo(QString *name, bool *osr, bool *createWindowFlag);
    static bool parseColor(const QString &text, uint32_t &argb);
    // The last creation request, null before the first.
    const VxBrowserCreateCache *createCache() const { return m_createCache; }
    const QVector<VxWebViewScheme> &pendingSchemes() const { return m_pendingSchemes; }
    // The engine's before-close of the browser reached this object: a
    // request that waited for the earlier browser to go is sent now.
    void browserClosed();
    // The request that went out has ended: its browser arrived, or it
    // failed and none will come. A request kept meanwhile is sent now.
    void creationEnded();
public slots:
    void handleRetryRestorePage();

private:
    // One browser per handler at a time: a request made while a browser is
    // held closes that browser first and waits for its before-close, so the
    // handler never holds two browsers and the earlier one is not left alive;
    // one made while a request is on its way waits for that one to end.
    struct Request {
        QString url;
        QNetworkProxy proxy;
        QString cachePath;
        QString cookiePath;
    };
    bool creationUnderWay() const;
    void closeForNewRequest(const Request &request);
    void sendWaitingRequest();
    bool m_creationPending = false;                // a request went out and has not ended yet
    qz_stdptr<IJSApiCefBrowser> m_closingBrowser;  // closed for a new request, before-close not seen yet
    std::unique_ptr<Request> m_waitingRequest;     // the newest request, sent once neither of the above holds

    // ---- favicons (vxcefwebview_private_favicon.cpp)
public:
    bool matchFaviconMapping(const QString &url);
    bool handleFaviconMapping(const QString &url, const QPair<QString, QString> &mapping);
    // An SVG body rendered at every favicon size.
    static bool makeFaviconIcon(const QByteArray &data, QIcon &icon);
    static bool isSvgData(const QByteArray &data);
    static QIcon svgToIcon(const QByteArray &data, const QList<QSize> &sizes);
    // The deadline of a whole favicon download (15 s). Test seam: a test
    // that waits a deadline out shortens it; 0 or less restores 15 s.
    static int faviconDeadlineMs();
    static void setFaviconDeadlineForTesting(int ms);

private:
    void startFaviconDownload(const QString &url, quint64 report);
    // The one place faviconChange is emitted; nothing of this object is
    // touched after it.
    void publishFavicons(const QList<QIcon> &icons);

    // Number of the newest favicon report; older replies change nothing.
    quint64 m_faviconReport = 0;
};
