#pragma once
// The engine's fake browser host: close, zoom, developer tools and input,
// recorded; its window is its browser's.

#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostsim/engine_browser.h"
#include "hostsim/engine_objects.h"
#include "hostsim/fake_browser.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>

namespace hostsim {
namespace engine {

class FakeBrowserHost final
    : public FakeWithExt<IJSApiCefBrowserHost, IJSApiCefBrowserHostExt, Extension::BrowserHost>,
      public OwnedByBrowser {
public:
    explicit FakeBrowserHost(FakeBrowser *browser) : OwnedByBrowser(browser) {}

    HRESULT GetBrowser(IJSApiCefBrowser **out) override;
    void CloseBrowser(bool forceClose) override;
    bool TryCloseBrowser() override;
    void SetFocus(bool focus) override { record("SetFocus", focus ? QStringLiteral("1") : QStringLiteral("0")); }
    WindowHandle GetWindowHandle() override;
    WindowHandle GetOpenerWindowHandle() override { record("GetOpenerWindowHandle"); return nullptr; }
    bool HasView() override { record("HasView"); return GetWindowHandleQuiet() != nullptr; }
    HRESULT GetClient(IJSApiCefClient **out) override;
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override;
    double GetZoomLevel() override;
    void SetZoomLevel(double level) override;
    void RunFileDialog(int32_t mode, const QString &, const QString &, const QStringList &, int32_t,
                       IJSApiCefRunFileDialogCallback *) override;
    void StartDownload(const QString &url) override { record("StartDownload", url); }
    void Print() override { record("Print"); }
    void PrintToPDF(const QString &path, const JSApiPdfPrintSettings &, IJSApiCefPdfPrintCallback *) override;
    void Find(int32_t, const QString &, bool, bool, bool) override { record("Find"); }
    void StopFinding(bool) override { record("StopFinding"); }
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t x,
                      int32_t y) override;
    void CloseDevTools() override;
    bool HasDevTools() override;
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *, bool) override { record("GetNavigationEntries"); }
    void ReplaceMisspelling(const QString &) override { record("ReplaceMisspelling"); }
    void AddWordToDictionary(const QString &) override { record("AddWordToDictionary"); }
    bool IsWindowRenderingDisabled() override;
    void WasResized() override { record("WasResized"); }
    void WasHidden(bool hidden) override { record("WasHidden", hidden ? QStringLiteral("1") : QStringLiteral("0")); }
    void NotifyScreenInfoChanged() override { record("NotifyScreenInfoChanged"); }
    void Invalidate(int32_t type) override { record("Invalidate", QString::number(type)); }
    void SendKeyEvent(const JSAPIKeyEvent &) override { record("SendKeyEvent"); }
    void SendMouseClickEvent(const JSApiMouseEvent &, int32_t type, bool, int32_t) override;
    void SendMouseMoveEvent(const JSApiMouseEvent &, bool) override { record("SendMouseMoveEvent"); }
    void SendMouseWheelEvent(const JSApiMouseEvent &, int32_t, int32_t) override { record("SendMouseWheelEvent"); }
    void SendTouchEvent(const JSAPITouchEvent &) override { record("SendTouchEvent"); }
    void SendFocusEvent(bool setFocus) override;
    void SendCaptureLostEvent() override { record("SendCaptureLostEvent"); }
    void NotifyMoveOrResizeStarted() override { record("NotifyMoveOrResizeStarted"); }
    int32_t GetWindowlessFrameRate() override;
    void SetWindowlessFrameRate(int32_t rate) override;
    void ImeSetComposition(const QString &, const JSAPIComposition &, const JSApiRange &, const JSApiRange &) override;
    void ImeCommitText(const QString &, const JSApiRange &, int32_t) override { record("ImeCommitText"); }
    void ImeFinishComposingText(bool) override { record("ImeFinishComposingText"); }
    void ImeCancelComposition() override { record("ImeCancelComposition"); }
    void DragTargetDragEnter(IJSApiCefDragData *, const JSApiMouseEvent &, int32_t) override;
    void DragTargetDragOver(const JSApiMouseEvent &, int32_t) override { record("DragTargetDragOver"); }
    void DragTargetDragLeave() override { record("DragTargetDragLeave"); }
    void DragTargetDrop(const JSApiMouseEvent &) override { record("DragTargetDrop"); }
    void DragSourceEndedAt(int32_t, int32_t, int32_t) override { record("DragSourceEndedAt"); }
    void DragSourceSystemDragEnded() override { record("DragSourceSystemDragEnded"); }
    void SetAccessibilityState(int32_t) override { record("SetAccessibilityState"); }
    void SetWindowVisibility(bool visible) override;
    void SetBackgroundColor(uint32_t argb) override { record("SetBackgroundColor", QString::number(argb, 16)); }
    void SetPerfSample(const QString &sample) override { record("SetPerfSample", sample); }

    // IJSApiCefBrowserHostExt
    void SetDragDropEnabled(bool enabled) override;

    qz_stdptr<FakeBrowser> browser() { return owner<FakeBrowser>(); }

private:
    HWND GetWindowHandleQuiet();

    std::mutex m;
    double zoom = 0.0;
    bool devTools = false;
    int32_t frameRate = 0;
};

} // namespace engine
} // namespace hostsim
