#pragma once
// Per-web-view receiver of the client handler's engine callbacks on the Qt
// thread. Notifications arrive queued; answers the engine waits for arrive
// as direct calls (on this thread) or blocking calls (from engine threads).
// What engine threads only read (ids, window info, flags) they read from
// copies the Qt thread publishes, without waiting.
// Each forwarding slot reaches the web-view private only while it is alive,
// and otherwise answers a fixed default.
// A slot a handler topic calls is defined in vxqtcefproxy_<topic>.cpp, named
// like the handler's vxcefhandler_<topic>.cpp; construction, publishing and
// the web view's own setters in vxqtcefproxy.cpp.

#include "browserhost/cef_ref_types.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_objects.h"
#include "hostapi/jsapiclient.h"
#include "base/qz_comptr.h"
#include "hostapi/webview_values.h"
#include "platform/win32.h"
#include "trace/vcefloadurltrace.h"
#include "browserhost/vxcefwebview_types.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QImage;
class QMimeData;
class VxCefWebViewPrivate;
class IVCefOsrViewHandler;

class VxQtCefProxy : public QObject {
    Q_OBJECT
public:
    // A proxy whose last shared pointer may go on any thread: the object is
    // then deleted on its own thread.
    static QSharedPointer<VxQtCefProxy> create();

    VxQtCefProxy();
    ~VxQtCefProxy() override;

    // Plain calls of the handler (any thread), answered from the values the
    // Qt thread published; without a private the window info leaves its
    // out-parameters as they were.
    void getBrowserWindowInfo(QString *windowName, bool *offScreen, bool *createWindow);
    bool isPopChildUseApiIntegrity();
    // The private's script-API client group (with a reference) and mode as
    // last published; false, with both untouched, without a private.
    bool jsApiClient(vbase::qz_comptr<IJSApiBrowsersGroup> *group, int *mode) const;

    // Posts one network reliability event at the app's rate for the URL,
    // unless the platform takes none or data collection is not ready.
    static void ReportNetworkReliability(bool success, const QString &url, const QString &host, const QString &ip,
                                         const QString &appId, int netError, const QString &method, int httpCode,
                                         int durationMs, const VCefLoadUrlTrace::TraceIds &ids);
    // A copy of the private's download-status function as last published;
    // empty without a private. Losing the private clears it under the same
    // lock, so a caller holds either the function or nothing.
    VxWebViewDownloadStatusCallback downloadStatusCallback() const;
    // Qt thread: copies the private's app id, trace id, window info and
    // script-API client for engine-thread readers. The private calls it whenever one of them
    // changes; attaching and losing the private publish too.
    void publishValues();

    // Read by engine threads; published by the Qt thread.
    bool hasWebViewPrivate() const { return m_hasPrivate.load(std::memory_order_acquire); }
    // The private's address while it is alive, else 0 (any thread).
    quintptr webViewPrivateAddress() const { return m_privateAddress.load(std::memory_order_acquire); }
    // Qt thread: the web view's visibility as engine threads read it; the
    // private calls it when the widget is shown or hidden.
    void publishVisibility(bool visible) { m_webviewVisible.store(visible, std::memory_order_release); }

