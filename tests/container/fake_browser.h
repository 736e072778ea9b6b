#pragma once
// A browser and its host for the container tests: the host answers a window
// handle and counts close requests; nothing else acts. References are
// counted but never free the objects, which the test owns.

#include "hostapi/cef_objects.h"
#include "hostapi/vbase/unknown.h"

#include <atomic>

namespace vtest {

template <class Iface>
class CountedFake : public Iface {
public:
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == vbase::uuidOf<Iface>() || iid == vbase::uuidOf<IUnknown>()) {
            *out = static_cast<Iface *>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return --m_refs; }
    int refs() const { return m_refs; }

private:
    std::atomic<int> m_refs{1};
};

class FakeBrowserHost : public CountedFake<IJSApiCefBrowserHost> {
public:
    HWND window = nullptr;
    int closeRequests = 0;

    WindowHandle GetWindowHandle() override { return window; }
    void CloseBrowser(bool) override { ++closeRequests; }
    bool TryCloseBrowser() override { return false; }
    HRESULT GetBrowser(IJSApiCefBrowser **out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    void SetFocus(bool focus) override {}
    WindowHandle GetOpenerWindowHandle() override { return {}; }
    bool HasView() override { return {}; }
    HRESULT GetClient(IJSApiCefClient **out) override { return E_NOTIMPL; }
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override { return E_NOTIMPL; }
    double GetZoomLevel() override { return {}; }
    void SetZoomLevel(double zoomLevel) override {}
    void RunFileDialog(int32_t mode, const QString &title, const QString &defaultFilePath, const QStringList &acceptFilters, int32_t selectedAcceptFilter, IJSApiCefRunFileDialogCallback *callback) override {}
    void StartDownload(const QString &url) override {}
    void Print() override {}
    void PrintToPDF(const QString &path, const JSApiPdfPrintSettings &settings, IJSApiCefPdfPrintCallback *callback) override {}
    void Find(int32_t identifier, const QString &searchText, bool forward, bool matchCase, bool findNext) override {}
    void StopFinding(bool clearSelection) override {}
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t, int32_t) override {}
    void CloseDevTools() override {}
    bool HasDevTools() override { return {}; }
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *visitor, bool currentOnly) override {}
    void ReplaceMisspelling(const QString &word) override {}
    void AddWordToDictionary(const QString &word) override {}
    bool IsWindowRenderingDisabled() override { return {}; }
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
    int32_t GetWindowlessFrameRate() override { return {}; }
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

class FakeBrowser : public CountedFake<IJSApiCefBrowser> {
public:
    FakeBrowserHost host;
    bool hasHost = true;

    HRESULT GetHost(IJSApiCefBrowserHost **out) override
    {
        *out = nullptr;
        if (!hasHost)
            return E_FAIL;
        host.AddRef();
        *out = &host;
        return S_OK;
    }
    bool CanGoBack() override { return {}; }
    void GoBack() override {}
    bool CanGoForward() override { return {}; }
    void GoForward() override {}
    bool IsLoading() override { return {}; }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    int32_t GetIdentifier() override { return {}; }
    bool IsSame(IJSApiCefBrowser *that) override { return {}; }
    bool IsPopup() override { return {}; }
    bool HasDocument() override { return {}; }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override { return E_NOTIMPL; }
    HRESULT GetFocusedFrame(IJSApiCefFrame **out) override { return E_NOTIMPL; }
    HRESULT GetFrameByIdentifier(int64_t identifier, IJSApiCefFrame **out) override { return E_NOTIMPL; }
    HRESULT GetFrameByName(const QString &name, IJSApiCefFrame **out) override { return E_NOTIMPL; }
    size_t GetFrameCount() override { return {}; }
    void GetFrameIdentifiers(std::vector<int64_t> &identifiers) override {}
    void GetFrameNames(QStringList &names) override {}
    bool AddNamedEntry(const QString &name, const QString &value1, const QString &value2, bool flag, const QStringList &list1, const QStringList &list2) override { return {}; }
    bool RemoveNamedEntry(const QString &name) override { return {}; }
    void ClearNamedEntries() override {}
};

} // namespace vtest
