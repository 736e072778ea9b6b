#pragma once
// Do-nothing engine objects that record every call in the shared call log.
// Written after hostapi/cef_objects.h; tests override what they answer.

#include "tests/lifespan/call_log.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"

namespace lifespantest {

class BrowserHostBase : public IJSApiCefBrowserHost, public Counted {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefBrowserHost>, vbase::InterfaceEntry<IUnknown, IJSApiCefBrowserHost>>;
    HRESULT GetBrowser(IJSApiCefBrowser **) override { note("host.GetBrowser"); return E_NOTIMPL; }
    void CloseBrowser(bool) override { note("host.CloseBrowser"); }
    bool TryCloseBrowser() override { note("host.TryCloseBrowser"); return false; }
    void SetFocus(bool) override { note("host.SetFocus"); }
    WindowHandle GetWindowHandle() override { note("host.GetWindowHandle"); return nullptr; }
    WindowHandle GetOpenerWindowHandle() override { note("host.GetOpenerWindowHandle"); return nullptr; }
    bool HasView() override { note("host.HasView"); return false; }
    HRESULT GetClient(IJSApiCefClient **) override { note("host.GetClient"); return E_NOTIMPL; }
    HRESULT GetRequestContext(IJSApiCefRequestContext **) override { note("host.GetRequestContext"); return E_NOTIMPL; }
    double GetZoomLevel() override { note("host.GetZoomLevel"); return 0.0; }
    void SetZoomLevel(double) override { note("host.SetZoomLevel"); }
    void RunFileDialog(int32_t, const QString &, const QString &, const QStringList &, int32_t, IJSApiCefRunFileDialogCallback *) override { note("host.RunFileDialog"); }
    void StartDownload(const QString &) override { note("host.StartDownload"); }
    void Print() override { note("host.Print"); }
    void PrintToPDF(const QString &, const JSApiPdfPrintSettings &, IJSApiCefPdfPrintCallback *) override { note("host.PrintToPDF"); }
    void Find(int32_t, const QString &, bool, bool, bool) override { note("host.Find"); }
    void StopFinding(bool) override { note("host.StopFinding"); }
    void ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t, int32_t) override { note("host.ShowDevTools"); }
    void CloseDevTools() override { note("host.CloseDevTools"); }
    bool HasDevTools() override { note("host.HasDevTools"); return false; }
    void GetNavigationEntries(IJSApiCefNavigationEntryVisitor *, bool) override { note("host.GetNavigationEntries"); }
    void ReplaceMisspelling(const QString &) override { note("host.ReplaceMisspelling"); }
    void AddWordToDictionary(const QString &) override { note("host.AddWordToDictionary"); }
    bool IsWindowRenderingDisabled() override { note("host.IsWindowRenderingDisabled"); return false; }
    void WasResized() override { note("host.WasResized"); }
    void WasHidden(bool) override { note("host.WasHidden"); }
    void NotifyScreenInfoChanged() override { note("host.NotifyScreenInfoChanged"); }
    void Invalidate(int32_t) override { note("host.Invalidate"); }
    void SendKeyEvent(const JSAPIKeyEvent &) override { note("host.SendKeyEvent"); }
    void SendMouseClickEvent(const JSApiMouseEvent &, int32_t, bool, int32_t) override { note("host.SendMouseClickEvent"); }
    void SendMouseMoveEvent(const JSApiMouseEvent &, bool) override { note("host.SendMouseMoveEvent"); }
    void SendMouseWheelEvent(const JSApiMouseEvent &, int32_t, int32_t) override { note("host.SendMouseWheelEvent"); }
    void SendTouchEvent(const JSAPITouchEvent &) override { note("host.SendTouchEvent"); }
    void SendFocusEvent(bool) override { note("host.SendFocusEvent"); }
    void SendCaptureLostEvent() override { note("host.SendCaptureLostEvent"); }
    void NotifyMoveOrResizeStarted() override { note("host.NotifyMoveOrResizeStarted"); }
    int32_t GetWindowlessFrameRate() override { note("host.GetWindowlessFrameRate"); return {}; }
    void SetWindowlessFrameRate(int32_t) override { note("host.SetWindowlessFrameRate"); }
    void ImeSetComposition(const QString &, const JSAPIComposition &, const JSApiRange &, const JSApiRange &) override { note("host.ImeSetComposition"); }
    void ImeCommitText(const QString &, const JSApiRange &, int32_t) override { note("host.ImeCommitText"); }
    void ImeFinishComposingText(bool) override { note("host.ImeFinishComposingText"); }
    void ImeCancelComposition() override { note("host.ImeCancelComposition"); }
    void DragTargetDragEnter(IJSApiCefDragData *, const JSApiMouseEvent &, int32_t) override { note("host.DragTargetDragEnter"); }
    void DragTargetDragOver(const JSApiMouseEvent &, int32_t) override { note("host.DragTargetDragOver"); }
    void DragTargetDragLeave() override { note("host.DragTargetDragLeave"); }
    void DragTargetDrop(const JSApiMouseEvent &) override { note("host.DragTargetDrop"); }
    void DragSourceEndedAt(int32_t, int32_t, int32_t) override { note("host.DragSourceEndedAt"); }
    void DragSourceSystemDragEnded() override { note("host.DragSourceSystemDragEnded"); }
    void SetAccessibilityState(int32_t) override { note("host.SetAccessibilityState"); }
    void SetWindowVisibility(bool) override { note("host.SetWindowVisibility"); }
    void SetBackgroundColor(uint32_t) override { note("host.SetBackgroundColor"); }
    void SetPerfSample(const QString &) override { note("host.SetPerfSample"); }
};