    // A browser reference that travels with a queued JSApiCefBrowserPtr call:
    // carryBrowser adds it before the call is queued, the slot releases it,
    // and a call that never arrives (the proxy went first) has it released
    // by the destructor. dropCarriedBrowser takes it back when queuing failed.
    void carryBrowser(IJSApiCefBrowser *browser);
    void dropCarriedBrowser(IJSApiCefBrowser *browser);
    bool osrEnabled() const { return m_osrEnable.load(std::memory_order_acquire); }
    // Qt thread: the sink of the off-screen notices (not owned; null
    // detaches). The off-screen view attaches its handler here.
    void setOsrViewHandler(IVCefOsrViewHandler *handler) { m_osrViewHandler = handler; }
    VxWebViewPopupPolicy popupPolicy() const;
    // Any thread: asks the private, on the Qt thread while the caller waits,
    // whether one of its containers waits for the pop-up clone of that name.
    bool cloneContainerWaiting(const QString &name);
    qz_stdptr<IJSApiCefBrowser> browser() const;
    HWND cefParentWindow() const;
    const std::wstring &tag() const { return m_tag; }
    // Any thread: the private's creation request ended without a browser;
    // the private hears of it on the Qt thread, queued.
    void creationFailed();
    // The widget counts the receivers of its resourceLoadComplete signal
    // here (any thread), so the engine's IO thread waits for the Qt thread
    // only when the signal has a receiver.
    void resourceLoadReceiversChanged(int delta);

public slots:
    /*  0 */ void SetBrowser(IJSApiCefBrowser *browser);
    /*  1 */ void SetJSObject(QObject *object);
    /*  2 */ void SetWebViewPrivate(VxCefWebViewPrivate *webViewPrivate);
    /*  3 */ void InvokeMainFrameJS(QString code);
    /*  4 */ void SetCefParentWindow(HWND window);
    /*  5 */ void OnJSQuery(QString request, CefCallbackRefPtr callback);
    /*  6 */ void OnBrowserCreated(qz_stdptr<IJSApiCefBrowser> browser);
    /*  7 */ void OnRenderViewReady();
    /*  8 */ void OnRenderAbnormalTerminate(int status);
    /*  9 */ void OnPopupWindow(QString url, qlonglong frameId, VxWebViewWindowOpenDisposition disposition);
    /* 10 */ void OnLoadStart(VxWebViewFrame *frame);
    /* 11 */ void OnLoadFinished(JSApiCefBrowserPtr browser, bool isMain, qlonglong frameId, QString url, int statusCode);
    /* 12 */ void OnLoadError(bool isMain, qlonglong frameId, QString failedUrl, QString errorText, int errorCode);
    /* 13 */ void OnLinkClicked(QString url, qlonglong frameId);
    /* 14 */ void OnChromeWidgetWinMessage(uint window, uint message, uint wParam, uint lParam);
    /* 15 */ void OnChromeRenderWidgetWinMessage(uint window, uint message, uint wParam, uint lParam);
    /* 16 */ void OnBeforeResourceLoad(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request, CefRequestCallBackRefPtr callback);
    /* 17 */ void OnTitleChange(QString title);
    /* 18 */ void OnFaviconURLChange(QStringList urls);
    /* 19 */ void OnAddressChange(JSApiCefBrowserPtr browser, QString url);
    /* 20 */ void OnFullscreenModeChange(bool fullScreen);
    /* 21 */ void OnJavaScriptException(VxWebViewJavaScriptException exception);
    /* 22 */ void OnBeforeDownload(VxWebViewDownloadItem item, QString suggestedName, QSharedPointer<VxWebViewBeforeDownloadCallback> callback);
    /* 23 */ void OnDownloadUpdated(VxWebViewDownloadItem item, QSharedPointer<VxWebViewDownloadItemCallback> callback);
    /* 24 */ void OnRequestMediaAccessPermission(bool isMainFrame, qlonglong frameId, QString origin, uint permissions, int requestId);
    /* 25 */ void OnDragEnter(QStringList fileNames);
    /* 26 */ void OnFindResult(int identifier, int count, QRect selection, int activeMatchOrdinal, bool finalUpdate);
    /* 27 */ void OnPdfPrintFinished(QString path, bool ok);
    /* 28 */ void OnPreKeyBoardEvent(int modifiers, int keyCode, int type);
    /* 29 */ void OnKeyBoardEvent(int modifiers, int keyCode, int type);
    /* 30 */ void OnBeforeContextMenu(CefContextMenuParamsRefPtr params, CefMenuModelRefPtr model);
    /* 31 */ void RunContextMenu(CefContextMenuParamsRefPtr params, CefMenuModelRefPtr model, CefRunContextMenuCallbackRefPtr callback);
    /* 32 */ bool OnContextMenuCommand(CefContextMenuParamsRefPtr params, int commandId, int eventFlags);
    /* 33 */ void OnNewBrowserWindowCreated(VxCefHandlerPtr handler, QString windowName);
    /* 34 */ void OnWindowDestroying();
    /* 35 */ void OnConsoleMessage(QString message, QString source, int line);
    /* 36 */ void OnOpenURLFromTab(VxWebViewOpenURLContext context, bool &handled);
    /* 37 */ void OnBeforeBrowser(bool &allow, QString url);
    /* 38 */ void OnInterceptReliableProtocol(QString url);
    /* 39 */ void OnInterceptBrowser(bool &allow, QString url, int transitionType, int resourceType, bool userGesture, bool isRedirect);
    /* 40 */ void OnResourceLoadError(QString url, int resourceType);
    /* 41 */ void OnResourceLoadComplete(QString url, int resourceType, QString method, int status, int httpCode, int netError, QString ip, int port, int durationMs);
    /* 42 */ void OnResourceLoadComplete(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request, CefResponseRefPtr response);
    /* 43 */ void OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward);
    /* 44 */ void OnBeforeBrowser(QString url, bool userGesture, bool isRedirect);
    /* 45 */ void OnBeforeResourceLoad();
    /* 46 */ void OnResourceRedirect(CefBrowserRefPtr browser, CefFrameRefPtr frame, CefRequestRefPtr request, QString newUrl);
    /* 47 */ void OnFileDialog(int mode, QString title, QString defaultPath, QStringList acceptFilters, CefFileDialogCallBackRefPtr callback, bool handled);
    /* 48 */ void OnMainResourceVerificationFailed(QString url);
    /* 49 */ void OnRecordFocusWnd(bool focused);
    /* 50 */ bool isActiveWindow();
    /* 51 */ void setOsrEnable(bool enable);
    /* 52 */ void setUseQOsrWidget(bool use);
    /* 53 */ void setPopupPolicy(VxWebViewPopupPolicy policy);
    /* 54 */ void OnMouseDown();
    /* 55 */ void setWebViewApiIntegrity(WebContainerApiIntegrity level);
    /* 56 */ JsApiIntegrity getApiIntegrity();
    /* 57 */ bool isWebviewVisible();
    /* 58 */ QString getTraceId();
    /* 59 */ QString getAppId();
    /* 60 */ void OnBeforeClose();
    /* 61 */ void onBrowserMouseMoveEvent(QPoint point);
    /* 62 */ void onBrowserLButtonUpEvent(QPoint point);
    /* 63 */ void onLButtonUpForwardToParent();
    /* 64 */ void onBrowserWinEvent(uint message, qlonglong wParam, qlonglong lParam);
    /* 65 */ void OnBrowserException(int code);
    /* 66 */ void OnGetCustomHeader(QUrl url, QMap<QString, QString> &headers);
    /* 67 */ void OnGetCustomHeaderPartial(QUrl url, QMap<QString, QString> &headers);
    /* 68 */ void OnPaint(bool isPopup, std::vector<std::pair<QRect, QImage> > frames, bool fullFrame);
    /* 69 */ void OnImeCompositionRangeChanged(int from, int to, QList<QRect> bounds);
    /* 70 */ void OnCursorChange(int cursorType);
    /* 71 */ void OnVirtualKeyboardRequested(int inputMode);
    /* 72 */ void OnStartDragging(QMimeData *mimeData, Qt::DropActions allowedOps);
    /* 73 */ void OnUpdateDragCursor(int operation);
    /* 74 */ void OnFocusedNodeChanged(bool editable);

