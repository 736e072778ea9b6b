/*
 * Implements engine interfaces with neutral answers, so that a test class writes only the methods
 * it cares about. A call on a Default* method goes to the virtual called() and then returns its
 * fixed answer; a derived class that overrides the method skips that step and has to report the
 * call itself. Lifetime runs through CountedFake: Release deletes the object at zero, and
 * construction and destruction move one process-wide counter. FunctionTask and postToEngine use
 * the same counting to hand a function to an engine thread.
 */
#pragma once
// The base of the fake engine objects (tests/support/fakes.h). Each Default*
// class answers every method of one engine interface with the empty value
// (false, 0, an empty string; an out pointer set to null and E_NOTIMPL), so
// a fake overrides only what it answers otherwise. Every call first passes
// through called(), where a recording fake records it. The Base parameter
// counts the object: a CountedFake of the interface.
//
// Also: posting a function to an engine thread.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostapi/cef_service.h"
#include "hostapi/iids.h"
#include "hostapi/jsapicef_service.h"
#include "base/unknown.h"
#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace vtest {

// The fake engine objects alive in this process.
inline std::atomic<int> &liveFakes()
{
    // A static inside an inline function is one object for the whole program, whichever source
    // files include this header. It is built on first use, so a fake made during static
    // initialisation finds it ready. It is atomic because fakes can come and go on several
    // threads.
    static std::atomic<int> n{0};
    return n;
}

// Reference counting and QueryInterface for one fake interface.
// Deleted when the last reference goes.
template <class Iface>
class CountedFake : public Iface {
public:
    // The count follows objects, not references: a fake with three references counts once, and
    // stays counted until the last is released.
    CountedFake() { ++liveFakes(); }
    // A reference count belongs to one object; holders of the first would never release a copy.
    CountedFake(const CountedFake &) = delete;
    // Virtual because Release deletes through this class while the object is a derived fake with
    // members of its own to destroy.
    virtual ~CountedFake() { --liveFakes(); }
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        // Checked before anything is written through the pointer. Past this point the caller's
        // pointer is set on each path: to the object on success, to null with E_NOINTERFACE.
        if (!out)
            return E_POINTER;
        if (iid == vbase::uuidOf<Iface>() || iid == vbase::uuidOf<IUnknown>()) {
            *out = static_cast<Iface *>(this);
            // This reference is the caller's: with one held before, refs() is 2 after the query
            // and the caller's Release brings it back to 1.
            this->AddRef();
            return S_OK;
        }
        // queryExtra must set the pointer and take the reference before it returns true, since
        // nothing is added here. When it returns false, whatever it wrote is replaced by null.
        if (queryExtra(iid, out))
            return S_OK;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override
    {
        // The new count is kept in a local because m_refs is gone after the delete. The atomic
        // decrement gives each releasing thread its own result: with two references left and two
        // threads releasing, one gets 1 and the other 0, so the delete runs once.
        const int n = --m_refs;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }
    // A snapshot: another thread may change the count as soon as it is read.
    int refs() const { return m_refs.load(); }

protected:
    // A further interface the object answers; adds the reference itself.
    virtual bool queryExtra(REFIID, void **) { return false; }

private:
    // Starts at 1 because the creator already holds a reference. It takes that over without
    // another AddRef, as makeFake does with attach, or gives it up with Release, as postToEngine
    // does.
    std::atomic<int> m_refs{1};
};

