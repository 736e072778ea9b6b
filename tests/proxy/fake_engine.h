/*
 * Gives tests reference-counted frame, host and browser objects whose operations do nothing or
 * answer an empty value, so that a subclass overrides just what its test needs. Counted supplies
 * identity and lifetime beneath the three bases: a fake starts with one reference, owned by its
 * creator, and deletes itself when the last one is released. CallLog stands apart, since none of
 * the bases writes to it; a subclass that wants its calls recorded has to hold a log and add the
 * entries itself.
 */
#pragma once
// Small counted fakes of an engine browser, its host and main frame for
// proxy and private tests: every operation answers a neutral value; the few
// the tests watch are recorded in order.

#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <atomic>

namespace vtestfake {

// Counting and QueryInterface for one interface (plus an optional second).
template <class Iface, class Extra = void>
class Counted : public Iface {
public:
    // Compares the id with the main interface and IUnknown first and leaves other ids to
    // queryExtra. Both main ids answer the same pointer, which keeps IUnknown comparisons between
    // two references to one object meaningful.
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (iid == vbase::uuidOf<Iface>() || iid == vbase::uuidOf<IUnknown>()) {
            *out = static_cast<Iface *>(this);
            // The reference handed out belongs to the caller. Without this count the caller's
            // Release would use up the creator's reference and delete the fake early.
            AddRef();
            return S_OK;
        }
        // Nothing more is done after a true answer, so an override of queryExtra has to write *out
        // and add the caller's reference itself.
        if (queryExtra(iid, out))
            return S_OK;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Returns the new count: the first AddRef on a fresh fake answers 2.
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override
    {
        // The result is kept in a local because m_refs is gone after the delete below. The
        // decrement is atomic, so of several threads releasing at once just one sees zero and
        // deletes.
        const int n = --m_refs;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }
    // Lets a test check that the code under test gave back what it took. The test must still hold
    // a reference of its own when it asks, or the object may already be deleted.
    int refs() const { return m_refs.load(); }
    // Virtual so that the delete in Release runs the subclass destructor. Since Release deletes,
    // instances have to be created with new.
    virtual ~Counted() = default;

protected:
    // Hook for a subclass that answers a further interface; false lets QueryInterface report
    // E_NOINTERFACE.
    virtual bool queryExtra(REFIID, void **) { return false; }

private:
    // Starts at one for the creator. Created 1, taken by a receiver 2, released by the receiver 1,
    // released by the creator 0 and deleted.
    std::atomic<int> m_refs{1};
};

// Shared, ordered record of the calls the tests watch.
struct CallLog {
    QMutex mutex;
    QStringList calls;
    void add(const QString &call)
    {
        // Calls may arrive from several threads; the recorded order is the order in which they get
        // this lock.
        QMutexLocker lock(&mutex);
        calls << call;
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // adding; later entries don't show up in it.
    QStringList all()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
};

// Until overridden, a frame reports itself as not valid and not main, with an empty name and URL
// and identifier 0.
class FrameBase : public Counted<IJSApiCefFrame> {
public:
    bool IsValid() override { return bool(); }
    void Undo() override {}
    void Redo() override {}
    void Cut() override {}
    void Copy() override {}
    void Paste() override {}
    void Delete() override {}
    void SelectAll() override {}
    void ViewSource() override {}
    // The visitor is not called, so code that waits for the source or text gets no answer unless a
    // subclass overrides this.
    void GetSource(IJSApiCefStringVisitor *visitor) override {}
    void GetText(IJSApiCefStringVisitor *visitor) override {}
    void LoadRequest(IJSApiCefRequest *request) override {}
    void LoadURL(const QString &url) override {}
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t startLine) override {}
    bool IsMain() override { return bool(); }
    bool IsFocused() override { return bool(); }
    QString GetName() override { return QString(); }
    int64_t GetIdentifier() override { return int64_t(); }
    // S_FALSE is a success code, so SUCCEEDED() holds although the pointer is null; a caller has
    // to test the pointer as well.
    HRESULT GetParent(IJSApiCefFrame **out) override { if (out) *out = nullptr; return S_FALSE; }
    QString GetURL() override { return QString(); }
    HRESULT GetBrowser(IJSApiCefBrowser **out) override { if (out) *out = nullptr; return S_FALSE; }
    void SendProcessMessage(int32_t targetProcess, IJSApiCefProcessMessage *message) override {}
};

// Setters here store nothing: after SetZoomLevel(2.0), GetZoomLevel still answers 0.
class HostBase : public Counted<IJSApiCefBrowserHost> {
public:
    HRESULT GetBrowser(IJSApiCefBrowser **out) override { if (out) *out = nullptr; return S_FALSE; }
    // Closing has no effect and triggers no callback; a test that needs the close sequence has to
    // drive it itself.
    void CloseBrowser(bool forceClose) override {}
    bool TryCloseBrowser() override { return bool(); }
    void SetFocus(bool focus) override {}
    WindowHandle GetWindowHandle() override { return WindowHandle(); }
    WindowHandle GetOpenerWindowHandle() override { return WindowHandle(); }
    bool HasView() override { return bool(); }
    HRESULT GetClient(IJSApiCefClient **out) override { if (out) *out = nullptr; return S_FALSE; }
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override { if (out) *out = nullptr; return S_FALSE; }
    double GetZoomLevel() override { return double(); }
    void SetZoomLevel(double zoomLevel) override {}
    // The callback is neither called nor kept, so no reference to it is taken.
    void RunFileDialog(int32_t mode, const QString &title, const QString &defaultFilePath, const QStringList &acceptFilters, int32_t selectedAcceptFilter, IJSApiCefRunFileDialogCallback *callback) override {}
    void StartDownload(const QString &url) override {}
    void Print() override {}
    void PrintToPDF(const QString &path, const JSApiPdfPrintSettings &settings, IJSApiCefPdfPrintCallback *callback) override {}
    void Find(int32_t identifier, const QString &searchText, bool forward, bool matchCase, bool findNext) override {}
    void StopFinding(bool clearSelection) override {}
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t, int32_t) override {}
    void CloseDevTools() override {}
    bool HasDevTools() override { return bool(); }
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *visitor, bool currentOnly) override {}
    void ReplaceMisspelling(const QString &word) override {}
    void AddWordToDictionary(const QString &word) override {}
    bool IsWindowRenderingDisabled() override { return bool(); }
    void WasResized() override {}
    void WasHidden(bool hidden) override {}
    void NotifyScreenInfoChanged() override {}
    void Invalidate(int32_t type) override {}
    void SendKeyEvent(const JSAPIKeyEvent &event) override {}
    void SendMouseClickEvent(const JSApiMouseEvent &event, int32_t type, bool mouseUp, int32_t clickCount) override {}
    void SendMouseMoveEvent(const JSApiMouseEvent &event, bool mouseLeave) override {}
    void SendMouseWheelEvent(const JSApiMouseEvent &event, int32_t deltaX, int32_t deltaY) override {}
    void SendTouchEvent(const JSAPITouchEvent &event) override {}
    void SendFocusEvent(bool setFocus) override {}
    void SendCaptureLostEvent() override {}
    void NotifyMoveOrResizeStarted() override {}
    int32_t GetWindowlessFrameRate() override { return int32_t(); }
    void SetWindowlessFrameRate(int32_t frameRate) override {}
    void ImeSetComposition(const QString &text, const JSAPIComposition &composition, const JSApiRange &replacementRange, const JSApiRange &selectionRange) override {}
    void ImeCommitText(const QString &text, const JSApiRange &replacementRange, int32_t relativeCursorPos) override {}
    void ImeFinishComposingText(bool keepSelection) override {}
    void ImeCancelComposition() override {}
    void DragTargetDragEnter(IJSApiCefDragData *dragData, const JSApiMouseEvent &event, int32_t allowedOps) override {}
    void DragTargetDragOver(const JSApiMouseEvent &event, int32_t allowedOps) override {}
    void DragTargetDragLeave() override {}
    void DragTargetDrop(const JSApiMouseEvent &event) override {}
    void DragSourceEndedAt(int32_t x, int32_t y, int32_t op) override {}
    void DragSourceSystemDragEnded() override {}
    void SetAccessibilityState(int32_t state) override {}
    void SetWindowVisibility(bool visible) override {}
    void SetBackgroundColor(uint32_t argb) override {}
    void SetPerfSample(const QString &sample) override {}
};

