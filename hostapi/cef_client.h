/*
 * Fixes the call tables for the callbacks a browser engine makes into the module, as pure virtual
 * methods without code. One client object answers for a browser: slots 3 to 6 report page loads,
 * and the later ones cover popups, downloads, input, off-screen painting, requests, display
 * changes, context menus and permissions. The HRESULT tells how the call went, while a decision
 * such as cancel or handled, or an object asked for, goes back through pointers. Requests can also
 * pass through a chain of resource-request handlers, and the small interfaces at the end report on
 * cookie and print jobs.
 */
#pragma once
// The engine's client interfaces that the module implements: the browser
// client with its load handler, and the smaller handler and callback
// interfaces the engine calls. Slots are declaration order; a reserved slot
// stands where the module neither implements nor calls the engine's
// operation.

#include "hostapi/cef_forward.h"
#include "hostapi/iids.h"
#include "base/unknown.h"
#include "platform/win32.h"

#include <QString>

#include <cstdint>
#include <vector>

// Slots 3-6: page load progress.
struct IJSApiCefLoadHandler : IUnknown {
    // CEF reports on the browser as a whole here, while OnLoadStart and OnLoadEnd come for single
    // frames. A page with sub-frames can therefore bring several of those between one loading
    // report and the idle one.
    virtual HRESULT OnLoadingStateChange(IJSApiCefBrowser *browser, bool isLoading, bool canGoBack,
                                         bool canGoForward) = 0;                                      // 3
    virtual HRESULT OnLoadStart(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                int32_t transitionType) = 0;                                          // 4
    virtual HRESULT OnLoadEnd(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                              int32_t httpStatusCode) = 0;                                            // 5
    virtual HRESULT OnLoadError(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, int32_t errorCode,
                                const QString &errorText, const QString &failedUrl) = 0;              // 6

protected:
    // Protected and not virtual: delete through an interface pointer does not compile, which
    // leaves the object's life to Release. A virtual destructor would also take room in the table
    // and shift the derived client's slots from 7 on.
    ~IJSApiCefLoadHandler() = default;
};

