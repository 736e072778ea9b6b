/*
 * Defines the function table through which the host drives one web view, from creation and
 * navigation to cookies, printing, input and local resources. Calls go from the host through the
 * table into the implementing class. Answers come back as return values, or through a callback
 * passed in, as with the cookie operations and the longer printToPdf. Many operations return
 * nothing, so the state of the page is read separately, for example with isLoading,
 * isRenderProcessTerminated or getErrorText. Qt and standard library objects cross the table by
 * value, so both sides need compatible builds of Qt and of the C++ runtime.
 */
#pragma once
// The host's interface of a web view. The host calls it by position, so the
// order of the operations below is the table order and must not change;
// overloads stay next to each other in the order given.

#include "hostapi/webview_values.h"
#include "platform/win32.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

// Only pointers to QObject and QWidget appear in the table, so their names suffice and the header
// stays free of the widget headers. Code that calls members of the object, or converts a QWidget
// pointer to a QObject pointer, must include the Qt class header itself, because the compiler
// cannot see the inheritance from here.
class QObject;
// The interface does not derive from QWidget, so a view pointer cannot be passed where Qt expects
// a widget. The host has to fetch the widget through slot 1. What comes back is a plain pointer
// with no ownership expressed in its type, and the usual Qt parent rules apply to it.
class QWidget;
// An incomplete type is enough for slot 132 because std::shared_ptr stores its deleter when it is
// first created, so the host can copy and drop the pointer without seeing the class. A
// std::unique_ptr with the default deleter would need the full definition wherever it is
// destroyed. A copy held by the host keeps the delegate alive, so the delegate can outlast the
// view that handed it out.
class VCefOsrViewDelegate;
// The full definition, in hostapi/jsapiclient.h, derives from IUnknown. Code that calls GetName,
// AddRef or Release on the pointer given to setJsApiClient needs that header, as the name alone
// shows neither the base nor the members. Under the COM rules an argument is only lent for the
// length of the call, so an implementation that keeps the group must take a reference of its own
// and release it later.
struct IJSApiBrowsersGroup; // the host's script-API client object