private:
    // The private while it is alive, else null. Qt thread only. A call on
    // the private may end with the web view destroyed by a receiver of its
    // signals: a slot uses the pointer for one call and asks again after.
    VxCefWebViewPrivate *alivePrivate() const;
    // Runs fn with the private on the Qt thread while the caller waits;
    // nothing when the private is gone or the application is going away.
    void forwardAndWait(const char *what, const std::function<void(VxCefWebViewPrivate *)> &fn);
    bool onOwnThread() const;
    void privateGone(QObject *object);
    IVCefOsrViewHandler *osrViewHandler() const;

    // What publishValues copies from the private.
    struct PublishedValues {
        bool fromPrivate = false;  // false: no private, nothing published
        QString appId;
        QString traceId;
        QString windowName;
        bool offScreen = false;
        bool createWindow = false;
        vbase::qz_comptr<IJSApiBrowsersGroup> jsApiClient;
        int jsApiClientMode = -1;
        VxWebViewDownloadStatusCallback downloadStatus;
    };

    std::wstring m_tag;

    mutable std::mutex m_browserMutex;
    qz_stdptr<IJSApiCefBrowser> m_browser;  // m_browserMutex
    HWND m_parentWindow = nullptr;          // m_browserMutex

    std::mutex m_carriedMutex;
    QList<IJSApiCefBrowser *> m_carried;  // m_carriedMutex; references in flight

    // Qt thread only.
    QPointer<QObject> m_jsObject;
    QPointer<VxCefWebViewPrivate> m_webViewPrivate;
    IVCefOsrViewHandler *m_osrViewHandler = nullptr;

    mutable std::mutex m_valuesMutex;
    VxWebViewPopupPolicy m_popupPolicy;      // m_valuesMutex
    bool m_popChildUseApiIntegrity = false;  // m_valuesMutex
    PublishedValues m_published;             // m_valuesMutex; written on the Qt thread

    // Mirrors of Qt-thread state for engine-thread readers.
    std::atomic<bool> m_useQOsrWidget{false};
    std::atomic<int32_t> m_apiIntegrity{0};
    std::atomic<bool> m_osrEnable{false};
    std::atomic<bool> m_hasPrivate{false};
    std::atomic<quintptr> m_privateAddress{0};
    std::atomic<int> m_resourceLoadReceivers{0};
    std::atomic<bool> m_webviewVisible{false};
};

// Whether the proxy's web-view private is alive (any thread).
bool vxProxyHasPrivate(const VxQtCefProxy &proxy);
bool vxProxyHasPrivate(const QSharedPointer<VxQtCefProxy> &proxy);
