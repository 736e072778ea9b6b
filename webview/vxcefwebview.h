/*
 * Takes host calls through the numbered interface slots and sends load progress, titles, downloads
 * and failures back out as Qt signals. The private part raises its signals through emitToView,
 * which notices when a receiver has destroyed the widget half-way. Operations ask the thread gate
 * before they touch the private part, so a new one has to start there as well. The drag state, the
 * drag and click regions and the container pointer live in the widget itself. The QWidget base
 * must be complete before the private part is made, because that constructor already sets an
 * attribute, installs an event filter and connects a signal on it.
 */
#pragma once
// The web-view widget the host receives: a Qt widget implementing the host's
// interface. It owns the private part and forwards every operation to it,
// relays a few widget events, carries the signals the host observes, keeps
// the frameless-window drag state and shows the failed page.

#include "hostapi/host_widgets.h"
#include "hostapi/ivxwebview.h"
#include "hostapi/webview_values.h"
#include "webview/vxcefwebview_threadgate.h"
#include "browserhost/vxcefwebview_types.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

// The private part can stay incomplete here because QSharedPointer records how to delete the
// object when it takes it over, not where the pointer is declared or copied.
class VxCefHandler;
class VxCefWebViewPrivate;

// QWidget has to stay the first base, because moc expects the QObject side first. The interface is
// a second base at a different address, so converting between the two needs a C++ cast; a detour
// through void* would give a wrong pointer.
class VxCefWebView : public QWidget, public IVxWebView {
    Q_OBJECT

public:
    VxCefWebView(QWidget *parent, VxCefWebViewContainer *container, Qt::WindowFlags flags, int creationFlags);
    // Ends the private part too, whose destructor reports the state, takes the browser window out
    // of the widget's tree and closes it by force. When a receiver causes this from inside one of
    // the private part's signals, containerStateFailed is not raised on the way out.
    ~VxCefWebView() override;

    VxCefWebViewContainer *container() const { return m_container; }
    // Borrowed pointer that dies with the view, and a signal receiver may cause that. Code that
    // needs it across an emission should hold it in a QPointer, as emitToView does.
    VxCefWebViewPrivate *webViewPrivate() const { return m_private.data(); }

    // Called by the private when the browser reports an exception: shows
    // the failed page and reports the code; false when a receiver destroyed
    // this view.
    bool handleBrowserException(int code);

    // Adopts the handler of a pop-up clone (the private does the work).
    void setHandler(VxCefHandler *handler);
    // The container's custom request headers for url, added to headers;
    // without a container the map stays as it is.
    void requestCustomHeader(const QUrl &url, QMap<QString, QString> &headers);
    void requestCustomHeaderPartial(const QUrl &url, QMap<QString, QString> &headers);

    // Frameless-window drag, fed with mouse moves and left-button releases
    // over the browser's windows (widget coordinates).
    void setMousePressed(bool pressed);
    void dragMoveWindow(const QPoint &p);
    static void defaultMoveWindow(QWidget *from, const QPoint &delta);
    // Where a maximized window goes when a drag restores it (y is always 0).
    static QPoint restoredDragPosition(int cursorX, int maximizedWidth, int restoredWidth);
    // The window defaultMoveWindow moves: the first window from `from` up
    // that is not marked "SubOwnedWindowFlag".
    static QWidget *dragTargetWindow(QWidget *from);

    // Every image of an ICO body, in one icon.
    static bool icoToQicon(const QByteArray &data, QIcon &icon);

    bool reservedWidgetFlag() const { return m_reservedWidgetFlag; }
    // The widget's own record. The private part decides about native window ids by its separate
    // m_osrEnabled, so this getter can't stand in for that one.
    bool osrRequested() const { return m_osrRequested; }
    VxWebFailedPage *failedPage() const { return m_failedPage; }
    // Returns a snapshot: QList shares its data until one side changes, so the call is cheap, and
    // regions added later don't show up in a list already returned.
    QList<QRect> dragRegions() const { return m_dragRegions; }
    QList<QRect> clickRegions() const { return m_clickRegions; }