// The browser's client: every engine callback of one browser.
struct IJSApiCefClient : IJSApiCefLoadHandler {
    // Slot 7 follows the four inherited load methods, so another method in IJSApiCefLoadHandler
    // would move every slot from here on. sourceProcess travels as an address because it is a
    // reference; turning it into a plain value would break an engine built against this table,
    // although the sources still compile.
    virtual HRESULT OnProcessMessageReceived(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                             const int32_t &sourceProcess,
                                             IJSApiCefProcessMessage *message, bool *handled) = 0;   // 7
    virtual HRESULT OnMainResourceVerificationFailed(const QString &url) = 0;                         // 8
    // Pure like its neighbours, so a concrete client has to define it too. Without this entry
    // OnBeforePopup would move from slot 10 to 9, and the engine's call to slot 10 would land in
    // OnAfterCreated.
    virtual HRESULT Reserved9() = 0;                                                                  // 9
    // windowInfo and settings are non-const references that an implementation can change in place,
    // and client can name another client for the popup. In CEF the call comes before the popup's
    // browser exists, so browser and frame are those of the opener.
    virtual HRESULT OnBeforePopup(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                  const QString &targetUrl, const QString &targetFrameName,
                                  int32_t disposition, bool userGesture,
                                  const JSApiPopupFeatures &popupFeatures,
                                  JSApiWindowInfo &windowInfo, IJSApiCefClient **client,
                                  JSApiBrowserSettings &settings,
                                  IJSApiCefDictionaryValue **extraInfo, bool *noJavascriptAccess,
                                  bool *cancel) = 0;                                                  // 10
    // A browser pointer kept beyond this call needs a reference of its own. In CEF that reference
    // has to be given up by OnBeforeClose at the latest, as the browser must not be used after it.
    virtual HRESULT OnAfterCreated(IJSApiCefBrowser *browser) = 0;                                    // 11
    virtual HRESULT DoClose(IJSApiCefBrowser *browser, bool *first, bool *second) = 0;                // 12
    virtual HRESULT OnBeforeClose(IJSApiCefBrowser *browser) = 0;                                     // 13
    virtual HRESULT OnBeforeDownload(IJSApiCefBrowser *browser, IJSApiCefDownloadItem *item,
                                     const QString &suggestedName,
                                     IJSApiCefBeforeDownloadCallback *callback) = 0;                  // 14
    virtual HRESULT OnDownloadUpdated(IJSApiCefBrowser *browser, IJSApiCefDownloadItem *item,
                                      IJSApiCefDownloadItemCallback *callback) = 0;                   // 15
    VX_RESERVED_SLOT(16)  // the engine's JavaScript dialog callback                                  // 16
    virtual HRESULT OnPreKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event,
                                  void *nativeEvent, bool *isKeyboardShortcut, bool *handled) = 0;    // 17
    // CEF calls OnPreKeyEvent before the page sees the key and this one after the page has left it
    // unhandled, so a shortcut taken here gives way to the page.
    virtual HRESULT OnKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event,
                               void *nativeEvent, bool *handled) = 0;                                 // 18
    VX_RESERVED_SLOT(19)  // the engine's file dialog callback                                        // 19
    virtual HRESULT GetViewRect(IJSApiCefBrowser *browser, JSApiRect *rect, bool *result) = 0;        // 20
    // The buffer comes without a byte count, so width and height are what bounds reading it.
    // dirtyRects can hold several changed areas of the same picture. The pointer gives no
    // ownership, so pixels needed after the call have to be copied.
    virtual HRESULT OnPaint(IJSApiCefBrowser *browser, int32_t type,
                            const std::vector<JSApiRect> &dirtyRects, const void *buffer,
                            int32_t width, int32_t height) = 0;                                       // 21
    virtual HRESULT GetRootScreenRect(IJSApiCefBrowser *browser, JSApiRect *rect, bool *result) = 0;  // 22
    virtual HRESULT GetScreenPoint(IJSApiCefBrowser *browser, int32_t viewX, int32_t viewY,
                                   int32_t *screenX, int32_t *screenY, bool *result) = 0;             // 23
    virtual HRESULT GetScreenInfo(IJSApiCefBrowser *browser, JSApiScreenInfo *info,
                                  bool *result) = 0;                                                  // 24
    virtual HRESULT OnPopupShow(IJSApiCefBrowser *browser, bool show) = 0;                            // 25
    virtual HRESULT OnPopupSize(IJSApiCefBrowser *browser, const JSApiRect &rect) = 0;                // 26
    virtual HRESULT OnImeCompositionRangeChanged(IJSApiCefBrowser *browser, const JSApiRange &range,
                                                 const std::vector<JSApiRect> &characterBounds) = 0;  // 27
    virtual HRESULT OnCursorChange(IJSApiCefBrowser *browser, HCURSOR cursor, int32_t type,
                                   const void *customCursorInfo) = 0;                                 // 28
    virtual HRESULT StartDragging(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData,
                                  int32_t allowedOps, int32_t x, int32_t y, bool *result) = 0;        // 29
    virtual HRESULT UpdateDragCursor(IJSApiCefBrowser *browser, int32_t operation) = 0;               // 30
    virtual HRESULT OnVirtualKeyboardRequested(IJSApiCefBrowser *browser, int32_t inputMode) = 0;     // 31
    virtual HRESULT OnRenderViewReady(IJSApiCefBrowser *browser) = 0;                                 // 32
    virtual HRESULT OnRenderProcessTerminated(IJSApiCefBrowser *browser, int32_t status) = 0;         // 33
    // The handler put in out receives the later callbacks of this one request and, by the COM
    // rule, carries a reference for the caller to release. disableDefaultHandling is a separate
    // answer beside it.
    virtual HRESULT GetResourceRequestHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                              IJSApiCefRequest *request, bool isNavigation,
                                              bool isDownload, const QString &requestInitiator,
                                              bool *disableDefaultHandling,
                                              IJSApiCefResourceRequestHandler **out) = 0;             // 34
    virtual HRESULT Reserved35() = 0;                                                                 // 35
    // The length is 64 bits wide because a response can pass the int32_t limit: 3 GiB is
    // 3221225472 bytes, above 2147483647. The signature equals that of slot 9 in
    // IJSApiCefResourceRequestHandler, so in a class deriving from both interfaces one override
    // serves both tables.
    virtual HRESULT OnResourceLoadComplete(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                           IJSApiCefRequest *request, IJSApiCefResponse *response,
                                           int32_t status, int64_t receivedContentLength) = 0;        // 36
    virtual HRESULT OnOpenURLFromTab(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                     const QString &url, int32_t disposition, bool userGesture,
                                     bool *handled) = 0;                                              // 37
    virtual HRESULT OnBeforeBrowse(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                   IJSApiCefRequest *request, bool userGesture, bool isRedirect,
                                   bool *cancel) = 0;                                                 // 38
    virtual HRESULT OnBeforeResourceLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                         IJSApiCefRequest *request,
                                         IJSApiCefRequestCallback *callback,
                                         int32_t *returnValue) = 0;                                   // 39
    virtual HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                       IJSApiCefRequest *request,
                                       IJSApiCefResourceHandler **out) = 0;                           // 40
    // isProxy separates a proxy's challenge from a server's, so that credentials for one do not go
    // to the other. handled only says that an answer will come; the credentials themselves go
    // through callback.
    virtual HRESULT GetAuthCredentials(IJSApiCefBrowser *browser, const QString &originUrl,
                                       bool isProxy, const QString &host, int32_t port,
                                       const QString &realm, const QString &scheme,
                                       IJSApiCefAuthCallback *callback, bool *handled) = 0;           // 41
    // handled decides who answers. When it is true the callback has to be used, or the request
    // stays pending; when it is false CEF cancels the request.
    virtual HRESULT OnCertificateError(IJSApiCefBrowser *browser, int32_t certError,
                                       const QString &requestUrl, IJSApiCefSSLInfo *sslInfo,
                                       IJSApiCefRequestCallback *callback, bool *handled) = 0;        // 42
    virtual HRESULT OnDragEnter(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData,
                                int32_t allowedOps, bool *cancel) = 0;                                // 43
    VX_RESERVED_SLOT(44)  // the engine's draggable-regions callback                                  // 44
    virtual HRESULT OnTitleChange(IJSApiCefBrowser *browser, const QString &title) = 0;               // 45
    virtual HRESULT OnFaviconURLChange(IJSApiCefBrowser *browser,
                                       const std::vector<QString> &iconUrls) = 0;                     // 46
    // VxCefHandler requires the UI thread here and passes the address on with an added reference
    // to browser, which the queued slot releases, or the method itself when queuing fails.
    virtual HRESULT OnAddressChange(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                    const QString &url) = 0;                                          // 47
    virtual HRESULT OnFullscreenModeChange(IJSApiCefBrowser *browser, bool fullscreen) = 0;           // 48
    virtual HRESULT OnConsoleMessage(IJSApiCefBrowser *browser, int32_t level,
                                     const QString &message, const QString &source, int32_t line,
                                     bool *handled) = 0;                                              // 49
    VX_RESERVED_SLOT(50)  // the engine's loading-progress callback                                   // 50
    virtual HRESULT OnBeforeContextMenu(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                        IJSApiCefContextMenuParams *params,
                                        IJSApiCefMenuModel *model) = 0;                               // 51
    // The model arrives as OnBeforeContextMenu left it. Setting handled to true takes over showing
    // the menu, and the engine is then owed one Continue or Cancel through callback.
    virtual HRESULT RunContextMenu(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                   IJSApiCefContextMenuParams *params, IJSApiCefMenuModel *model,
                                   IJSApiCefRunContextMenuCallback *callback, bool *handled) = 0;     // 52
    // The entry arrives as its command id. The module's own entries belong in
    // JSApiMenu::IdUserFirst to IdUserLast; for an id of the engine's, leaving handled false lets
    // the engine run its own command.
    virtual HRESULT OnContextMenuCommand(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                         IJSApiCefContextMenuParams *params, int32_t commandId,
                                         int32_t eventFlags, bool *handled) = 0;                      // 53
    VX_RESERVED_SLOT(54)  // the engine's context-menu-dismissed callback                             // 54
    virtual HRESULT OnFindResult(IJSApiCefBrowser *browser, int32_t identifier, int32_t count,
                                 const JSApiRect &selectionRect, int32_t activeMatchOrdinal,
                                 bool finalUpdate) = 0;                                               // 55
    virtual HRESULT OnSetFocus(IJSApiCefBrowser *browser, int32_t source, bool *cancel) = 0;          // 56
    VX_RESERVED_SLOT(57)  // the engine's take-focus callback                                         // 57
    VX_RESERVED_SLOT(58)  // the engine's got-focus callback                                          // 58
    virtual HRESULT OnGetApiIntegrity(int32_t *out) = 0;                                              // 59
    virtual HRESULT OnGetTraceId(QString *out) = 0;                                                   // 60
    virtual HRESULT OnGetAppId(QString *out) = 0;                                                     // 61
    virtual HRESULT Reserved62() = 0;                                                                 // 62
    virtual HRESULT Reserved63() = 0;                                                                 // 63
    virtual HRESULT OnBrowserException(int32_t code) = 0;                                             // 64
    virtual HRESULT OnRequestMediaAccessPermission(IJSApiCefBrowser *browser,
                                                   IJSApiCefFrame *frame, const QString &origin,
                                                   uint32_t permissions,
                                                   IJSApiCefMediaAccessCallback *callback) = 0;       // 65
    virtual HRESULT Reserved66() = 0;                                                                 // 66
    virtual HRESULT Reserved67() = 0;                                                                 // 67
    // Four answers in one call. The last three share the type bool *, so mixing them up compiles
    // and shows only at run time.
    virtual HRESULT OnGetBrowserWindowInfo(QString *className, bool *offscreen, bool *notMode1,
                                           bool *createWindow) = 0;                                   // 68