namespace detail {
// Ends a getter that has no object to give. Clearing the out pointer keeps a caller that ignores
// the result from using a stale value; a null out is accepted and still gives E_NOTIMPL. No
// reference is added, so there is nothing to release.
template <class T>
HRESULT noObject(T **out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
} // namespace detail


// The base is a parameter so that counting and QueryInterface can be varied beneath the answers.
// RecordedFake passes CountedFake<Iface> here and adds Recording beside it.
template <class Base = CountedFake<IJSApiCefFrame>>
class DefaultFrame : public Base {
public:
    // Code that checks validity first goes no further with this answer, so RecordingFrame
    // overrides it with true.
    bool IsValid() override { called("IsValid"); return false; }
    void Undo() override { called("Undo"); }
    void Redo() override { called("Redo"); }
    void Cut() override { called("Cut"); }
    void Copy() override { called("Copy"); }
    void Paste() override { called("Paste"); }
    void Delete() override { called("Delete"); }
    void SelectAll() override { called("SelectAll"); }
    void ViewSource() override { called("ViewSource"); }
    // The visitor is neither called nor kept, here and in GetText; a fake for code that waits for
    // the text has to call it itself.
    void GetSource(IJSApiCefStringVisitor *) override { called("GetSource"); }
    void GetText(IJSApiCefStringVisitor *) override { called("GetText"); }
    void LoadRequest(IJSApiCefRequest *) override { called("LoadRequest"); }
    void LoadURL(const QString &) override { called("LoadURL"); }
    void ExecuteJavaScript(const QString &, const QString &, int32_t) override { called("ExecuteJavaScript"); }
    bool IsMain() override { called("IsMain"); return false; }
    bool IsFocused() override { called("IsFocused"); return false; }
    QString GetName() override { called("GetName"); return {}; }
    int64_t GetIdentifier() override { called("GetIdentifier"); return 0; }
    HRESULT GetParent(IJSApiCefFrame **out) override { called("GetParent"); return detail::noObject(out); }
    QString GetURL() override { called("GetURL"); return {}; }
    HRESULT GetBrowser(IJSApiCefBrowser **out) override { called("GetBrowser"); return detail::noObject(out); }
    void SendProcessMessage(int32_t, IJSApiCefProcessMessage *) override { called("SendProcessMessage"); }

protected:
    // Gets the method's name without its arguments, on the caller's thread and before the answer
    // is returned. It does nothing here, so the class works without a log; RecordedFake overrides
    // it to record the name. To log arguments, override the method and record them there, as
    // RecordingFrame does for LoadURL.
    virtual void called(const char *) {}
};

template <class Base = CountedFake<IJSApiCefBrowser>>
class DefaultBrowser : public Base {
public:
    HRESULT GetHost(IJSApiCefBrowserHost **out) override { called("GetHost"); return detail::noObject(out); }
    bool CanGoBack() override { called("CanGoBack"); return false; }
    void GoBack() override { called("GoBack"); }
    bool CanGoForward() override { called("CanGoForward"); return false; }
    void GoForward() override { called("GoForward"); }
    bool IsLoading() override { called("IsLoading"); return false; }
    void Reload() override { called("Reload"); }
    void ReloadIgnoreCache() override { called("ReloadIgnoreCache"); }
    void StopLoad() override { called("StopLoad"); }
    int32_t GetIdentifier() override { called("GetIdentifier"); return 0; }
    // False even when asked about this very browser, since no pointers are compared;
    // RecordingBrowser compares with this.
    bool IsSame(IJSApiCefBrowser *) override { called("IsSame"); return false; }
    bool IsPopup() override { called("IsPopup"); return false; }
    bool HasDocument() override { called("HasDocument"); return false; }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override { called("GetMainFrame"); return detail::noObject(out); }
    HRESULT GetFocusedFrame(IJSApiCefFrame **out) override { called("GetFocusedFrame"); return detail::noObject(out); }
    HRESULT GetFrameByIdentifier(int64_t, IJSApiCefFrame **out) override { called("GetFrameByIdentifier"); return detail::noObject(out); }
    HRESULT GetFrameByName(const QString &, IJSApiCefFrame **out) override { called("GetFrameByName"); return detail::noObject(out); }
    // The two list getters below leave the caller's container as it was instead of clearing it: a
    // vector that already held two ids still holds two.
    size_t GetFrameCount() override { called("GetFrameCount"); return 0; }
    void GetFrameIdentifiers(std::vector<int64_t> &) override { called("GetFrameIdentifiers"); }
    void GetFrameNames(QStringList &) override { called("GetFrameNames"); }
    bool AddNamedEntry(const QString &, const QString &, const QString &, bool, const QStringList &, const QStringList &) override { called("AddNamedEntry"); return false; }
    bool RemoveNamedEntry(const QString &) override { called("RemoveNamedEntry"); return false; }
    void ClearNamedEntries() override { called("ClearNamedEntries"); }

protected:
    virtual void called(const char *) {}
};

template <class Base = CountedFake<IJSApiCefBrowserHost>>
class DefaultBrowserHost : public Base {
public:
    HRESULT GetBrowser(IJSApiCefBrowser **out) override { called("GetBrowser"); return detail::noObject(out); }
    void CloseBrowser(bool) override { called("CloseBrowser"); }
    bool TryCloseBrowser() override { called("TryCloseBrowser"); return false; }
    void SetFocus(bool) override { called("SetFocus"); }
    HWND GetWindowHandle() override { called("GetWindowHandle"); return nullptr; }
    HWND GetOpenerWindowHandle() override { called("GetOpenerWindowHandle"); return nullptr; }
    bool HasView() override { called("HasView"); return false; }
    HRESULT GetClient(IJSApiCefClient **out) override { called("GetClient"); return detail::noObject(out); }
    // Fails with E_NOTIMPL, while RecordingBrowserHost without a context answers S_OK and a null
    // pointer. Code under test can meet both forms, so it has to check the pointer as well as the
    // result.
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override { called("GetRequestContext"); return detail::noObject(out); }
    double GetZoomLevel() override { called("GetZoomLevel"); return 0.0; }
    void SetZoomLevel(double) override { called("SetZoomLevel"); }
    // The callback is dropped without being run, as in PrintToPDF below, so the dialog never
    // reports an end.
    void RunFileDialog(int32_t, const QString &, const QString &, const QStringList &, int32_t, IJSApiCefRunFileDialogCallback *) override { called("RunFileDialog"); }
    void StartDownload(const QString &) override { called("StartDownload"); }
    void Print() override { called("Print"); }
    void PrintToPDF(const QString &, const JSApiPdfPrintSettings &, IJSApiCefPdfPrintCallback *) override { called("PrintToPDF"); }
    void Find(int32_t, const QString &, bool, bool, bool) override { called("Find"); }
    void StopFinding(bool) override { called("StopFinding"); }
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t, int32_t) override { called("ShowDevTools"); }
    void CloseDevTools() override { called("CloseDevTools"); }
    bool HasDevTools() override { called("HasDevTools"); return false; }
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *, bool) override { called("GetNavigationEntries"); }
    void ReplaceMisspelling(const QString &) override { called("ReplaceMisspelling"); }
    void AddWordToDictionary(const QString &) override { called("AddWordToDictionary"); }
    bool IsWindowRenderingDisabled() override { called("IsWindowRenderingDisabled"); return false; }
    void WasResized() override { called("WasResized"); }
    void WasHidden(bool) override { called("WasHidden"); }
    void NotifyScreenInfoChanged() override { called("NotifyScreenInfoChanged"); }
    void Invalidate(int32_t) override { called("Invalidate"); }
    void SendKeyEvent(const JSAPIKeyEvent &) override { called("SendKeyEvent"); }
    void SendMouseClickEvent(const JSApiMouseEvent &, int32_t, bool, int32_t) override { called("SendMouseClickEvent"); }
    void SendMouseMoveEvent(const JSApiMouseEvent &, bool) override { called("SendMouseMoveEvent"); }
    void SendMouseWheelEvent(const JSApiMouseEvent &, int32_t, int32_t) override { called("SendMouseWheelEvent"); }
    void SendTouchEvent(const JSAPITouchEvent &) override { called("SendTouchEvent"); }
    void SendFocusEvent(bool) override { called("SendFocusEvent"); }
    void SendCaptureLostEvent() override { called("SendCaptureLostEvent"); }
    void NotifyMoveOrResizeStarted() override { called("NotifyMoveOrResizeStarted"); }
    int32_t GetWindowlessFrameRate() override { called("GetWindowlessFrameRate"); return 0; }
    void SetWindowlessFrameRate(int32_t) override { called("SetWindowlessFrameRate"); }
    void ImeSetComposition(const QString &, const std::vector<JSApiCompositionUnderline> &, const JSApiRange &, const JSApiRange &) override { called("ImeSetComposition"); }
    void ImeCommitText(const QString &, const JSApiRange &, int32_t) override { called("ImeCommitText"); }
    void ImeFinishComposingText(bool) override { called("ImeFinishComposingText"); }
    void ImeCancelComposition() override { called("ImeCancelComposition"); }
    void DragTargetDragEnter(IJSApiCefDragData *, const JSApiMouseEvent &, int32_t) override { called("DragTargetDragEnter"); }
    void DragTargetDragOver(const JSApiMouseEvent &, int32_t) override { called("DragTargetDragOver"); }
    void DragTargetDragLeave() override { called("DragTargetDragLeave"); }
    void DragTargetDrop(const JSApiMouseEvent &) override { called("DragTargetDrop"); }
    void DragSourceEndedAt(int32_t, int32_t, int32_t) override { called("DragSourceEndedAt"); }
    void DragSourceSystemDragEnded() override { called("DragSourceSystemDragEnded"); }
    void SetAccessibilityState(int32_t) override { called("SetAccessibilityState"); }
    void SetWindowVisibility(bool) override { called("SetWindowVisibility"); }
    // The exception among the bool answers of the Default* classes: the colour counts as accepted
    // unless a fake overrides this.
    bool SetBackgroundColor(uint32_t) override { called("SetBackgroundColor"); return true; }
    void SetPerfSample(int32_t) override { called("SetPerfSample"); }

