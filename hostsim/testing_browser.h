#pragma once
// Test controls of the simulated engine's browsers and page model. The
// module never includes this file.
//
// Browser creation (zaduzid::CreateWebBrowserWithJSApi) makes a fake
// browser with its host and main frame and reports it later, on engine
// thread 0, through the client's OnAfterCreated; the browser then loads the
// start URL. A windowed browser gets a native window of class
// "Chrome_WidgetWin_0" (named as the window information says, child of its
// parent window) with one child of class "Chrome_RenderWidgetHostHWND".
//
// Close (IJSApiCefBrowserHost::CloseBrowser) runs on thread 0: DoClose with
// both out-flags false; a close that is not forced stops there when the
// client answered the second flag true and the first false. Otherwise
// OnBeforeClose follows, then the window is destroyed and the browser
// releases its client, request context, host and frame.
//
// A load (IJSApiCefFrame::LoadURL / LoadRequest, the frame extension's
// LoadURLWithHeaders, the browser extension's LoadURLInFrame for the main
// frame's identifier, IJSApiCefBrowser::Reload, GoBack, GoForward) runs on
// thread 0: OnLoadingStateChange(true),
// OnBeforeBrowse (cancel, or an S_FALSE answer, ends the load with
// OnLoadError -3 "ERR_ABORTED"), then on thread 5 the client's
// GetResourceRequestHandler and that handler's OnBeforeResourceLoad,
// GetResourceHandler (the client's own when there is no request handler),
// OnResourceRedirect / OnResourceResponse and OnResourceLoadComplete; then
// on thread 0 OnLoadStart, OnAddressChange, OnTitleChange, OnFaviconURLChange
// (when the page has favicon URLs) and OnLoadEnd, or
// for a failure only OnLoadError; last OnLoadingStateChange(false).

#include "hostapi/cef_records.h"
#include "hostapi/cef_time.h"
#include "base/export.h"
#include "platform/win32.h"
#include "hostsim/testing_engine.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

struct IJSApiCefBrowser;
struct IJSApiCefClient;
struct IJSApiCefRequest;
struct IJSApiCefResourceHandler;
struct IJSApiCefRequestContext;