protected:
    ~IJSApiCefClient() = default;
};

// Page queries of the engine's message router.
struct IJSApiCefMessageRouterBrowserSideHandler : IUnknown {
    virtual HRESULT OnQuery(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, int64_t queryId,
                            const QString &request, bool persistent,
                            IJSApiCefCallback *callback) = 0;                                         // 3
    VX_RESERVED_SLOT(4)  // the router's query-cancelled callback                                     // 4

protected:
    ~IJSApiCefMessageRouterBrowserSideHandler() = default;
};

// Per-request callbacks reached through the host's resource-request chain.
struct IJSApiCefResourceRequestHandler : IUnknown {
    // The filter goes out as plain IUnknown because this header declares no interface for it;
    // whoever uses it has to ask for the real one with QueryInterface.
    virtual HRESULT GetCookieAccessFilter(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                          IJSApiCefRequest *request, IUnknown **filter) = 0;          // 3
    virtual HRESULT OnBeforeResourceLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                         IJSApiCefRequest *request,
                                         IJSApiCefRequestCallback *callback,
                                         int32_t *returnValue) = 0;                                   // 4
    virtual HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                       IJSApiCefRequest *request,
                                       IJSApiCefResourceHandler **out) = 0;                           // 5
    // newUrl is input and output at once: it holds the redirect's target and can be overwritten to
    // send the request elsewhere.
    virtual HRESULT OnResourceRedirect(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                       IJSApiCefRequest *request, IJSApiCefResponse *response,
                                       QString &newUrl) = 0;                                          // 6
    // Setting redirectOrRetry to true makes CEF send the request again, with any changes made to
    // it. It has to become false at some point, or the same request goes round repeatedly.
    virtual HRESULT OnResourceResponse(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                       IJSApiCefRequest *request, IJSApiCefResponse *response,
                                       bool *redirectOrRetry) = 0;                                    // 7
    virtual HRESULT GetResourceResponseFilter(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                              IJSApiCefRequest *request,
                                              IJSApiCefResponse *response,
                                              IUnknown **filter) = 0;                                 // 8
    virtual HRESULT OnResourceLoadComplete(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                           IJSApiCefRequest *request, IJSApiCefResponse *response,
                                           int32_t status, int64_t receivedContentLength) = 0;        // 9
    virtual HRESULT OnProtocolExecution(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                        IJSApiCefRequest *request, bool *allowOsExecution) = 0;       // 10