protected:
    virtual void called(const char *) {}
};

template <class Base = CountedFake<IJSApiCefRequestContext>>
class DefaultRequestContext : public Base {
public:
    bool IsSame(IJSApiCefRequestContext *) override { called("IsSame"); return false; }
    bool IsSharingWith(IJSApiCefRequestContext *) override { called("IsSharingWith"); return false; }
    bool IsGlobal() override { called("IsGlobal"); return false; }
    HRESULT GetHandler(IJSApiCefRequestContextHandler **out) override { called("GetHandler"); return detail::noObject(out); }
    QString GetCachePath() override { called("GetCachePath"); return {}; }
    // The completion callback is not run, nor are those passed to the Clear* and Close* methods
    // below.
    HRESULT GetCookieManager(IJSApiCefCompletionCallback *, IJSApiCefCookieManager **out) override { called("GetCookieManager"); return detail::noObject(out); }
    bool RegisterSchemeHandlerFactory(const QString &, const QString &, IJSApiCefSchemeHandlerFactory *) override { called("RegisterSchemeHandlerFactory"); return false; }
    bool ClearSchemeHandlerFactories() override { called("ClearSchemeHandlerFactories"); return false; }
    void PurgePluginListCache(bool) override { called("PurgePluginListCache"); }
    bool HasPreference(const QString &) override { called("HasPreference"); return false; }
    HRESULT GetPreference(const QString &, IJSApiCefValue **out) override { called("GetPreference"); return detail::noObject(out); }
    HRESULT GetAllPreferences(bool, IJSApiCefDictionaryValue **out) override { called("GetAllPreferences"); return detail::noObject(out); }
    bool CanSetPreference(const QString &) override { called("CanSetPreference"); return false; }
    // The error string stays as the caller passed it, so a test of error text has to override
    // this.
    bool SetPreference(const QString &, IJSApiCefValue *, QString &) override { called("SetPreference"); return false; }
    void ClearCertificateExceptions(IJSApiCefCompletionCallback *) override { called("ClearCertificateExceptions"); }
    void ClearHttpAuthCredentials(IJSApiCefCompletionCallback *) override { called("ClearHttpAuthCredentials"); }
    void CloseAllConnections(IJSApiCefCompletionCallback *) override { called("CloseAllConnections"); }

protected:
    virtual void called(const char *) {}
};

