/*
 * Declares the abstract interfaces through which a host exposes its browser engine's objects, with
 * the small records their calls carry. A caller goes from a browser to its host or a frame, and
 * from the host to the request context, which leads to cookies and preferences. Callback
 * interfaces work the other way round: the engine hands one over with a pending download,
 * permission or login, and waits for the answer. The Ext interfaces derive from IUnknown and not
 * from their base counterparts, so they are asked for by their own IDs. Qt and standard library
 * types pass through these virtual calls, so both sides must share compiler, Qt and library
 * layouts.
 */
#pragma once
// Engine objects handed out by the host's engine service. Each interface
// keeps the operation order of the engine's public programming interface
// (slot numbers are declaration order).
//
// Conventions:
//  - plain values (bool, integers, QString) are returned directly, as the
//    engine does;
//  - an object is returned through an out-pointer that carries one reference
//    the caller takes over (null when there is none);
//  - object arguments are borrowed; the callee adds a reference to keep one.
//
// One interface per block; extend a block at its end only.

#include "hostapi/cef_time.h"
#include "hostapi/iids.h"
#include "base/qz_comptr.h"
#include "base/unknown.h"
#include "platform/win32.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Records declared with the host's other value records.
struct JSApiWindowInfo;
struct JSApiBrowserSettings;
// The incomplete type is enough to name JSApiPendingCookieList below, but code that builds, copies
// or walks such a list must include the full record first.
struct JSApiCookie;
struct JSAPIKeyEvent;
struct JSApiMouseEvent;
struct JSAPITouchEvent;
struct JSApiRange;
struct JSAPIComposition;
// Passed inside a std::vector by reference, which compiles with the type incomplete; a caller that
// fills the vector needs the full definition.
struct JSApiCompositionUnderline;
struct JSApiRect;
struct JSApiPoint;
struct JSApiPdfPrintSettings;

// Interfaces declared elsewhere or only passed through.
struct IJSApiCefClient;
// Declared ahead of its definition because the frame and the browser host, defined earlier, return
// browsers through out-pointers.
struct IJSApiCefBrowser;
struct IJSApiCefBrowserHost;
struct IJSApiCefFrame;
struct IJSApiCefDictionaryValue;
struct IJSApiCefRequestContextHandler;
struct IJSApiCefSchemeHandlerFactory;
struct IJSApiCefCompletionCallback;
struct IJSApiCefSetCookieCallback;
struct IJSApiCefCookieVisitor;
struct IJSApiCefDeleteCookiesCallback;
struct IJSApiCefPdfPrintCallback;
struct IJSApiCefRunFileDialogCallback;
struct IJSApiCefNavigationEntryVisitor;
struct IJSApiCefStringVisitor;
struct IJSApiCefDragData;
struct IJSApiCefProcessMessage;
struct IJSApiCefListValue;
struct IJSApiCefBinaryValue;
struct IJSApiCefContextMenuParams;
struct IJSApiCefMenuModel;
struct IJSApiCefRunContextMenuCallback;
struct IJSApiCefCallback;
struct IJSApiCefRequestCallback;
struct IJSApiCefAuthCallback;
struct IJSApiCefFileDialogCallback;
struct IJSApiCefSSLInfo;
struct IJSApiCefStreamReader;
struct IJSApiCefX509Certificate;
struct IJSApiCefX509CertPrincipal;
struct IJSAPICefBrowseWindowMessageHandle;
struct IJSApiLocalResourceManagerWrapper;

using JSApiHeaderMap = std::multimap<QString, QString>;

namespace JSApiCef {
// Value types of IJSApiCefValue / IJSApiCefDictionaryValue (engine numbering).
enum ValueType : int32_t {
    // The rest count up from here: null 1, bool 2, int 3, double 4, string 5, binary 6, dictionary
    // 7, list 8. GetType returns a plain int32_t, so a value inserted in the middle would silently
    // change what callers compare with.
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_BINARY,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};
// Post data element types (engine numbering).
enum PostDataElementType : int32_t {
    // Bytes is 1 and file is 2; IJSApiCefPostDataElement::GetType reports these as a plain
    // int32_t.
    PDE_TYPE_EMPTY = 0,
    PDE_TYPE_BYTES,
    PDE_TYPE_FILE,
};
} // namespace JSApiCef

// ---------------------------------------------------------------------------
// IJSApiCefPostDataElement
struct IJSApiCefPostDataElement : IUnknown {
    // The Set operations below return nothing, so a caller cannot learn of a refusal from them and
    // has to ask here first.
    virtual bool IsReadOnly() = 0;
    virtual void SetToEmpty() = 0;
    virtual void SetToFile(const QString &fileName) = 0;
    virtual void SetToBytes(size_t size, const void *bytes) = 0;  // copies the bytes
    // Decides which getter has content: GetFile for PDE_TYPE_FILE (2), GetBytes for PDE_TYPE_BYTES
    // (1).
    virtual int32_t GetType() = 0;
    virtual QString GetFile() = 0;
    // Gives the buffer size for GetBytes. That call has no offset argument, so a body of 300 bytes
    // needs a 300-byte buffer; a 256-byte one cannot be topped up by a second call.
    virtual size_t GetBytesCount() = 0;
    virtual size_t GetBytes(size_t size, void *bytes) = 0;  // returns the count copied
};