    // IVxWebView, in slot order.
    /*   0 */ void Destroy() override;
    /*   1 */ QWidget *widget() override;
    /*   2 */ void createBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath) override;
    /*   3 */ void setJSObject(QObject *object) override;
    /*   4 */ void navigate(const QString &url, qint64 frameId) override;
    /*   5 */ void navigate(const QString &url) override;
    /*   6 */ void navigateRequest(const QString &url, const QMap<QString, QString> &headers, const QList<QByteArray> &postData) override;
    /*   7 */ void reload(bool ignoreCache) override;
    /*   8 */ void stopLoad() override;
    /*   9 */ bool isLoading() override;
    /*  10 */ void invokeMainFrameJS(const QString &script) override;
    /*  11 */ bool isBrowserCreated() override;
    /*  12 */ void setZoomFactor(double factor) override;
    /*  13 */ double getZoomFactor() override;
    /*  14 */ Q_INVOKABLE void interceptLinkClickedOnMainFrame(bool intercept) override;
    /*  15 */ void interceptReliableProtocol(bool intercept) override;
    /*  16 */ void interceptRequest(bool intercept) override;
    /*  17 */ void interceptFullScreenModeChange(bool intercept) override;
    /*  18 */ QUrl getMainFrameUrl() override;
    /*  19 */ void setProxy(const QNetworkProxy &proxy) override;
    /*  20 */ void setIgnoreCertificateErrors(bool ignore) override;
    /*  21 */ void setCookie(const QString &url, const QNetworkCookie &cookie, VxWebViewSetCookieCallback completion) override;
    /*  22 */ void retrieveCookies(const QString &url, VxWebViewRetrieveCookiesCallback completion) override;
    /*  23 */ void deleteCookies(const QString &url, const QString &name, VxWebViewDeleteCookiesCallback completion) override;
    /*  24 */ void flushCookieStore(VxWebViewFlushCookiesCallback completion) override;
    /*  25 */ void setHttpCookieEnabled(bool enabled) override;
    /*  26 */ void disableScrollBar(bool disable) override;
    /*  27 */ void disableScrollBarX(bool disable) override;
    /*  28 */ void disableScrollBarY(bool disable) override;
    /*  29 */ QUrl getMainUrl() override;
    /*  30 */ bool isRenderProcessTerminated() override;
    /*  31 */ int getRenderProcessStatus() override;
    /*  32 */ QString getErrorText() override;
    /*  33 */ void setDragDropEnabled(bool enabled) override;
    /*  34 */ void setOsrEnable(bool enable) override;
    /*  35 */ void setUseQOsrWidget(bool enable) override;
    /*  36 */ void setStartFullScreen(bool fullScreen) override;
    /*  37 */ void showDevTools() override;
    /*  38 */ void closeDevTools() override;
    /*  39 */ bool hasDevTools() override;
    /*  40 */ void inspectElementAt(const QPoint &point) override;
    /*  41 */ bool canGoBack() override;
    /*  42 */ bool canGoForward() override;
    /*  43 */ void goBack() override;
    /*  44 */ void goForward() override;
    /*  45 */ void addReliableProtocol(const QString &scheme) override;
    /*  46 */ void setSchemeShowCommand(const QString &scheme, int showCommand) override;
    /*  47 */ bool isReliableProtocol(const QString &scheme) override;
    /*  48 */ void find(int identifier, const QString &text, bool forward, bool matchCase, bool findNext) override;
    /*  49 */ void stopFinding(bool clearSelection) override;
    /*  50 */ void printToPdf(const VxWebViewPdfPrintSettings &settings, const QString &path, VxWebViewPdfPrintCallback callback) override;
    /*  51 */ void printToPdf(const QString &path) override;
    /*  52 */ void fullScreen(bool fullScreen) override;
    /*  53 */ bool isFullScreen() override;
    /*  54 */ void focusInWebView(bool focus) override;
    /*  55 */ void startDownload(const QString &url) override;
    /*  56 */ void sendMouseClickEvent(int x, int y, int modifiers, int button, bool mouseUp, int clickCount) override;
    /*  57 */ void sendMouseMoveEvent(int x, int y, int modifiers, bool mouseLeave) override;
    /*  58 */ void sendMouseWheelEvent(int x, int y, int modifiers, int deltaX, int deltaY) override;
    /*  59 */ void addCustomScheme(const VxWebViewScheme &scheme) override;
    /*  60 */ void notify(int what) override;
    /*  61 */ HWND getBrowserWidgetHwnd() override;
    /*  62 */ void setPopupPolicy(const VxWebViewPopupPolicy &policy) override;
    /*  63 */ void initBrowser(const QString &url, const QNetworkProxy &proxy, const QString &cachePath, const QString &cookiePath) override;
    /*  64 */ void setInvokeDelayed(bool delayed) override;
    /*  65 */ void setFocusMode(int mode) override;
    /*  66 */ void setAppId(const QString &appId) override;
    /*  67 */ QString getAppId() override;
    /*  68 */ void setCefPerfBaseTime(qint64 milliseconds) override;
    /*  69 */ void setJsApiClient(IJSApiBrowsersGroup *client, int mode) override;
    /*  70 */ QString getTitle() override;
    /*  71 */ QList<QIcon> getFavicons() override;
    /*  72 */ void addDragRegion(const QRect &rect) override;
    /*  73 */ void addClickRegion(const QRect &rect) override;
    /*  74 */ void clearDragRegions() override;
    /*  75 */ void clearClickRegions() override;
    /*  76 */ bool isInDragRegion(const QPoint &point) override;
    /*  77 */ bool isInClickRegion(const QPoint &point) override;
    /*  78 */ bool isDragging() override;
    /*  79 */ QPoint dragOrigin() override;
    /*  80 */ void reserved(void *unused) override;
    /*  81 */ bool addLocalResources(const QMap<QString, VxWebViewResourceProvider> &providers) override;
    /*  82 */ bool addLocalResources(const QList<QPair<QString, QString>> &mappings, int flags) override;
    /*  83 */ bool removeLocalResources(const QStringList &prefixes) override;
    /*  84 */ void clearLocalResources() override;
    /*  85 */ void addLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings) override;
    /*  86 */ void removeLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings) override;
    /*  87 */ void clearLocalFaviconMapping() override;
    /*  88 */ QVariantMap getBrowserTraceInfo() override;
    /*  89 */ void setBrowserTraceInfo(const QString &key, const QVariant &value) override;
    /*  90 */ QVariantMap getBrowserTraceIds() override;
    /*  91 */ bool setBrowserTraceIds(const QMap<QString, QString> &ids) override;
    /*  92 */ void setBrowserSwitch1(bool on) override;
    /*  93 */ void clearCookies() override;
    /*  94 */ void setBrowserSwitch2(bool on) override;
    /*  95 */ void setDpiScaleEnabled(bool enabled) override;
    /*  96 */ void enableRedrawOnPaint(bool enabled) override;
    /*  97 */ void markBrowserDestroying() override;
    /*  98 */ bool setWebViewBackgroundColor(int r, int g, int b) override;
    /*  99 */ void setBrowserSwitch3(bool on) override;
    /* 100 */ bool addNamedEntry(const QString &name, const QString &value1, const QString &value2, bool flag, const QStringList &list1, const QStringList &list2) override;
    /* 101 */ bool removeNamedEntry(const QString &name) override;
    /* 102 */ void clearNamedEntries() override;
    /* 103 */ void setWebViewApiIntegrity(int value) override;
    /* 104 */ void setExtraString(const QString &value) override;
    /* 105 */ void setCustomHeaders(const QVariantMap &headers) override;
    /* 106 */ void setAttachAuthCookies(bool attach) override;
    /* 107 */ void setDownloadStatusCallback(VxWebViewDownloadStatusCallback callback) override;
    /* 108 */ void changeDownloadOption(intptr_t option) override;
    /* 109 */ void enableReservedFlagA(bool on) override;
    /* 110 */ void enableMediaAccessRequest(bool on) override;
    /* 111 */ void enableAutoMediaAccess(bool grantAll) override;
    /* 112 */ bool setMediaAccessPermission(int requestId, bool allow, int permissions) override;
    /* 113 */ void showCloseButton(bool show) override;
    /* 114 */ void forceCreateFlag() override;
    /* 115 */ void setHostValue(int value) override;
    /* 116 */ void setCreateWindowFlag() override;
    /* 117 */ void SetAccessibilityState(bool on) override;
    /* 118 */ void modifyLocation(const QString &url) override;
    /* 119 */ void setWebViewExtensionAuthInfo(const QString &first, const QString &second) override;
    /* 120 */ void setBrowserSettingValue(int value) override;
    /* 121 */ void setDefaultBackgroundColor(const QString &colour) override;
    /* 122 */ void setMinimumFontSize(int size) override;
    /* 123 */ void setAllowClose(bool allow) override;
    /* 124 */ void enableEmptyCookies(bool on) override;
    /* 125 */ void enableIgnoreRedirects(bool on) override;
    /* 126 */ void enableUrlAuthorizer(bool on) override;
    /* 127 */ void enableReservedFlagB(bool on) override;
    /* 128 */ void enableReservedWidgetFlag(bool on) override;
    /* 129 */ void setCreateBrowserValue(int value) override;
    /* 130 */ VxWebViewAttributes getWebViewAttributes() override;
    /* 131 */ void setWebViewAttributes(VxWebViewAttributes attributes) override;
    /* 132 */ std::shared_ptr<VCefOsrViewDelegate> getCefOsrViewDelegate() override;