template <class Base = CountedFake<IJSApiCefCookieManager>>
class DefaultCookieManager : public Base {
public:
    void SetSupportedSchemes(const QStringList &, bool, IJSApiCefCompletionCallback *) override { called("SetSupportedSchemes"); }
    // Answers false without calling the visitor, so a caller that waits for visits has to act on
    // the result.
    bool VisitAllCookies(IJSApiCefCookieVisitor *) override { called("VisitAllCookies"); return false; }
    bool VisitUrlCookies(const QString &, bool, IJSApiCefCookieVisitor *) override { called("VisitUrlCookies"); return false; }
    bool SetCookie(const QString &, const JSApiCookie &, IJSApiCefSetCookieCallback *) override { called("SetCookie"); return false; }
    bool DeleteCookies(const QString &, const QString &, IJSApiCefDeleteCookiesCallback *) override { called("DeleteCookies"); return false; }
    bool FlushStore(IJSApiCefCompletionCallback *) override { called("FlushStore"); return false; }
    void SetHttpCookieEnabled(bool) override { called("SetHttpCookieEnabled"); }

protected:
    virtual void called(const char *) {}
};

// Reached through QueryInterface, not a getter: RecordingBrowser answers this interface's id in
// queryExtra with a separate object, which has a reference count of its own.
template <class Base = CountedFake<IJSApiCefBrowserExt>>
class DefaultBrowserExt : public Base {
public:
    void AddReliableProtocols(const QStringList &) override { called("AddReliableProtocols"); }
    void HandleExtensionCommand(void *) override { called("HandleExtensionCommand"); }
    // The handler is not kept here, so no message can reach it; RecordingBrowserExt stores it.
    void SetWindowMessageHandler(IJSAPICefBrowseWindowMessageHandle *) override { called("SetWindowMessageHandler"); }
    void SetApiIntegrity(int32_t) override { called("SetApiIntegrity"); }
    void LoadURLInFrame(const QString &, int64_t) override { called("LoadURLInFrame"); }
    void SetPopupPolicy(bool, bool) override { called("SetPopupPolicy"); }

protected:
    virtual void called(const char *) {}
};


