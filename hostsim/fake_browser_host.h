/*
 * Stands in for the browser host: calls land in the record instead of reaching a real engine, and
 * the inline methods answer with a fixed or directly derived value. The host belongs to one
 * browser, passed to the owner base at construction and reached again through browser(). Settings
 * that must be read back later, such as zoom, frame rate and the current search, live in private
 * fields beside a mutex. A test drives the host through the interface and then checks the recorded
 * names and arguments.
 */
#pragma once
// The engine's fake browser host: close, zoom, find, developer tools and
// input, recorded with their arguments; its window is its browser's. It
// prints to PDF files for real.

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
    // The browser pointer goes straight to OwnedByBrowser and is not kept here, so code in this
    // class reaches the browser through browser() and not through a second copy.
    explicit FakeBrowserHost(FakeBrowser *browser) : OwnedByBrowser(browser) {}

    HRESULT GetBrowser(IJSApiCefBrowser **out) override;
    void CloseBrowser(bool forceClose) override;
    bool TryCloseBrowser() override;
    // The flag is recorded as the text 1 or 0, so a check compares strings and not booleans.
    void SetFocus(bool focus) override { record("SetFocus", focus ? QStringLiteral("1") : QStringLiteral("0")); }
    WindowHandle GetWindowHandle() override;
    // Null for every browser, popups included: no opener is looked up.
    WindowHandle GetOpenerWindowHandle() override { record("GetOpenerWindowHandle"); return nullptr; }
    // Derived from the handle on each call and not cached, so the answer follows the browser's
    // window as it comes and goes.
    bool HasView() override { record("HasView"); return GetWindowHandleQuiet() != nullptr; }
    HRESULT GetClient(IJSApiCefClient **out) override;
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override;
    double GetZoomLevel() override;
    void SetZoomLevel(double level) override;
    void RunFileDialog(int32_t mode, const QString &, const QString &, const QStringList &, int32_t,
                       IJSApiCefRunFileDialogCallback *) override;
    void StartDownload(const QString &url) override;
    void Print() override { record("Print"); }
    void PrintToPDF(const QString &path, const JSApiPdfPrintSettings &settings,
                    IJSApiCefPdfPrintCallback *callback) override;
    void Find(int32_t identifier, const QString &text, bool forward, bool matchCase, bool findNext) override;
    void StopFinding(bool clearSelection) override;
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t x,
                      int32_t y) override;
    void CloseDevTools() override;
    bool HasDevTools() override;
    // The visitor is not called, not even once to report an empty history, so a caller must not
    // wait for it.
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *, bool) override { record("GetNavigationEntries"); }
    // The word itself is left out of the record; only the fact of the call can be checked.
    void ReplaceMisspelling(const QString &) override { record("ReplaceMisspelling"); }
    void AddWordToDictionary(const QString &) override { record("AddWordToDictionary"); }
    bool IsWindowRenderingDisabled() override;
    void WasResized() override;
    void WasHidden(bool hidden) override;
    void NotifyScreenInfoChanged() override { record("NotifyScreenInfoChanged"); }
    void Invalidate(int32_t type) override;
    void SendKeyEvent(const JSAPIKeyEvent &event) override;
    void SendMouseClickEvent(const JSApiMouseEvent &event, int32_t type, bool mouseUp, int32_t clickCount) override;
    void SendMouseMoveEvent(const JSApiMouseEvent &event, bool mouseLeave) override;
    void SendMouseWheelEvent(const JSApiMouseEvent &event, int32_t deltaX, int32_t deltaY) override;
    void SendTouchEvent(const JSAPITouchEvent &event) override;
    void SendFocusEvent(bool setFocus) override;
    void SendCaptureLostEvent() override { record("SendCaptureLostEvent"); }
    void NotifyMoveOrResizeStarted() override { record("NotifyMoveOrResizeStarted"); }
    int32_t GetWindowlessFrameRate() override;
    void SetWindowlessFrameRate(int32_t rate) override;
    void ImeSetComposition(const QString &text, const std::vector<JSApiCompositionUnderline> &underlines,
                           const JSApiRange &replacementRange, const JSApiRange &selectionRange) override;
    void ImeCommitText(const QString &text, const JSApiRange &replacementRange, int32_t relativeCursorPos) override;
    // The argument is dropped from the record, so both ways of finishing look the same there.
    void ImeFinishComposingText(bool) override { record("ImeFinishComposingText"); }
    void ImeCancelComposition() override { record("ImeCancelComposition"); }
    void DragTargetDragEnter(IJSApiCefDragData *data, const JSApiMouseEvent &event, int32_t allowedOps) override;
    void DragTargetDragOver(const JSApiMouseEvent &event, int32_t allowedOps) override;
    void DragTargetDragLeave() override { record("DragTargetDragLeave"); }
    void DragTargetDrop(const JSApiMouseEvent &event) override;
    void DragSourceEndedAt(int32_t x, int32_t y, int32_t op) override;
    void DragSourceSystemDragEnded() override { record("DragSourceSystemDragEnded"); }
    void SetAccessibilityState(int32_t state) override { record("SetAccessibilityState", QString::number(state)); }
    void SetWindowVisibility(bool visible) override;
    bool SetBackgroundColor(uint32_t argb) override;
    void SetPerfSample(int32_t sample) override { record("SetPerfSample", QString::number(sample)); }

    // IJSApiCefBrowserHostExt
    void SetDragDropEnabled(bool enabled) override;
    void SetViewRect(const JSApiRect &rect) override;

    // The result is a counted pointer: keep it in a local while using the browser, so that the
    // browser cannot go in the middle of a call.
    qz_stdptr<FakeBrowser> browser() { return owner<FakeBrowser>(); }

private:
    // HasView turns this handle into its yes or no; null means there is no window.
    HWND GetWindowHandleQuiet();

    // Not recursive: a method that holds it must not call another method of this class that takes
    // it.
    std::mutex m;
    // A zoom level and not a factor: 0.0 is the unscaled page, negative levels shrink it.
    double zoom = 0.0;
    bool devTools = false;
    int32_t frameRate = 0;
    // The search findNext steps through.
    QString findText;
    // Belongs to the search as much as the text does: "Ab" meets "ab" only while this is false.
    bool findMatchCase = false;
    int findOrdinal = 0;
};

} // namespace engine
} // namespace hostsim