signals:
    // Directly connected receivers run inside the emission and may delete the view there. Qt then
    // skips the receivers still waiting for that signal, and emitToView returns false so that the
    // private part can drop its remaining steps.
    void browserCreated();
    void sigBrowserCreated(int browserId);
    void loadStart(VxWebViewFrame *frame);
    void loadFinished(bool ok);
    // The load-finished signals have three distinct names instead of overloads. That matters for
    // emitToView, which deduces the parameter list from the signal's member pointer: an overloaded
    // name would be ambiguous and need a cast at the call, and so would a pointer-style connect.
    void loadFinishedWithCode(const QUrl &url, int httpCode);
    void loadFinishedWithDetail(bool isMainFrame, qlonglong frameId, const QString &url, int httpCode);
    void linkClicked(const QString &url, qlonglong frameId);
    void popupWindow(const QString &url, qlonglong frameId, int disposition);
    void chromeWidgetWinMessage(uint hwnd, uint message, uint wParam, uint lParam);
    void chromeRenderWidgetWinMessage(uint hwnd, uint message, uint wParam, uint lParam);
    void renderProcAbnormalTerminate(int status);
    void loadError(bool isMainFrame, qlonglong frameId, const QString &url, const QString &errorText, int errorCode);
    void beforeResourceLoad(VCefBrowserPtr browser, VCefFramePtr frame, VCefRequestPtr request,
                            VCefRequestCallBackPtr callback);
    // Raised for each OnTitleChange call, even when the text equals the previous title, since
    // nothing is compared. The title is stored first, so the private part already holds the new
    // text when receivers run.
    void titleChanged(const QString &title);
    void faviconChange(const QList<QIcon> &icons);
    void addressChange(const QString &url);
    void javascriptException(const VxWebViewJavaScriptException &exception);
    // The callback travels in a QSharedPointer. A receiver that wants to answer after the
    // emission, for example once the user has picked a folder, must keep a copy so that the object
    // stays alive.
    void beforeDownload(const VxWebViewDownloadItem &item, const QString &suggestedName,
                        const QSharedPointer<VxWebViewBeforeDownloadCallback> &callback);
    void downloadUpdated(const VxWebViewDownloadItem &item,
                         const QSharedPointer<VxWebViewDownloadItemCallback> &callback);
    // The answer needn't come during the emission: setMediaAccessPermission takes a requestId as
    // well, so a receiver should keep this one until the user has decided.
    void requestMediaAccessPermission(bool isMainFrame, qlonglong frameId, const QString &origin,
                                      uint permissions, int requestId);
    void dragEnter(const QStringList &files);
    void findResultUpdated(int identifier, int count, const QRect &selection, int activeMatch, bool finalUpdate);
    void pdfPrintFinished(const QString &path, bool ok);
    void preKeyBoardEvent(int type, int key, int modifiers);
    void keyBoardEvent(int type, int key, int modifiers);
    // model is a non-const reference for receivers to change in place. Qt can't queue such an
    // argument: a receiver living on another thread with an automatic connection gets nothing but
    // a logged warning, so connect directly. The same holds for the other signals here with a
    // reference to fill in.
    void beforeContextMenu(const VxWebViewContextParams &params, VxWebViewContextModel &model);
    void runContextMenu(const VxWebViewContextParams &params, VxWebViewContextModel &model,
                        VxWebViewContextCallback &callback);
    // Receivers share the one handled variable and run in connection order, so a later one can
    // overwrite an earlier answer. A receiver that doesn't deal with the command should leave the
    // value alone.
    void contextMenuCommand(const VxWebViewContextParams &params, int commandId, int eventFlags, bool &handled);
    void checkIsNewBrowserWindowCreated(bool &created);
    void newBrowserWindowCreated(int disposition, VxWebViewContainer *container);
    void windowDestroying();
    void consoleMessage(const QString &message, const QString &source, int line);
    void openURLFromTab(const VxWebViewOpenURLContext &context, bool &handled);
    void beforeBrowser(bool &cancel, const QString &url);
    void resourceLoadError(const QString &url, int resourceType);
    void fullScreenModeChange(bool fullScreen);
    void resourceRedirect(VCefBrowserPtr browser, VCefFramePtr frame, VCefRequestPtr request, const QString &newUrl);
    void mainResourceVerificationFailed(const QString &url);
    void interceptBrowser(bool &allow, const VxWebViewInterceptBrowserData &data);
    void notifyMouseDown();
    void browserMouseMove(const QPoint &pos);
    void browserLbuttonUp(const QPoint &pos);
    void syncBrowserLbuttonUp();
    void browserException(int code);
    // Travels inwards as well: the private part's constructor connects it to
    // handleRetryRestorePage, so raising it has an effect even when the host has connected
    // nothing. That connection is made during construction and therefore runs before receivers the
    // host adds later.
    void retryRestorePage();
    void closeExceptionWebPage();
    void resourceLoadComplete(VCefBrowserPtr browser, VCefFramePtr frame, VCefRequestPtr request,
                              VCefResponsePtr response);
    // Raised by postWebStateEvent when the trace component's answer contains a webState other than
    // 6 or 7. An eventType or errorType absent from the answer arrives as 0, so an answer with
    // only webState 3 gives (3, 0, 0). It can also come from the private part's destructor,
    // through the WebviewDestroyed event, so a receiver must not count on a usable view.
    void containerStateFailed(int webState, int eventType, int errorType);
    void browserBeforeBrowse(const QString &url, bool first, bool second);
    void browserBeforClose(int browserId);
    void browserInterceptReliableProtocol(const QString &url);