protected:
    ~IJSApiCefResourceRequestHandler() = default;
};

// The host's chain of resource-request handlers; it answers as one handler.
struct IJSApiCefResourceRequestHandlerChain : IJSApiCefResourceRequestHandler {
    // Slot 11 follows the eight inherited methods, 3 to 10. As the chain is itself a handler,
    // GetResourceRequestHandler can hand it out where a single handler is expected.
    virtual HRESULT AddHandler(IJSApiCefResourceRequestHandler *handler) = 0;                        // 11

protected:
    ~IJSApiCefResourceRequestHandlerChain() = default;
};

// The engine's browser-side message router; the module only holds it.
struct IJSApiCefMessageRouterBrowserSide : IUnknown {
protected:
    ~IJSApiCefMessageRouterBrowserSide() = default;
};

// Mouse and window messages of a browser's native window. Handed to the
// browser directly; it has no interface ID of its own.
struct IJSAPICefBrowseWindowMessageHandle : IUnknown {
    virtual HRESULT OnWindowMouseMove(POINT point) = 0;                                               // 3
    // VxCefHandler waits for the notice to the parent and only then queues the one about the
    // browser, so a slow receiver of the first holds up the thread that calls this.
    virtual HRESULT OnWindowLButtonUp(POINT point) = 0;                                               // 4
    // Windows has wParam unsigned, but it is signed here: 0xFFFFFFFFFFFFFFFF arrives as -1 and has
    // to be cast back before an unsigned comparison. VxCefHandler records messages 7 and 8 as
    // focus changes and still passes them on.
    virtual HRESULT OnWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) = 0;            // 5