// A download item with an id, a valid flag and a page-given name; the rest
// as an engine reports a download of unknown size that has not started.
class FixedDownloadItem : public CountedFake<IJSApiCefDownloadItem> {
public:
    // With CountedFake as the direct base there is no called(), so calls on an item leave no
    // record.
    FixedDownloadItem(uint32_t id, bool valid, QString suggestedName = QString())
        : m_id(id), m_valid(valid), m_name(std::move(suggestedName))
    {
    }
    bool IsValid() override { return m_valid; }
    bool IsInProgress() override { return false; }
    bool IsComplete() override { return false; }
    bool IsCanceled() override { return false; }
    int64_t GetCurrentSpeed() override { return 0; }
    // Negative, not 0, because no share of an unknown total can be worked out; code that shows
    // progress has to cope with it.
    int32_t GetPercentComplete() override { return -1; }
    int64_t GetTotalBytes() override { return 0; }
    int64_t GetReceivedBytes() override { return 0; }
    JSApiTime GetStartTime() override { return JSApiTime(); }
    JSApiTime GetEndTime() override { return JSApiTime(); }
    QString GetFullPath() override { return QString(); }
    uint32_t GetId() override { return m_id; }
    // Built from the id so that items differ by URL: ids 3 and 4 give paths ending in /3 and /4.
    QString GetURL() override { return QStringLiteral("https://files.test/%1").arg(m_id); }
    // Goes through the virtual GetURL, so a derived item that overrides the URL changes both.
    QString GetOriginalUrl() override { return GetURL(); }
    QString GetSuggestedFileName() override { return m_name; }
    QString GetContentDisposition() override { return QString(); }
    QString GetMimeType() override { return QString(); }

private:
    uint32_t m_id;
    bool m_valid;
    QString m_name;
};

// A task that runs a function on the engine thread it is posted to.
class FunctionTask : public CountedFake<IJSApiCefTask> {
public:
    // The captures live in the task until its last Release and are destroyed on the thread that
    // makes it. Anything captured by reference has to stay valid until the task has run.
    explicit FunctionTask(std::function<void()> function) : m_function(std::move(function)) {}
    HRESULT Execute() override
    {
        // Calling an empty std::function throws, so it is skipped and the task still reports S_OK.
        // The function is not cleared afterwards: a second Execute would run it again.
        if (m_function)
            m_function();
        return S_OK;
    }

private:
    std::function<void()> m_function;
};

// Posts the function to an engine thread of the running service.
inline bool postToEngine(int threadId, std::function<void()> function)
{
    // Without a service the function is destroyed unrun and the caller gets false.
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return false;
    auto *task = new FunctionTask(std::move(function));
    const HRESULT hr = service->PostTask(threadId, task);
    // Gives up the creator's reference whatever PostTask answered. If the service took one of its
    // own, the count drops from 2 to 1 and the task lives on; if it took none, the count reaches 0
    // and the task is deleted here.
    task->Release();
    // S_FALSE, which passes a SUCCEEDED test, counts as not posted. True means the task was
    // accepted, not that it has run, so a test that needs its effect has to wait for it.
    return hr == S_OK;
}

} // namespace vtest