class BrowserBase : public IJSApiCefBrowser, public Counted {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefBrowser>, vbase::InterfaceEntry<IUnknown, IJSApiCefBrowser>>;
    HRESULT GetHost(IJSApiCefBrowserHost **) override { note("browser.GetHost"); return E_NOTIMPL; }
    bool CanGoBack() override { note("browser.CanGoBack"); return false; }
    void GoBack() override { note("browser.GoBack"); }
    bool CanGoForward() override { note("browser.CanGoForward"); return false; }
    void GoForward() override { note("browser.GoForward"); }
    bool IsLoading() override { note("browser.IsLoading"); return false; }
    void Reload() override { note("browser.Reload"); }
    void ReloadIgnoreCache() override { note("browser.ReloadIgnoreCache"); }
    void StopLoad() override { note("browser.StopLoad"); }
    int32_t GetIdentifier() override { note("browser.GetIdentifier"); return {}; }
    bool IsSame(IJSApiCefBrowser *) override { note("browser.IsSame"); return false; }
    bool IsPopup() override { note("browser.IsPopup"); return false; }
    bool HasDocument() override { note("browser.HasDocument"); return false; }
    HRESULT GetMainFrame(IJSApiCefFrame **) override { note("browser.GetMainFrame"); return E_NOTIMPL; }
    HRESULT GetFocusedFrame(IJSApiCefFrame **) override { note("browser.GetFocusedFrame"); return E_NOTIMPL; }
    HRESULT GetFrameByIdentifier(int64_t, IJSApiCefFrame **) override { note("browser.GetFrameByIdentifier"); return E_NOTIMPL; }
    HRESULT GetFrameByName(const QString &, IJSApiCefFrame **) override { note("browser.GetFrameByName"); return E_NOTIMPL; }
    size_t GetFrameCount() override { note("browser.GetFrameCount"); return {}; }
    void GetFrameIdentifiers(std::vector<int64_t> &) override { note("browser.GetFrameIdentifiers"); }
    void GetFrameNames(QStringList &) override { note("browser.GetFrameNames"); }
    bool AddNamedEntry(const QString &, const QString &, const QString &, bool, const QStringList &, const QStringList &) override { note("browser.AddNamedEntry"); return false; }
    bool RemoveNamedEntry(const QString &) override { note("browser.RemoveNamedEntry"); return false; }
    void ClearNamedEntries() override { note("browser.ClearNamedEntries"); }
};

class RequestContextBase : public IJSApiCefRequestContext, public Counted {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefRequestContext>, vbase::InterfaceEntry<IUnknown, IJSApiCefRequestContext>>;
    bool IsSame(IJSApiCefRequestContext *) override { note("context.IsSame"); return false; }
    bool IsSharingWith(IJSApiCefRequestContext *) override { note("context.IsSharingWith"); return false; }
    bool IsGlobal() override { note("context.IsGlobal"); return false; }
    HRESULT GetHandler(IJSApiCefRequestContextHandler **) override { note("context.GetHandler"); return E_NOTIMPL; }
    QString GetCachePath() override { note("context.GetCachePath"); return {}; }
    HRESULT GetCookieManager(IJSApiCefCompletionCallback *, IJSApiCefCookieManager **) override { note("context.GetCookieManager"); return E_NOTIMPL; }
    bool RegisterSchemeHandlerFactory(const QString &, const QString &, IJSApiCefSchemeHandlerFactory *) override { note("context.RegisterSchemeHandlerFactory"); return false; }
    bool ClearSchemeHandlerFactories() override { note("context.ClearSchemeHandlerFactories"); return false; }
    void PurgePluginListCache(bool) override { note("context.PurgePluginListCache"); }
    bool HasPreference(const QString &) override { note("context.HasPreference"); return false; }
    HRESULT GetPreference(const QString &, IJSApiCefValue **) override { note("context.GetPreference"); return E_NOTIMPL; }
    HRESULT GetAllPreferences(bool, IJSApiCefDictionaryValue **) override { note("context.GetAllPreferences"); return E_NOTIMPL; }
    bool CanSetPreference(const QString &) override { note("context.CanSetPreference"); return false; }
    bool SetPreference(const QString &, IJSApiCefValue *, QString &) override { note("context.SetPreference"); return false; }
    void ClearCertificateExceptions(IJSApiCefCompletionCallback *) override { note("context.ClearCertificateExceptions"); }
    void ClearHttpAuthCredentials(IJSApiCefCompletionCallback *) override { note("context.ClearHttpAuthCredentials"); }
    void CloseAllConnections(IJSApiCefCompletionCallback *) override { note("context.CloseAllConnections"); }
};

class CookieManagerBase : public IJSApiCefCookieManager, public Counted {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefCookieManager>, vbase::InterfaceEntry<IUnknown, IJSApiCefCookieManager>>;
    void SetSupportedSchemes(const QStringList &, bool, IJSApiCefCompletionCallback *) override { note("cookies.SetSupportedSchemes"); }
    bool VisitAllCookies(IJSApiCefCookieVisitor *) override { note("cookies.VisitAllCookies"); return false; }
    bool VisitUrlCookies(const QString &, bool, IJSApiCefCookieVisitor *) override { note("cookies.VisitUrlCookies"); return false; }
    bool SetCookie(const QString &, const JSApiCookie &, IJSApiCefSetCookieCallback *) override { note("cookies.SetCookie"); return false; }
    bool DeleteCookies(const QString &, const QString &, IJSApiCefDeleteCookiesCallback *) override { note("cookies.DeleteCookies"); return false; }
    bool FlushStore(IJSApiCefCompletionCallback *) override { note("cookies.FlushStore"); return false; }
    void SetHttpCookieEnabled(bool) override { note("cookies.SetHttpCookieEnabled"); }
};

} // namespace lifespantest