// ---------------------------------------------------------------------------
// IJSApiCefPostData
struct IJSApiCefPostData : IUnknown {
    virtual bool IsReadOnly() = 0;
    // When true, the upload has parts that the element list does not show, so rebuilding the body
    // from the elements would lose data.
    virtual bool HasExcludedElements() = 0;
    // Sizes the array for GetElements. With 3 elements, allocate 3 pointers and pass a count of 3;
    // if the count comes back as 2, just the first 2 pointers are filled and must be released.
    virtual size_t GetElementCount() = 0;
    // Fills up to *count elements (each with one reference); *count becomes
    // the number written.
    virtual void GetElements(size_t *count, IJSApiCefPostDataElement **elements) = 0;
    virtual bool RemoveElement(IJSApiCefPostDataElement *element) = 0;
    virtual bool AddElement(IJSApiCefPostDataElement *element) = 0;
    virtual void RemoveElements() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefRequest
struct IJSApiCefRequest : IUnknown {
    virtual bool IsReadOnly() = 0;
    virtual QString GetURL() = 0;
    virtual void SetURL(const QString &url) = 0;
    virtual QString GetMethod() = 0;
    virtual void SetMethod(const QString &method) = 0;
    // Address and policy are written together but read by two getters, so changing one means
    // passing the current value of the other again.
    virtual void SetReferrer(const QString &referrerUrl, int32_t policy) = 0;
    virtual QString GetReferrerURL() = 0;
    virtual int32_t GetReferrerPolicy() = 0;
    // A request without a body gives a null pointer, so test the pointer as well as the HRESULT
    // before using it.
    virtual HRESULT GetPostData(IJSApiCefPostData **out) = 0;
    virtual void SetPostData(IJSApiCefPostData *postData) = 0;
    // The multimap keeps repeated headers as separate entries. Its keys compare case-sensitively
    // while HTTP header names do not, so looking up "content-type" misses "Content-Type"; compare
    // names without case when searching the map.
    virtual void GetHeaderMap(JSApiHeaderMap &headerMap) = 0;
    virtual void SetHeaderMap(const JSApiHeaderMap &headerMap) = 0;
    // Returns one string, so a header that occurs several times has to be read through
    // GetHeaderMap.
    virtual QString GetHeaderByName(const QString &name) = 0;
    // With overwrite false a value already present stays, which suits defaults; with true it is
    // replaced.
    virtual void SetHeaderByName(const QString &name, const QString &value, bool overwrite) = 0;
    // Covers address, method, body and headers in one call. Flags, referrer and first-party
    // address are not among the arguments and need their own setters.
    virtual void Set(const QString &url, const QString &method, IJSApiCefPostData *postData,
                     const JSApiHeaderMap &headerMap) = 0;
    virtual int32_t GetFlags() = 0;
    // Takes the whole flag set, so to add one flag, OR it into the result of GetFlags; passing it
    // alone drops the others.
    virtual void SetFlags(int32_t flags) = 0;
    virtual QString GetFirstPartyForCookies() = 0;
    virtual void SetFirstPartyForCookies(const QString &url) = 0;
    virtual int32_t GetResourceType() = 0;
    // The low eight bits hold the kind of navigation and the higher bits hold qualifiers, so mask
    // with 0xFF before comparing: 0x01000008 is kind 8 with a qualifier set.
    virtual int32_t GetTransitionType() = 0;
    // Stays the same for one request across the engine's notifications, so it can key per-request
    // state; 0 means that no identifier was given.
    virtual uint64_t GetIdentifier() = 0;
    // Host addition: when the request was sent (engine time stamp, 0 unknown).
    virtual int64_t GetResponseTime() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefResponse
struct IJSApiCefResponse : IUnknown {
    virtual bool IsReadOnly() = 0;
    // A network error code, separate from the HTTP status: a page answered with 404 has arrived,
    // so its error is 0 and its status is 404.
    virtual int32_t GetError() = 0;
    virtual void SetError(int32_t error) = 0;
    virtual int32_t GetStatus() = 0;
    virtual void SetStatus(int32_t status) = 0;
    virtual QString GetStatusText() = 0;
    virtual void SetStatusText(const QString &statusText) = 0;
    virtual QString GetMimeType() = 0;
    virtual void SetMimeType(const QString &mimeType) = 0;
    virtual QString GetCharset() = 0;
    virtual void SetCharset(const QString &charset) = 0;
    virtual QString GetHeaderByName(const QString &name) = 0;
    virtual void SetHeaderByName(const QString &name, const QString &value, bool overwrite) = 0;
    virtual void GetHeaderMap(JSApiHeaderMap &headerMap) = 0;
    virtual void SetHeaderMap(const JSApiHeaderMap &headerMap) = 0;
    virtual QString GetURL() = 0;
    virtual void SetURL(const QString &url) = 0;
    // Host additions (remote end and timing of the response).
    virtual QString GetRemoteHost() = 0;
    virtual uint16_t GetRemotePort() = 0;
    virtual int32_t GetHttpCode() = 0;
    virtual int64_t GetResponseTime() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefValue
struct IJSApiCefValue : IUnknown {
    // A value can refer to data inside a container and lose it when that container changes or goes
    // away, so test this before using a value that was kept.
    virtual bool IsValid() = 0;
    virtual bool IsOwned() = 0;
    virtual bool IsReadOnly() = 0;
    // Asks about identity, where IsEqual asks about contents: two separately made values that both
    // hold 5 are equal but not the same.
    virtual bool IsSame(IJSApiCefValue *that) = 0;
    virtual bool IsEqual(IJSApiCefValue *that) = 0;
    // Gives a value with its own data, so later changes to the copy do not reach the original.
    virtual HRESULT Copy(IJSApiCefValue **out) = 0;
    // Check this before a typed getter, because those have no error result: a 0 from GetInt may be
    // a stored zero or a value of another type. Code that accepts any number must allow for both
    // VTYPE_INT (3) and VTYPE_DOUBLE (4).
    virtual int32_t GetType() = 0;
    virtual bool GetBool() = 0;
    virtual int32_t GetInt() = 0;
    virtual double GetDouble() = 0;
    virtual QString GetString() = 0;
    virtual HRESULT GetBinary(IJSApiCefBinaryValue **out) = 0;
    virtual HRESULT GetDictionary(IJSApiCefDictionaryValue **out) = 0;
    virtual HRESULT GetList(IJSApiCefListValue **out) = 0;
    // The setters report a refusal, for example on a read-only value, by returning false; ignoring
    // the result can leave the old value in place unnoticed.
    virtual bool SetNull() = 0;
    virtual bool SetBool(bool value) = 0;
    // Limited to 32 bits: 3000000000 is above the maximum of 2147483647 and has to be stored as a
    // double or a string.
    virtual bool SetInt(int32_t value) = 0;
    virtual bool SetDouble(double value) = 0;
    virtual bool SetString(const QString &value) = 0;
    virtual bool SetBinary(IJSApiCefBinaryValue *value) = 0;
    virtual bool SetDictionary(IJSApiCefDictionaryValue *value) = 0;
    virtual bool SetList(IJSApiCefListValue *value) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefDictionaryValue
struct IJSApiCefDictionaryValue : IUnknown {
    virtual bool IsValid() = 0;
    virtual bool IsOwned() = 0;
    virtual bool IsReadOnly() = 0;
    virtual bool IsSame(IJSApiCefDictionaryValue *that) = 0;
    virtual bool IsEqual(IJSApiCefDictionaryValue *that) = 0;
    // With excludeEmptyChildren true, nested dictionaries and lists that hold nothing are left
    // out, so a dictionary with an empty child a and the number 1 under b copies to one holding
    // just b.
    virtual HRESULT Copy(bool excludeEmptyChildren, IJSApiCefDictionaryValue **out) = 0;
    virtual size_t GetSize() = 0;
    virtual bool Clear() = 0;
    // Separates a missing key from a stored default; GetBool and GetInt return a bare value in
    // both cases.
    virtual bool HasKey(const QString &key) = 0;
    // Lists the keys of this level, not those of nested dictionaries. Pass an empty list, since
    // this declaration makes no promise to clear old contents as GetFileNames of the drag data
    // does.
    virtual bool GetKeys(QStringList &keys) = 0;
    virtual bool Remove(const QString &key) = 0;
    // Returns a JSApiCef::ValueType number; a missing key reads as VTYPE_INVALID (0), while a key
    // stored with SetNull reads as VTYPE_NULL (1).
    virtual int32_t GetType(const QString &key) = 0;
    virtual HRESULT GetValue(const QString &key, IJSApiCefValue **out) = 0;
    virtual bool GetBool(const QString &key) = 0;
    virtual int32_t GetInt(const QString &key) = 0;
    virtual double GetDouble(const QString &key) = 0;
    virtual QString GetString(const QString &key) = 0;
    virtual HRESULT GetBinary(const QString &key, IJSApiCefBinaryValue **out) = 0;
    virtual HRESULT GetDictionary(const QString &key, IJSApiCefDictionaryValue **out) = 0;
    virtual HRESULT GetList(const QString &key, IJSApiCefListValue **out) = 0;
    virtual bool SetValue(const QString &key, IJSApiCefValue *value) = 0;
    // Keeps the key with a null value, so HasKey stays true; use Remove to make the key disappear.
    virtual bool SetNull(const QString &key) = 0;
    virtual bool SetBool(const QString &key, bool value) = 0;
    virtual bool SetInt(const QString &key, int32_t value) = 0;
    virtual bool SetDouble(const QString &key, double value) = 0;
    virtual bool SetString(const QString &key, const QString &value) = 0;
    virtual bool SetBinary(const QString &key, IJSApiCefBinaryValue *value) = 0;
    virtual bool SetDictionary(const QString &key, IJSApiCefDictionaryValue *value) = 0;
    virtual bool SetList(const QString &key, IJSApiCefListValue *value) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefCookieManager
struct IJSApiCefCookieManager : IUnknown {
    // Call this before cookies are first read or written, since the engine settles the list of
    // schemes when the cookie store is set up.
    virtual void SetSupportedSchemes(const QStringList &schemes, bool includeDefaults,
                                     IJSApiCefCompletionCallback *callback) = 0;
    // The result tells whether the store can be read, not whether it holds cookies. Cookies reach
    // the visitor later, one per call; an empty store makes no call, so code that waits must also
    // treat the visitor's release as the end.
    virtual bool VisitAllCookies(IJSApiCefCookieVisitor *visitor) = 0;
    // With includeHttpOnly false, cookies hidden from scripts are skipped, so an incomplete result
    // need not mean that they are missing.
    virtual bool VisitUrlCookies(const QString &url, bool includeHttpOnly,
                                 IJSApiCefCookieVisitor *visitor) = 0;
    // True means that the request was accepted; whether the cookie was stored is reported to the
    // callback.
    virtual bool SetCookie(const QString &url, const JSApiCookie &cookie,
                           IJSApiCefSetCookieCallback *callback) = 0;
    // Empty arguments widen the deletion: an empty name takes in the cookies of the address
    // whatever their name, and an empty address reaches across every host. Check both before
    // calling.
    virtual bool DeleteCookies(const QString &url, const QString &cookieName,
                               IJSApiCefDeleteCookiesCallback *callback) = 0;
    // Cookies are written to disk with a delay, so wait for the callback if they must survive an
    // exit that follows at once.
    virtual bool FlushStore(IJSApiCefCompletionCallback *callback) = 0;
    // Host addition.
    virtual void SetHttpCookieEnabled(bool enabled) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefRequestContext
struct IJSApiCefRequestContext : IUnknown {
    virtual bool IsSame(IJSApiCefRequestContext *other) = 0;
    // Wider than IsSame: two different context objects can share one storage, and then cookies set
    // through one are seen through the other.
    virtual bool IsSharingWith(IJSApiCefRequestContext *other) = 0;
    // When true, a change made here reaches the other browsers that use the global context too.
    virtual bool IsGlobal() = 0;
    virtual HRESULT GetHandler(IJSApiCefRequestContextHandler **out) = 0;
    // Empty when the context keeps its data in memory, in which case nothing remains after it
    // ends.
    virtual QString GetCachePath() = 0;
    // The manager is returned at once, but its storage may still be opening; the callback reports
    // when it is ready.
    virtual HRESULT GetCookieManager(IJSApiCefCompletionCallback *callback,
                                     IJSApiCefCookieManager **out) = 0;
    virtual bool RegisterSchemeHandlerFactory(const QString &schemeName, const QString &domainName,
                                              IJSApiCefSchemeHandlerFactory *factory) = 0;
    virtual bool ClearSchemeHandlerFactories() = 0;
    virtual void PurgePluginListCache(bool reloadPages) = 0;
    // Tells that the name exists, not that it can be changed. Ask CanSetPreference before
    // SetPreference, and make these calls on the engine's browser-process UI thread.
    virtual bool HasPreference(const QString &name) = 0;
    virtual HRESULT GetPreference(const QString &name, IJSApiCefValue **out) = 0;
    // With includeDefaults false the dictionary holds the changed preferences, so a name missing
    // from it can still exist with its default value.
    virtual HRESULT GetAllPreferences(bool includeDefaults, IJSApiCefDictionaryValue **out) = 0;
    virtual bool CanSetPreference(const QString &name) = 0;
    // Takes its own reference on value; error receives the reason of a refusal.
    virtual bool SetPreference(const QString &name, IJSApiCefValue *value, QString &error) = 0;
    virtual void ClearCertificateExceptions(IJSApiCefCompletionCallback *callback) = 0;
    virtual void ClearHttpAuthCredentials(IJSApiCefCompletionCallback *callback) = 0;
    // Call this after ClearCertificateExceptions or ClearHttpAuthCredentials when the new state
    // must apply at once; a connection still open would otherwise be reused without a fresh
    // certificate check or login.
    virtual void CloseAllConnections(IJSApiCefCompletionCallback *callback) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefFrame
struct IJSApiCefFrame : IUnknown {
    // A held reference keeps this object alive, not the frame in the page, which a navigation or
    // script can remove. Check again before using a stored frame.
    virtual bool IsValid() = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual void Delete() = 0;
    virtual void SelectAll() = 0;
    virtual void ViewSource() = 0;
    // The text arrives at the visitor after this call has returned, so the visitor must not rely
    // on locals of the caller.
    virtual void GetSource(IJSApiCefStringVisitor *visitor) = 0;
    virtual void GetText(IJSApiCefStringVisitor *visitor) = 0;
    virtual void LoadRequest(IJSApiCefRequest *request) = 0;
    virtual void LoadURL(const QString &url) = 0;
    // Runs the script without returning its result or failure; scriptUrl and startLine just label
    // error messages. A page value has to come back another way, such as a process message.
    virtual void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t startLine) = 0;
    virtual bool IsMain() = 0;
    virtual bool IsFocused() = 0;
    virtual QString GetName() = 0;
    // Use the full 64 bits as the key for GetFrameByIdentifier; cutting it to 32 can make two
    // frames look alike.
    virtual int64_t GetIdentifier() = 0;
    // The main frame has no parent and gives null, which is the end condition when walking up the
    // frame tree.
    virtual HRESULT GetParent(IJSApiCefFrame **out) = 0;
    virtual QString GetURL() = 0;
    virtual HRESULT GetBrowser(IJSApiCefBrowser **out) = 0;
    // The target is 0 for the browser process and 1 for the renderer. Delivery is asynchronous, so
    // a return from here does not mean that the message was handled.
    virtual void SendProcessMessage(int32_t targetProcess, IJSApiCefProcessMessage *message) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefBrowserHost
struct IJSApiCefBrowserHost : IUnknown {
    using WindowHandle = HWND;