// Has no host and no frames until a subclass overrides the getters; an override that hands out an
// object should add a reference for the caller.
class BrowserBase : public Counted<IJSApiCefBrowser> {
public:
    HRESULT GetHost(IJSApiCefBrowserHost **out) override { if (out) *out = nullptr; return S_FALSE; }
    bool CanGoBack() override { return bool(); }
    void GoBack() override {}
    bool CanGoForward() override { return bool(); }
    void GoForward() override {}
    bool IsLoading() override { return bool(); }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    int32_t GetIdentifier() override { return int32_t(); }
    // False even when asked about itself, so code that matches browsers needs an override.
    bool IsSame(IJSApiCefBrowser *that) override { return bool(); }
    bool IsPopup() override { return bool(); }
    bool HasDocument() override { return bool(); }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override { if (out) *out = nullptr; return S_FALSE; }
    HRESULT GetFocusedFrame(IJSApiCefFrame **out) override { if (out) *out = nullptr; return S_FALSE; }
    HRESULT GetFrameByIdentifier(int64_t identifier, IJSApiCefFrame **out) override { if (out) *out = nullptr; return S_FALSE; }
    HRESULT GetFrameByName(const QString &name, IJSApiCefFrame **out) override { if (out) *out = nullptr; return S_FALSE; }
    size_t GetFrameCount() override { return size_t(); }
    // Leaves the caller's list as it was rather than clearing it; entries already there remain.
    void GetFrameIdentifiers(std::vector<int64_t> &identifiers) override {}
    void GetFrameNames(QStringList &names) override {}
    bool AddNamedEntry(const QString &name, const QString &value1, const QString &value2, bool flag, const QStringList &list1, const QStringList &list2) override { return bool(); }
    bool RemoveNamedEntry(const QString &name) override { return bool(); }
    void ClearNamedEntries() override {}
};

} // namespace vtestfake