protected:
    ~IJSAPICefBrowseWindowMessageHandle() = default;
};

// Download status from the host's download manager, and one browser
// extension command.
struct IJSApiCefDownloadHandler : IUnknown {
    virtual HRESULT StartDownload(const QString &url) = 0;                                            // 3
    virtual HRESULT UpdateDownloadStatus(const JSApiDownloadStatus *status) = 0;                      // 4
    virtual HRESULT SendToBrowserExtension(void *value) = 0;                                          // 5

protected:
    ~IJSApiCefDownloadHandler() = default;
};

struct IJSApiCefCompletionCallback : IUnknown {
    virtual HRESULT OnComplete() = 0;                                                                 // 3

protected:
    ~IJSApiCefCompletionCallback() = default;
};

struct IJSApiCefSetCookieCallback : IUnknown {
    virtual HRESULT OnComplete(bool success) = 0;                                                     // 3

protected:
    ~IJSApiCefSetCookieCallback() = default;
};

// count: the cookies the delete removed.
struct IJSApiCefDeleteCookiesCallback : IUnknown {
    virtual HRESULT OnComplete(int32_t count) = 0;                                                    // 3

protected:
    ~IJSApiCefDeleteCookiesCallback() = default;
};

// Visit answers 1 to go on visiting.
struct IJSApiCefCookieVisitor : IUnknown {
    // The return value itself is the answer: 1 equals S_FALSE, and S_OK, which is 0, is a
    // different answer. SUCCEEDED holds for both, so the result has to be compared as a number. In
    // CEF count starts at 0, so the last of 5 cookies comes with count 4 and total 5, and an empty
    // cookie store brings no call at all.
    virtual HRESULT Visit(const JSApiCookie &cookie, int32_t count, int32_t total,
                          bool *deleteCookie) = 0;                                                    // 3

protected:
    ~IJSApiCefCookieVisitor() = default;
};

struct IJSApiCefPdfPrintCallback : IUnknown {
    // VxCefPdfPrintCallback takes the first answer, whichever thread brings it, and queues it to
    // the object's own thread under an added reference. A further answer is logged and dropped,
    // yet still gets S_OK.
    virtual HRESULT OnPdfPrintFinished(const QString &path, bool ok) = 0;                             // 3

protected:
    ~IJSApiCefPdfPrintCallback() = default;
};