protected:
    bool event(QEvent *event) override;
    // The private part has a paintEvent of its own, which notify(1) also calls directly with a
    // null event, so painting done there can't rely on an event object.
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
    // Qt calls this on the thread that makes the connection, which may not be the widget's, and
    // possibly with an internal lock held. Code here must therefore not call back into QObject
    // functions such as isSignalConnected.
    void connectNotify(const QMetaMethod &signal) override;
    // An invalid signal argument means that all signals were disconnected at once, so a check
    // against one particular signal has to allow for that case too.
    void disconnectNotify(const QMetaMethod &signal) override;

private slots:
    void onBrowserCreated();
    // Takes cancel by reference like the beforeBrowser signal, so a connection between the two has
    // to be direct for the answer to get back.
    void onBeforeBrowser(bool &cancel, const QString &url);

private:
    void initUserAgentCookie();

    // First member: every operation asks it before touching anything else.
    std::shared_ptr<vxcef::WebViewThreadGate> m_gate;
    // The private part is also a QObject child of this widget, but this pointer lets go first:
    // members are destroyed before the QWidget base deletes its children, and the dying object
    // removes itself from the child list, so it is deleted once. Being declared after m_gate, it
    // also goes before the gate, which still exists while the private destructor closes the
    // browser.
    QSharedPointer<VxCefWebViewPrivate> m_private;
    VxCefWebViewContainer *m_container = nullptr;
    bool m_pressed = false;
    bool m_dragArmed = true;
    bool m_reservedWidgetFlag = true;
    // Starts as (0, 0), which is also a possible offset, so this value alone can't tell whether a
    // press is in progress.
    QPoint m_pressOffset;
    QList<QRect> m_dragRegions;
    QList<QRect> m_clickRegions;
    VxWebFailedPage *m_failedPage = nullptr;
    bool m_osrRequested = false;
};