// A slot number times the pointer size gives the entry's offset: setJsApiClient, slot 69, lies at
// byte 552 in a 64-bit build and 276 in a 32-bit one. If an operation were inserted before slot
// 62, a host built earlier would reach it when calling setPopupPolicy, and its initBrowser call
// would run setPopupPolicy with the wrong arguments. Changing a parameter type is just as binding,
// since nothing checks it at run time. MSVC groups overloads of one name in the table, so a
// further navigate or printToPdf added at the end could still move existing slots.
struct IVxWebView {
    /*   0 */ virtual void Destroy() = 0;
    /*   1 */ virtual QWidget *widget() = 0;
    /*   2 */ virtual void createBrowser(const QString &url, const QNetworkProxy &proxy,
                                         const QString &cachePath, const QString &cookiePath) = 0;
    /*   3 */ virtual void setJSObject(QObject *object) = 0;
    /*   4 */ virtual void navigate(const QString &url, qint64 frameId) = 0;
    /*   5 */ virtual void navigate(const QString &url) = 0;
    /*   6 */ virtual void navigateRequest(const QString &url, const QMap<QString, QString> &headers,
                                           const QList<QByteArray> &postData) = 0;
    /*   7 */ virtual void reload(bool ignoreCache) = 0;
    /*   8 */ virtual void stopLoad() = 0;
    /*   9 */ virtual bool isLoading() = 0;
    /*  10 */ virtual void invokeMainFrameJS(const QString &script) = 0;
    /*  11 */ virtual bool isBrowserCreated() = 0;
    /*  12 */ virtual void setZoomFactor(double factor) = 0;
    /*  13 */ virtual double getZoomFactor() = 0;
    /*  14 */ virtual void interceptLinkClickedOnMainFrame(bool intercept) = 0;
    /*  15 */ virtual void interceptReliableProtocol(bool intercept) = 0;
    /*  16 */ virtual void interceptRequest(bool intercept) = 0;
    /*  17 */ virtual void interceptFullScreenModeChange(bool intercept) = 0;
    /*  18 */ virtual QUrl getMainFrameUrl() = 0;
    /*  19 */ virtual void setProxy(const QNetworkProxy &proxy) = 0;
    /*  20 */ virtual void setIgnoreCertificateErrors(bool ignore) = 0;
    /*  21 */ virtual void setCookie(const QString &url, const QNetworkCookie &cookie,
                                     VxWebViewSetCookieCallback completion) = 0;
    /*  22 */ virtual void retrieveCookies(const QString &url, VxWebViewRetrieveCookiesCallback completion) = 0;
    /*  23 */ virtual void deleteCookies(const QString &url, const QString &name,
                                         VxWebViewDeleteCookiesCallback completion) = 0;
    /*  24 */ virtual void flushCookieStore(VxWebViewFlushCookiesCallback completion) = 0;
    /*  25 */ virtual void setHttpCookieEnabled(bool enabled) = 0;
    /*  26 */ virtual void disableScrollBar(bool disable) = 0;
    /*  27 */ virtual void disableScrollBarX(bool disable) = 0;
    /*  28 */ virtual void disableScrollBarY(bool disable) = 0;
    /*  29 */ virtual QUrl getMainUrl() = 0;
    /*  30 */ virtual bool isRenderProcessTerminated() = 0;
    /*  31 */ virtual int getRenderProcessStatus() = 0;
    /*  32 */ virtual QString getErrorText() = 0;
    /*  33 */ virtual void setDragDropEnabled(bool enabled) = 0;
    /*  34 */ virtual void setOsrEnable(bool enable) = 0;
    /*  35 */ virtual void setUseQOsrWidget(bool enable) = 0;
    /*  36 */ virtual void setStartFullScreen(bool fullScreen) = 0;
    /*  37 */ virtual void showDevTools() = 0;
    /*  38 */ virtual void closeDevTools() = 0;
    /*  39 */ virtual bool hasDevTools() = 0;
    /*  40 */ virtual void inspectElementAt(const QPoint &point) = 0;
    /*  41 */ virtual bool canGoBack() = 0;
    /*  42 */ virtual bool canGoForward() = 0;
    /*  43 */ virtual void goBack() = 0;
    /*  44 */ virtual void goForward() = 0;
    /*  45 */ virtual void addReliableProtocol(const QString &scheme) = 0;
    /*  46 */ virtual void setSchemeShowCommand(const QString &scheme, int showCommand) = 0;
    /*  47 */ virtual bool isReliableProtocol(const QString &scheme) = 0;
    /*  48 */ virtual void find(int identifier, const QString &text, bool forward, bool matchCase,
                                bool findNext) = 0;
    /*  49 */ virtual void stopFinding(bool clearSelection) = 0;
    /*  50 */ virtual void printToPdf(const VxWebViewPdfPrintSettings &settings, const QString &path,
                                      VxWebViewPdfPrintCallback callback) = 0;
    /*  51 */ virtual void printToPdf(const QString &path) = 0;
    /*  52 */ virtual void fullScreen(bool fullScreen) = 0;
    /*  53 */ virtual bool isFullScreen() = 0;
    /*  54 */ virtual void focusInWebView(bool focus) = 0;
    /*  55 */ virtual void startDownload(const QString &url) = 0;
    /*  56 */ virtual void sendMouseClickEvent(int x, int y, int modifiers, int button, bool mouseUp,
                                               int clickCount) = 0;
    /*  57 */ virtual void sendMouseMoveEvent(int x, int y, int modifiers, bool mouseLeave) = 0;
    /*  58 */ virtual void sendMouseWheelEvent(int x, int y, int modifiers, int deltaX, int deltaY) = 0;
    /*  59 */ virtual void addCustomScheme(const VxWebViewScheme &scheme) = 0;
    /*  60 */ virtual void notify(int what) = 0;
    /*  61 */ virtual HWND getBrowserWidgetHwnd() = 0;
    /*  62 */ virtual void setPopupPolicy(const VxWebViewPopupPolicy &policy) = 0;
    /*  63 */ virtual void initBrowser(const QString &url, const QNetworkProxy &proxy,
                                       const QString &cachePath, const QString &cookiePath) = 0;
    /*  64 */ virtual void setInvokeDelayed(bool delayed) = 0;
    /*  65 */ virtual void setFocusMode(int mode) = 0;
    /*  66 */ virtual void setAppId(const QString &appId) = 0;
    /*  67 */ virtual QString getAppId() = 0;
    /*  68 */ virtual void setCefPerfBaseTime(qint64 milliseconds) = 0;
    /*  69 */ virtual void setJsApiClient(IJSApiBrowsersGroup *client, int mode) = 0;
    /*  70 */ virtual QString getTitle() = 0;
    /*  71 */ virtual QList<QIcon> getFavicons() = 0;
    /*  72 */ virtual void addDragRegion(const QRect &rect) = 0;
    /*  73 */ virtual void addClickRegion(const QRect &rect) = 0;
    /*  74 */ virtual void clearDragRegions() = 0;
    /*  75 */ virtual void clearClickRegions() = 0;
    /*  76 */ virtual bool isInDragRegion(const QPoint &point) = 0;
    /*  77 */ virtual bool isInClickRegion(const QPoint &point) = 0;
    /*  78 */ virtual bool isDragging() = 0;
    /*  79 */ virtual QPoint dragOrigin() = 0;
    /*  80 */ virtual void reserved(void *unused) = 0;
    /*  81 */ virtual bool addLocalResources(const QMap<QString, VxWebViewResourceProvider> &providers) = 0;
    /*  82 */ virtual bool addLocalResources(const QList<QPair<QString, QString>> &mappings, int flags) = 0;
    /*  83 */ virtual bool removeLocalResources(const QStringList &prefixes) = 0;
    /*  84 */ virtual void clearLocalResources() = 0;
    /*  85 */ virtual void addLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings) = 0;
    /*  86 */ virtual void removeLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings) = 0;
    /*  87 */ virtual void clearLocalFaviconMapping() = 0;
    /*  88 */ virtual QVariantMap getBrowserTraceInfo() = 0;
    /*  89 */ virtual void setBrowserTraceInfo(const QString &key, const QVariant &value) = 0;
    /*  90 */ virtual QVariantMap getBrowserTraceIds() = 0;
    /*  91 */ virtual bool setBrowserTraceIds(const QMap<QString, QString> &ids) = 0;
    /*  92 */ virtual void setBrowserSwitch1(bool on) = 0;
    /*  93 */ virtual void clearCookies() = 0;
    /*  94 */ virtual void setBrowserSwitch2(bool on) = 0;
    /*  95 */ virtual void setDpiScaleEnabled(bool enabled) = 0;
    /*  96 */ virtual void enableRedrawOnPaint(bool enabled) = 0;
    /*  97 */ virtual void markBrowserDestroying() = 0;
    /*  98 */ virtual bool setWebViewBackgroundColor(int r, int g, int b) = 0;
    /*  99 */ virtual void setBrowserSwitch3(bool on) = 0;
    /* 100 */ virtual bool addNamedEntry(const QString &name, const QString &value1, const QString &value2,
                                         bool flag, const QStringList &list1, const QStringList &list2) = 0;
    /* 101 */ virtual bool removeNamedEntry(const QString &name) = 0;
    /* 102 */ virtual void clearNamedEntries() = 0;
    /* 103 */ virtual void setWebViewApiIntegrity(int value) = 0;
    /* 104 */ virtual void setExtraString(const QString &value) = 0;
    /* 105 */ virtual void setCustomHeaders(const QVariantMap &headers) = 0;
    /* 106 */ virtual void setAttachAuthCookies(bool attach) = 0;
    /* 107 */ virtual void setDownloadStatusCallback(VxWebViewDownloadStatusCallback callback) = 0;
    /* 108 */ virtual void changeDownloadOption(intptr_t option) = 0;
    /* 109 */ virtual void enableReservedFlagA(bool on) = 0;
    /* 110 */ virtual void enableMediaAccessRequest(bool on) = 0;
    /* 111 */ virtual void enableAutoMediaAccess(bool grantAll) = 0;
    /* 112 */ virtual bool setMediaAccessPermission(int requestId, bool allow, int permissions) = 0;
    /* 113 */ virtual void showCloseButton(bool show) = 0;
    /* 114 */ virtual void forceCreateFlag() = 0;
    /* 115 */ virtual void setHostValue(int value) = 0;
    /* 116 */ virtual void setCreateWindowFlag() = 0;
    /* 117 */ virtual void SetAccessibilityState(bool on) = 0;
    /* 118 */ virtual void modifyLocation(const QString &url) = 0;
    /* 119 */ virtual void setWebViewExtensionAuthInfo(const QString &first, const QString &second) = 0;
    /* 120 */ virtual void setBrowserSettingValue(int value) = 0;
    /* 121 */ virtual void setDefaultBackgroundColor(const QString &colour) = 0;
    /* 122 */ virtual void setMinimumFontSize(int size) = 0;
    /* 123 */ virtual void setAllowClose(bool allow) = 0;
    /* 124 */ virtual void enableEmptyCookies(bool on) = 0;
    /* 125 */ virtual void enableIgnoreRedirects(bool on) = 0;
    /* 126 */ virtual void enableUrlAuthorizer(bool on) = 0;
    /* 127 */ virtual void enableReservedFlagB(bool on) = 0;
    /* 128 */ virtual void enableReservedWidgetFlag(bool on) = 0;
    /* 129 */ virtual void setCreateBrowserValue(int value) = 0;
    /* 130 */ virtual VxWebViewAttributes getWebViewAttributes() = 0;
    /* 131 */ virtual void setWebViewAttributes(VxWebViewAttributes attributes) = 0;
    /* 132 */ virtual std::shared_ptr<VCefOsrViewDelegate> getCefOsrViewDelegate() = 0;

protected:
    // Being protected, the destructor stops the host from deleting a view through this interface,
    // which would be undefined behaviour with a non-virtual destructor. There is no reference
    // count either, so the host asks for the end of a view through Destroy, slot 0. Making the
    // destructor virtual would add entries to the table, which would then no longer match
    // kIVxWebViewSlotCount. A new operation belongs after slot 132, before the protected section;
    // it becomes slot 133 and the count rises to 134.
    ~IVxWebView() = default;
};

// Number of operations of the table.
constexpr int kIVxWebViewSlotCount = 133;