namespace hostsim {

// ---- Host extensions ----

enum class Extension {
    Browser,         // IJSApiCefBrowserExt
    BrowserHost,     // IJSApiCefBrowserHostExt
    Frame,           // IJSApiCefFrameExt
    RequestContext,  // IJSApiCefRequestContextExt
};
// Every extension is answered by default.
VHOST_API void setExtensionAnswered(Extension which, bool answered);

// ---- Creation ----

// The result code CreateWebBrowserWithJSApi answers is set with
// setCreateBrowserResult (testing_host.h); a non-zero code creates nothing.
// While set, creation answers 0 but fails later on thread 0: no
// OnAfterCreated; OnBrowserException(exceptionCode) when that is not 0; the
// client and context are released.
VHOST_API void setCreateBrowserFailsLater(bool fails, int32_t exceptionCode = 0);

// One browser made by CreateWebBrowserWithJSApi, in creation order. Past
// 1,000 records those of closed browsers go, oldest first; each record keeps
// its newest 1,000 URLs and scripts.
struct BrowserRecord {
    IJSApiCefBrowser *browser = nullptr;  // not counted; valid while alive
    int identifier = 0;
    IJSApiCefClient *client = nullptr;    // as given
    HWND window = nullptr;                // null for off-screen browsers and after close
    HWND parent = nullptr;                // the window information's parent
    QString windowName;
    QString startUrl;
    bool reported = false;     // OnAfterCreated was called
    bool closed = false;       // OnBeforeClose ran (or the engine stopped)
    int closeCancelled = 0;    // closes stopped by the client's DoClose answer
    QString lastLoadedUrl;     // last URL a load was started for
    QStringList loadedUrls;    // every URL a load was started for, redirects included
    QStringList scripts;       // code of ExecuteJavaScript(Ex) on the main frame, in call order
    QStringList namedEntries;  // names the browser keeps, in the order first added
};
VHOST_API QVector<BrowserRecord> createdBrowsers();
VHOST_API BrowserRecord browserRecord(int identifier);
VHOST_API void clearBrowserRecords();  // of browsers that are gone
// Browsers alive (created and not yet closed).
VHOST_API int liveBrowsers();

// ---- Page model ----

struct ScriptedPage {
    int httpStatus = 200;
    int errorCode = 0;        // non-zero: the load fails with it
    QString errorText;        // e.g. "ERR_CONNECTION_REFUSED"
    QString redirectTo;       // non-empty: a server redirect to that URL
    QString title;            // empty: the URL
    QStringList faviconUrls;  // reported after the title; empty: no report
    int delayMs = 0;          // before the response arrives
    QString mimeType = QStringLiteral("text/html");
    QByteArray body;
    // Console message the page writes when a script containing
    // consoleTrigger runs on it (empty: none).
    QString consoleTrigger;
    QString consoleMessage;
    // Non-zero: the certificate is refused with this error (a negative net
    // error) before the request goes out; the client's OnCertificateError
    // decides, and anything but Continue(true) with handled set aborts the
    // load (-3).
    int certError = 0;
    bool withSslInfo = true;       // false: OnCertificateError gets no SSL information
    bool withCertificate = true;   // false: the SSL information has no certificate
    uint32_t certStatus = 0;
    QString certSubject;           // display names of the principals
    QString certIssuer;
    JSApiTime certValidStart;
    JSApiTime certValidExpiry;
    // The response's Content-Disposition; one starting with "attachment"
    // turns the load into a download (testing_download.h).
    QString contentDisposition;
};
// For exactly that URL; unscripted URLs load with status 200.
VHOST_API void scriptPage(const QString &url, const ScriptedPage &page);
VHOST_API void clearScriptedPages();

// What a resource handler the client gave served; the reader fills it.
struct ServedResource {
    int httpStatus = 200;
    QString mimeType;
    QByteArray body;          // kept up to 1 MiB; larger bodies by digest only
    int errorCode = 0;
    qint64 length = 0;        // bytes read
    QByteArray sha256;        // hex digest of the bytes read
    int reads = 0;            // ReadResponse calls that gave bytes
    QVector<QPair<QString, QString>> headers;  // response headers
};
// Reads a resource handler on thread 5. Without a reader, the engine reads
// it as it does: Open, ProcessRequest (waiting for its callback, which may
// come later from any thread), GetResponseHeaders, then ReadResponse in
// 64 KiB chunks.
using ResourceHandlerReader =
    std::function<bool(IJSApiCefResourceHandler *handler, IJSApiCefRequest *request, ServedResource &served)>;
VHOST_API void setResourceHandlerReader(ResourceHandlerReader reader);

// One main-resource load as the engine saw it.
struct LoadRecord {
    int browserId = 0;
    QString url;               // final URL
    bool cancelled = false;    // by OnBeforeBrowse or OnBeforeResourceLoad
    bool resourceHandler = false;  // served by a handler from the client
    ServedResource served;     // what the handler served (when resourceHandler)
    int httpStatus = 0;
    int errorCode = 0;
    // Extra headers the main request carried (a load through the frame
    // extension), in name order.
    QVector<QPair<QString, QString>> requestHeaders;
};
// The newest 1,000.
VHOST_API QVector<LoadRecord> loadRecords();
VHOST_API void clearLoadRecords();

// Runs the engine's request chain of one sub-resource on thread 5 for the
// browser of that id and waits for it (call it off thread 5): the client's
// request handler (OnBeforeResourceLoad), its GetResourceHandler, else the
// scheme factories of the browser and its request context, the read, and
// OnResourceLoadComplete. Without a handler the engine answers with the
// status and error of a page scripted for the URL (200 for others) and no
// bytes; errorCode -1 when there is no such browser.
VHOST_API ServedResource fetchResource(int browserId, const QString &url, int resourceType = 6);

// While set, a request of a registered scheme goes to the engine's own
// scheme-handler factories only (IJSApiCefRequestContext::
// RegisterSchemeHandlerFactory); the host's adapter factories of the
// browser and the context extension, which otherwise answer first, are
// passed over. Reset with the page model.
VHOST_API void setEngineSchemeRoad(bool engineOnly);
// Headers the engine has put in every response before a resource handler
// fills it in GetResponseHeaders; the response that OnResourceLoadComplete
// sees carries what the handler left. Reset with the page model.
VHOST_API void setEngineResponseHeaders(const QVector<QPair<QString, QString>> &headers);

// ---- Local resources ----

// The host's local resource manager (handed to the module's wrapper by the
// request context's extension, on a thread of the host's own): its calls.
struct LocalResourceManagerCall {
    QString op;         // "SetResourceHandlerFactory", "AddFileMappings", ...
    QStringList args;   // mappings as "prefix -> directory"
};
// The newest 1,000.
VHOST_API QVector<LocalResourceManagerCall> localResourceManagerCalls();
VHOST_API void clearLocalResourceManagerCalls();

// A URL of a scheme the engine cannot load (not http(s), file, data, about,
// blob, chrome, qrc, ws(s), javascript and not a scripted page): on thread
// 5 the request handler's OnProtocolExecution (the client's own without a
// request handler), then the load fails with -302.
struct ProtocolExecutionRecord {
    QString url;
    bool allowOsExecution = true;  // as the client left it (the engine passes true)
    int thread = -1;
};
// The newest 1,000; reset with the page model.
VHOST_API QVector<ProtocolExecutionRecord> protocolExecutions();

// ---- Page actions ----

// What a page does on its own, run on engine thread 0 for the browser of
// that identifier.
enum class PageAction {
    LinkClick,     // main-frame load, transition 0 (link), user gesture
    FormSubmit,    // main-frame load, transition 7 (form submit), user gesture
    SubFrameLoad,  // before-browse of a sub frame: transition 3 (auto sub frame), resource 1
    WindowOpen,    // window.open(url, name): OnBeforePopup with the disposition
};
struct PageActionRecord {
    PageAction action = PageAction::LinkClick;
    QString url;
    bool cancelled = false;     // before-browse or before-popup said no
    int popupBrowserId = 0;     // WindowOpen: the pop-up browser made, 0 for none
    JSApiWindowInfo popupWindowInfo;  // WindowOpen: as the client left it
};
VHOST_API void pageAction(int browserId, PageAction action, const QString &url, const QString &name = QString(),
                          int disposition = 5);
// Actions that have run, the newest 1,000.
VHOST_API QVector<PageActionRecord> pageActionRecords();
VHOST_API void clearPageActionRecords();
// ---- Browser host ----
//
// fakeCallsOf(host) details, arguments in order, flags as 0/1:
// "SendMouseClickEvent" x,y,modifiers,button,mouseUp,clickCount;
// "SendMouseMoveEvent" x,y,modifiers,mouseLeave; "SendMouseWheelEvent"
// x,y,modifiers,deltaX,deltaY; "Find" identifier,text,forward,matchCase,
// findNext; "StopFinding" clearSelection; "SetAccessibilityState" state;
// "SetBackgroundColor" ARGB in hex; "SetPerfSample" sample; "SetZoomLevel"
// level.
//
// Find counts the matches of the text in the body the main frame loaded
// last (markup of an HTML body left out; case ignored unless matchCase) and
// answers on thread 0 with one final OnFindResult. A new search starts at
// match 1 (forward) or the last match; findNext with the same text and case
// steps one match on in its direction, wrapping; no match gives ordinal 0.
//
// What SetBackgroundColor answers (default true).
VHOST_API void setBackgroundColorAnswer(bool taken);
// What AddNamedEntry answers (default true); a refused entry is not kept.
// An accepted entry of a name the browser keeps replaces it in place.
VHOST_API void setAddNamedEntryAnswer(bool taken);

// ---- Cookies ----

// Cookies stored by the cookie manager of a request context (or of that
// cookie manager itself).
VHOST_API QVector<JSApiCookie> storedCookies(IUnknown *contextOrCookieManager);
// FlushStore answers false (and calls nothing) while set.
VHOST_API void setCookieFlushRefused(bool refused);
// False: request contexts answer GetCookieManager with none (S_FALSE).
VHOST_API void setCookieManagerAnswered(bool answered);

// ---- Printing to PDF ----

// IJSApiCefBrowserHost::PrintToPDF writes, on thread 5, a one-page PDF 1.4
// file of its own making: the page's MediaBox follows the settings' page
// size in microns (A4, 595 x 842 points, when either is 0), swapped for
// landscape, and its content draws the page title in Helvetica. The bytes
// go to "<path>.part", which is renamed over the path once complete; a
// failure leaves neither. Then, on thread 0, the callback hears (path, ok)
// and the engine drops its reference to it right away.
enum class PdfPrintOutcome {
    Written,            // as above
    Fails,              // nothing written; the callback hears ok false
    ClosedDuringPrint,  // nothing written; the callback is dropped unanswered
    AnsweredTwice,      // written, and the callback hears the answer twice
};
// Applies to every print from now on (default Written).
VHOST_API void setPdfPrintOutcome(PdfPrintOutcome outcome);

// One PrintToPDF call, in call order; the newest 1,000.
struct PdfPrintRecord {
    int browserId = 0;
    QString path;
    JSApiPdfPrintSettings settings;
    bool hadCallback = false;
    bool written = false;  // the file is in place under the path
    int answers = 0;       // calls of the callback
};
VHOST_API QVector<PdfPrintRecord> pdfPrintRecords();
VHOST_API void clearPdfPrintRecords();

// ---- Keyboard, focus and native windows ----
//
// Each play runs on engine thread 0 for the browser of that id and returns
// at once; wait for the engine to be idle before reading inputPlayRecords.
//
// pressKey: the engine's three key events, raw key down (0), character (3,
// only when character is not 0; its key code is the character) and key up
// (2), each with the modifiers: the client's OnPreKeyEvent (shortcut and
// handled false on entry), then, unless the pre-key callback set handled,
// OnKeyEvent.
VHOST_API void pressKey(int browserId, int windowsKeyCode, uint32_t modifiers, int character = 0);
// The page asks for the focus: OnSetFocus with the source (0 navigation, 1
// system); unless cancelled the browser window takes the focus and the
// browse-window handler hears WM_SETFOCUS. blurBrowser: WM_KILLFOCUS.
VHOST_API void requestFocus(int browserId, int source);
VHOST_API void blurBrowser(int browserId);
// The browse-window handler's mouse notices.
VHOST_API void browserMouseMove(int browserId, int x, int y);
VHOST_API void browserLButtonUp(int browserId, int x, int y);
// A message sent to the browser's render widget, through its subclass chain.
VHOST_API void sendRenderWidgetMessage(int browserId, UINT message, WPARAM wParam, LPARAM lParam);
// The command interface's other user: asks the client for IClientHandler and
// calls SetChromeRenderWidget with the browser's render widget, or
// OnChromeWidgetWinMessage with the browser window (given window: that one).
VHOST_API void hostSetsChromeRenderWidget(int browserId, HWND window = nullptr);
VHOST_API void hostSendsChromeWidgetMessage(int browserId, UINT message, WPARAM wParam, LPARAM lParam);
// Closes the browser's developer tools as their own close button does.
VHOST_API void closeDevToolsByButton(int browserId);
// The developer-tools browser of that browser, 0 while none is open.
VHOST_API int devToolsBrowserId(int browserId);

struct InputPlayRecord {
    QString op;            // "OnPreKeyEvent", "OnKeyEvent", "OnSetFocus", "WM_SETFOCUS", "WM_KILLFOCUS",
                           // "OnWindowMouseMove", "OnWindowLButtonUp", "RenderWidgetMessage",
                           // "SetChromeRenderWidget", "OnChromeWidgetWinMessage"
    int browserId = 0;
    JSAPIKeyEvent key;     // key events
    bool shortcut = false; // as the client left isKeyboardShortcut
    bool handled = false;  // as the client left handled
    bool cancel = false;   // OnSetFocus
    qint64 result = 0;     // the call's answer
    int thread = -1;
};
// The newest 1,000.
VHOST_API QVector<InputPlayRecord> inputPlayRecords();
VHOST_API void clearInputPlayRecords();

// Resets every switch of this file to its default.
VHOST_API void resetBrowserControls();

} // namespace hostsim