    // Browser and host lead to each other, and each call adds a reference, so an owner that stores
    // both must release both to let the browser go.
    virtual HRESULT GetBrowser(IJSApiCefBrowser **out) = 0;
    // With false the page's unload handler runs and the user may keep the page open, so closing is
    // not certain; with true that question is skipped.
    virtual void CloseBrowser(bool forceClose) = 0;
    // Meant for the close handler of the containing window: false means that closing is still
    // being decided and the window must stay, true that it may go. The first attempt often gives
    // false and a later one true.
    virtual bool TryCloseBrowser() = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual WindowHandle GetWindowHandle() = 0;
    virtual WindowHandle GetOpenerWindowHandle() = 0;
    virtual bool HasView() = 0;
    virtual HRESULT GetClient(IJSApiCefClient **out) = 0;
    virtual HRESULT GetRequestContext(IJSApiCefRequestContext **out) = 0;
    // The scale is logarithmic, each step being a factor of 1.2: level 0 is 100 %, 1 is 120 %, 2
    // is 144 % and -1 about 83 %. For 150 % pass ln 1.5 / ln 1.2, about 2.22.
    virtual double GetZoomLevel() = 0;
    virtual void SetZoomLevel(double zoomLevel) = 0;
    // Returns before the user has chosen; the callback gets the paths. selectedAcceptFilter is a
    // zero-based index into acceptFilters, so 0 selects the first.
    virtual void RunFileDialog(int32_t mode, const QString &title, const QString &defaultFilePath,
                               const QStringList &acceptFilters, int32_t selectedAcceptFilter,
                               IJSApiCefRunFileDialogCallback *callback) = 0;
    virtual void StartDownload(const QString &url) = 0;
    virtual void Print() = 0;
    // The file is complete when the callback reports, not when this returns, so do not open or
    // move it earlier.
    virtual void PrintToPDF(const QString &path, const JSApiPdfPrintSettings &settings,
                            IJSApiCefPdfPrintCallback *callback) = 0;
    // Pass findNext false to begin a search and true to step through its matches. The identifier
    // comes back with the results, so late results of an older search can be told apart.
    virtual void Find(int32_t identifier, const QString &searchText, bool forward, bool matchCase,
                      bool findNext) = 0;
    virtual void StopFinding(bool clearSelection) = 0;
    // Inspects the element at (inspectX, inspectY); the client is borrowed.
    virtual void ShowDevTools(const JSApiWindowInfo &windowInfo, IJSApiCefClient *client,
                              const JSApiBrowserSettings &settings, int32_t inspectX, int32_t inspectY) = 0;
    virtual void CloseDevTools() = 0;
    virtual bool HasDevTools() = 0;
    virtual void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *visitor, bool currentOnly) = 0;
    virtual void ReplaceMisspelling(const QString &word) = 0;
    virtual void AddWordToDictionary(const QString &word) = 0;
    // True for a browser that draws into a buffer instead of a window. The resize, repaint and
    // input calls that follow mainly serve that mode, where the host must pass on what a window
    // would receive by itself.
    virtual bool IsWindowRenderingDisabled() = 0;
    // Carries no size: the engine asks the client for the view rectangle afterwards, so update the
    // client's answer before calling.
    virtual void WasResized() = 0;
    virtual void WasHidden(bool hidden) = 0;
    virtual void NotifyScreenInfoChanged() = 0;
    virtual void Invalidate(int32_t type) = 0;
    // One key press takes several events in order, key down, character and key up; without the
    // character event no text is entered.
    virtual void SendKeyEvent(const JSAPIKeyEvent &event) = 0;
    // A click takes two calls, mouseUp false and then true, with the same clickCount. A double
    // click is down 1, up 1, down 2, up 2.
    virtual void SendMouseClickEvent(const JSApiMouseEvent &event, int32_t type, bool mouseUp,
                                     int32_t clickCount) = 0;
    virtual void SendMouseMoveEvent(const JSApiMouseEvent &event, bool mouseLeave) = 0;
    // On Windows one wheel notch is 120, so two notches away from the user are a deltaY of 240.
    virtual void SendMouseWheelEvent(const JSApiMouseEvent &event, int32_t deltaX, int32_t deltaY) = 0;
    virtual void SendTouchEvent(const JSAPITouchEvent &event) = 0;
    virtual void SendFocusEvent(bool setFocus) = 0;
    // Send this when the window loses mouse capture during a drag; the page otherwise goes on
    // waiting for a button release that does not come.
    virtual void SendCaptureLostEvent() = 0;
    virtual void NotifyMoveOrResizeStarted() = 0;
    virtual int32_t GetWindowlessFrameRate() = 0;
    virtual void SetWindowlessFrameRate(int32_t frameRate) = 0;
    // Replaces the text being composed and may be called for each keystroke; the sequence ends
    // with ImeCommitText, ImeFinishComposingText or ImeCancelComposition.
    virtual void ImeSetComposition(const QString &text,
                                   const std::vector<JSApiCompositionUnderline> &underlines,
                                   const JSApiRange &replacementRange,
                                   const JSApiRange &selectionRange) = 0;
    virtual void ImeCommitText(const QString &text, const JSApiRange &replacementRange,
                               int32_t relativeCursorPos) = 0;
    // Keeps the composed text in the page, while ImeCancelComposition discards it.
    virtual void ImeFinishComposingText(bool keepSelection) = 0;
    virtual void ImeCancelComposition() = 0;
    // Opens the drop sequence: enter, any number of overs, then a leave or a drop. The data is
    // passed here alone, and the later calls refer to it.
    virtual void DragTargetDragEnter(IJSApiCefDragData *dragData, const JSApiMouseEvent &event,
                                     int32_t allowedOps) = 0;
    virtual void DragTargetDragOver(const JSApiMouseEvent &event, int32_t allowedOps) = 0;
    virtual void DragTargetDragLeave() = 0;
    virtual void DragTargetDrop(const JSApiMouseEvent &event) = 0;
    // Call this before DragSourceSystemDragEnded, which closes the drag; an op of 0 reports that
    // nothing was dropped. If the page is also the target, finish the DragTarget calls first.
    virtual void DragSourceEndedAt(int32_t x, int32_t y, int32_t op) = 0;
    virtual void DragSourceSystemDragEnded() = 0;
    virtual void SetAccessibilityState(int32_t state) = 0;
    // Host additions.
    virtual void SetWindowVisibility(bool visible) = 0;
    // True when the engine took the colour.
    virtual bool SetBackgroundColor(uint32_t argb) = 0;
    virtual void SetPerfSample(int32_t sample) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefBrowser
struct IJSApiCefBrowser : IUnknown {
    virtual HRESULT GetHost(IJSApiCefBrowserHost **out) = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoForward() = 0;
    virtual bool IsLoading() = 0;
    virtual void Reload() = 0;
    // Fetches the page's resources again past the cache, where Reload may take them from it.
    virtual void ReloadIgnoreCache() = 0;
    virtual void StopLoad() = 0;
    virtual int32_t GetIdentifier() = 0;
    // Compare browsers with this and not by pointer, since two different objects can stand for one
    // browser.
    virtual bool IsSame(IJSApiCefBrowser *that) = 0;
    virtual bool IsPopup() = 0;
    virtual bool HasDocument() = 0;
    virtual HRESULT GetMainFrame(IJSApiCefFrame **out) = 0;
    // Can give null when no frame has the focus, so it does not replace GetMainFrame.
    virtual HRESULT GetFocusedFrame(IJSApiCefFrame **out) = 0;
    virtual HRESULT GetFrameByIdentifier(int64_t identifier, IJSApiCefFrame **out) = 0;
    virtual HRESULT GetFrameByName(const QString &name, IJSApiCefFrame **out) = 0;
    virtual size_t GetFrameCount() = 0;
    // A snapshot: a frame can go between this call and GetFrameByIdentifier, so a null frame for a
    // listed identifier is normal.
    virtual void GetFrameIdentifiers(std::vector<int64_t> &identifiers) = 0;
    virtual void GetFrameNames(QStringList &names) = 0;
    // Host additions: named entries of the page's script bridge.
    virtual bool AddNamedEntry(const QString &name, const QString &value1, const QString &value2,
                               bool flag, const QStringList &list1, const QStringList &list2) = 0;
    virtual bool RemoveNamedEntry(const QString &name) = 0;
    virtual void ClearNamedEntries() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefDownloadItem
struct IJSApiCefDownloadItem : IUnknown {
    // The item describes the download during the engine's notification; copy the fields that are
    // needed later instead of keeping the object.
    virtual bool IsValid() = 0;
    // Not in progress does not mean finished: a cancelled or interrupted download is not in
    // progress either. Test IsComplete before opening the file.
    virtual bool IsInProgress() = 0;
    virtual bool IsComplete() = 0;
    virtual bool IsCanceled() = 0;
    virtual int64_t GetCurrentSpeed() = 0;
    // With 50 of 200 bytes received this is 25; it is -1 when the server gave no total size, so a
    // progress bar needs a case for that.
    virtual int32_t GetPercentComplete() = 0;
    virtual int64_t GetTotalBytes() = 0;
    virtual int64_t GetReceivedBytes() = 0;
    virtual JSApiTime GetStartTime() = 0;
    virtual JSApiTime GetEndTime() = 0;
    virtual QString GetFullPath() = 0;
    // Stays the same over the updates of one download, so it can key the host's own records.
    virtual uint32_t GetId() = 0;
    // The address after redirects; GetOriginalUrl keeps the one the download started from.
    virtual QString GetURL() = 0;
    virtual QString GetOriginalUrl() = 0;
    virtual QString GetSuggestedFileName() = 0;
    virtual QString GetContentDisposition() = 0;
    virtual QString GetMimeType() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefDownloadItemCallback
struct IJSApiCefDownloadItemCallback : IUnknown {
    // Ends the download for good, while Pause can be undone with Resume.
    virtual void Cancel() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefBeforeDownloadCallback
struct IJSApiCefBeforeDownloadCallback : IUnknown {
    // The download waits for this answer. downloadPath is the full target including the file name,
    // not a folder.
    virtual void Continue(const QString &downloadPath, bool showDialog) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefMediaAccessCallback
struct IJSApiCefMediaAccessCallback : IUnknown {
    // A bit mask that should repeat the permissions asked for: microphone 1 and camera 2 together
    // are 3.
    virtual void Continue(int32_t allowedPermissions) = 0;
    virtual void Cancel() = 0;
};

// ---------------------------------------------------------------------------
// Records handed to the request context's extension.

// Network proxy of a browser: engine proxy settings by name and the proxy's
// credentials (never logged).
struct JSApiProxyConfig {
    // Holds one value per name: assigning through operator[] replaces an earlier value, while
    // insert leaves it in place.
    std::map<QString, QString> settings;
    QString user;
    QString password;
};

// A custom scheme's factory for the request context; the entry holds one
// reference to the factory.
struct JSApiSchemeHandlerEntry {
    // Scheme and domain together are the key under which RegisterSchemeHandlerFactory files the
    // factory, so entries for one scheme can differ by domain.
    QString scheme;
    QString domain;  // empty: every domain
    vbase::qz_comptr<IJSApiResourceHandlerFactory> factory;
};

// Cookies set before the browser had a cookie manager, in the order set:
// (URL, cookie).
using JSApiPendingCookieList = std::vector<std::pair<std::u16string, JSApiCookie>>;

// ---------------------------------------------------------------------------
// IJSApiCefBrowserExt (IID in hostapi/iids.h)
struct IJSApiCefBrowserExt : IUnknown {
    virtual void AddReliableProtocols(const QStringList &schemes) = 0;
    // value is the host's extension command, passed through unread.
    virtual void HandleExtensionCommand(void *value) = 0;
    // Borrowed; the browser keeps its own reference while registered. Null
    // unregisters.
    virtual void SetWindowMessageHandler(IJSAPICefBrowseWindowMessageHandle *handler) = 0;
    virtual void SetApiIntegrity(int32_t level) = 0;
    // Loads url in the browser's frame of that identifier.
    virtual void LoadURLInFrame(const QString &url, int64_t frameId) = 0;
    // Serves the scheme (on that domain, every domain when empty) of the
    // live browser from the factory; the browser takes its own reference.
    virtual bool RegisterSchemeHandlerFactory(const QString &scheme, const QString &domain,
                                              IJSApiResourceHandlerFactory *factory) = 0;
    // The first two flags of the web view's pop-up policy.
    virtual void SetPopupPolicy(bool allowPopups, bool openAsClonedWebView) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefBrowserHostExt (IID in hostapi/iids.h)
struct IJSApiCefBrowserHostExt : IUnknown {
    // Part of a separate interface: query the browser host for IJSApiCefBrowserHostExt and allow
    // for it being refused.
    virtual void SetDragDropEnabled(bool enabled) = 0;
    // The view rectangle in engine view coordinates; the engine repaints at
    // that size without asking the client again.
    virtual void SetViewRect(const JSApiRect &rect) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefFrameExt (IID in hostapi/iids.h)
// Request headers of an extension load: name to value, UTF-16.
using JSApiFrameHeaderMap = std::multimap<std::u16string, std::u16string>;

// Its header map uses UTF-16 standard strings, unlike JSApiHeaderMap with QString, so headers
// taken from a request must be converted entry by entry; repeated names are kept.
struct IJSApiCefFrameExt : IUnknown {
    virtual void ExecuteJavaScriptEx(const QString &code, const QString &scriptUrl, int32_t startLine) = 0;
    // A load of url whose main request carries the headers.
    virtual void LoadURLWithHeaders(const QString &url, const JSApiFrameHeaderMap &headers) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefRequestContextExt (IID in hostapi/iids.h): per-browser options
// the host applies to the requests of a context.
struct IJSApiCefRequestContextExt : IUnknown {
    // A QVariantMap has one value per name, so a repeated header cannot be given here; inserting
    // the same name again replaces the first value.
    virtual void SetCustomHeaders(const QVariantMap &headers) = 0;
    virtual void SetProxyConfig(const JSApiProxyConfig &config) = 0;
    virtual void SetApiIntegrity(int32_t level) = 0;
    virtual void SetPopChildUseApiIntegrity(bool use) = 0;
    virtual void SetReliableProtocols(const QStringList &schemes) = 0;
    virtual void SetExtraString(const QString &value) = 0;
    virtual void SetInterceptNavigation(bool intercept) = 0;
    // The context takes its own references on the factories it keeps.
    virtual void SetSchemeHandlerFactories(const std::vector<JSApiSchemeHandlerEntry> &entries) = 0;
    virtual void SetLocalResourceManager(IJSApiLocalResourceManagerWrapper *manager) = 0;
    // Keep the list's order when replaying it: if one cookie was set to 1 and then to 2 for the
    // same address, the later entry must be applied last to leave 2.
    virtual void SetPendingEntries(const JSApiPendingCookieList &entries) = 0;
    // Milliseconds since 1970 (UTC) the host measures its timings from.
    virtual void SetCefPerfBaseTime(int64_t baseTime) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefX509CertPrincipal
struct IJSApiCefX509CertPrincipal : IUnknown {
    virtual QString GetDisplayName() = 0;
    virtual QString GetCommonName() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefX509Certificate
struct IJSApiCefX509Certificate : IUnknown {
    // Subject and issuer are the same party in a self-signed certificate, so equal names are not
    // an error in the data.
    virtual HRESULT GetSubject(IJSApiCefX509CertPrincipal **out) = 0;
    virtual HRESULT GetIssuer(IJSApiCefX509CertPrincipal **out) = 0;
    // The certificate holds from this time to GetValidExpiry; a validity check has to compare the
    // current time with both ends.
    virtual JSApiTime GetValidStart() = 0;
    virtual JSApiTime GetValidExpiry() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefSSLInfo
struct IJSApiCefSSLInfo : IUnknown {
    // A set of bits, not a single code. Some bits are notes, such as extended validation, so a
    // non-zero status alone does not prove an error; test the error bits.
    virtual uint32_t GetCertStatus() = 0;
    virtual HRESULT GetX509Certificate(IJSApiCefX509Certificate **out) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefRequestCallback: answers a request the engine holds.
struct IJSApiCefRequestCallback : IUnknown {
    // The request stays held until it is answered, so each path in the handler has to end in
    // Continue or Cancel; false refuses the request.
    virtual void Continue(bool allow) = 0;
    virtual void Cancel() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefAuthCallback
struct IJSApiCefAuthCallback : IUnknown {
    // Resumes the login with these credentials. A user who dismisses the prompt must lead to
    // Cancel, or the request stays waiting.
    virtual void Continue(const QString &userName, const QString &password) = 0;
    virtual void Cancel() = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefListValue: index operations are safe for any index (an index
// out of range reads as the type's empty value and refuses a write).
struct IJSApiCefListValue : IUnknown {
    virtual bool IsValid() = 0;
    virtual size_t GetSize() = 0;
    // Writes past the end are refused, so size the list first: after SetSize(3), indexes 0 to 2
    // can be written and SetString(3, ...) returns false.
    virtual bool SetSize(size_t size) = 0;
    // Tells a real value from an out-of-range read: in a list of 2, GetInt(5) gives 0 just like a
    // stored zero, but the type at index 5 is VTYPE_INVALID.
    virtual int32_t GetType(size_t index) = 0;
    virtual bool GetBool(size_t index) = 0;
    virtual int32_t GetInt(size_t index) = 0;
    virtual double GetDouble(size_t index) = 0;
    virtual QString GetString(size_t index) = 0;
    virtual bool SetBool(size_t index, bool value) = 0;
    virtual bool SetInt(size_t index, int32_t value) = 0;
    virtual bool SetDouble(size_t index, double value) = 0;
    virtual bool SetString(size_t index, const QString &value) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefProcessMessage
struct IJSApiCefProcessMessage : IUnknown {
    virtual bool IsValid() = 0;
    virtual QString GetName() = 0;
    // Arguments are found by position, so sender and receiver must agree on their order; check
    // size and types before reading, as the list's getters report no errors.
    virtual HRESULT GetArgumentList(IJSApiCefListValue **out) = 0;
};

// ---------------------------------------------------------------------------
// IJSApiCefDragData
struct IJSApiCefDragData : IUnknown {
    // Three separate tests instead of one type, so a true answer here does not rule out the other
    // two.
    virtual bool IsLink() = 0;
    virtual bool IsFragment() = 0;
    virtual bool IsFile() = 0;
    virtual QString GetLinkURL() = 0;
    virtual QString GetLinkTitle() = 0;
    virtual QString GetFragmentText() = 0;
    virtual QString GetFragmentHtml() = 0;
    virtual QString GetFragmentBaseURL() = 0;
    // Fills names (replacing its contents); false when there are none.
    virtual bool GetFileNames(QStringList &names) = 0;
    virtual void SetLinkURL(const QString &url) = 0;
    virtual void SetLinkTitle(const QString &title) = 0;
    virtual void SetFragmentText(const QString &text) = 0;
    virtual void SetFragmentHtml(const QString &html) = 0;
    virtual void SetFragmentBaseURL(const QString &baseUrl) = 0;
    // Adds one file per call; displayName is the name shown for it and may differ from the name in
    // path.
    virtual void AddFile(const QString &path, const QString &displayName) = 0;
};

// IDs the simulated host answers for its engine objects.
VX_DECLARE_IID(IJSApiCefPostDataElement, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f30")
VX_DECLARE_IID(IJSApiCefPostData, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f31")
VX_DECLARE_IID(IJSApiCefRequest, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f32")
VX_DECLARE_IID(IJSApiCefResponse, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f33")
VX_DECLARE_IID(IJSApiCefValue, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f34")
VX_DECLARE_IID(IJSApiCefDictionaryValue, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f35")
VX_DECLARE_IID(IJSApiCefCookieManager, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f36")
VX_DECLARE_IID(IJSApiCefRequestContext, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f37")
VX_DECLARE_IID(IJSApiCefFrame, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f38")
VX_DECLARE_IID(IJSApiCefBrowserHost, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f39")
VX_DECLARE_IID(IJSApiCefBrowser, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f3a")
VX_DECLARE_IID(IJSApiCefDownloadItem, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f3b")
VX_DECLARE_IID(IJSApiCefDownloadItemCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f3c")
VX_DECLARE_IID(IJSApiCefBeforeDownloadCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f3d")
VX_DECLARE_IID(IJSApiCefMediaAccessCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f3e")
VX_DECLARE_IID(IJSApiCefX509CertPrincipal, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f40")
VX_DECLARE_IID(IJSApiCefX509Certificate, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f41")
VX_DECLARE_IID(IJSApiCefSSLInfo, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f42")
VX_DECLARE_IID(IJSApiCefRequestCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f43")
VX_DECLARE_IID(IJSApiCefAuthCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f44")
VX_DECLARE_IID(IJSApiCefListValue, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f45")
VX_DECLARE_IID(IJSApiCefProcessMessage, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f46")
VX_DECLARE_IID(IJSApiCefDragData, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f47")
