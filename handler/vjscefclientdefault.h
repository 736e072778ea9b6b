/*
 * Gives the engine a callback object that takes no action, so a subclass overrides just the
 * callbacks it wants to act on. Calls come in through IJSApiCefClient, and the default answers
 * keep no pointer and run no callback object. The HRESULT says whether the call succeeded, while
 * decisions travel through the out-parameters. Because those stay unwritten, apart from the
 * integer of OnGetApiIntegrity, a caller must initialise them before the call. No order of calls
 * is needed, as no method leaves anything behind for another.
 */
#pragma once
// The plain engine client: every callback answers S_OK and leaves its
// out-parameters as the engine passed them, except OnGetApiIntegrity, which
// reports 0, and Reserved62/Reserved63, which answer E_NOTIMPL. Alone it is
// the client of the developer-tools window; VxCefHandler builds on it.

#include "hostapi/cef_client.h"
#include "base/vcomobject.h"

// Has no data members, so calls on different threads share nothing here. A subclass that adds
// state must bring its own synchronisation.
class VJSCefClientDefault : public IJSApiCefClient {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IJSApiCefClient>,
                                               vbase::InterfaceEntry<IUnknown, IJSApiCefClient>>;

    VJSCefClientDefault() = default;
    // Virtual, so that deleting through a VJSCefClientDefault pointer also runs the destructor of
    // the derived object.
    virtual ~VJSCefClientDefault() = default;

    HRESULT OnLoadingStateChange(IJSApiCefBrowser *, bool, bool, bool) override { return S_OK; }
    HRESULT OnLoadStart(IJSApiCefBrowser *, IJSApiCefFrame *, int32_t) override { return S_OK; }
    HRESULT OnLoadEnd(IJSApiCefBrowser *, IJSApiCefFrame *, int32_t) override { return S_OK; }
    HRESULT OnLoadError(IJSApiCefBrowser *, IJSApiCefFrame *, int32_t, const QString &,
                        const QString &) override { return S_OK; }

    // The flag is not written and the message is not read, so a renderer message has no effect
    // here. An override that uses the flag has to set it itself; S_OK alone does not change it.
    HRESULT OnProcessMessageReceived(IJSApiCefBrowser *, IJSApiCefFrame *, const int32_t &,
                                     IJSApiCefProcessMessage *, bool *) override { return S_OK; }
    HRESULT OnMainResourceVerificationFailed(const QString &) override { return S_OK; }
    HRESULT Reserved9() override { return S_OK; }
    // Window info, settings, client, dictionary and both flags keep what the engine put in them.
    // An override that stores a client or dictionary through the double pointers must, by the COM
    // rule, hand over a counted reference with it.
    HRESULT OnBeforePopup(IJSApiCefBrowser *, IJSApiCefFrame *, const QString &, const QString &,
                          int32_t, bool, const JSApiPopupFeatures &, JSApiWindowInfo &,
                          IJSApiCefClient **, JSApiBrowserSettings &, IJSApiCefDictionaryValue **,
                          bool *, bool *) override { return S_OK; }
    // The browser pointer is not kept, so this class holds no reference to the browser and
    // OnBeforeClose has nothing to release.
    HRESULT OnAfterCreated(IJSApiCefBrowser *) override { return S_OK; }
    // Neither flag is written, so the values set before the call decide how closing goes on.
    HRESULT DoClose(IJSApiCefBrowser *, bool *, bool *) override { return S_OK; }
    HRESULT OnBeforeClose(IJSApiCefBrowser *) override { return S_OK; }
    // The callback is neither run nor kept. An override that wants to answer after returning must
    // hold its own counted reference to it.
    HRESULT OnBeforeDownload(IJSApiCefBrowser *, IJSApiCefDownloadItem *, const QString &,
                             IJSApiCefBeforeDownloadCallback *) override { return S_OK; }
    HRESULT OnDownloadUpdated(IJSApiCefBrowser *, IJSApiCefDownloadItem *,
                              IJSApiCefDownloadItemCallback *) override { return S_OK; }
    HRESULT reservedSlot16() override { return S_OK; }
    // Both flags stay as passed, so this class does not claim the key; OnKeyEvent does the same
    // with its single flag.
    HRESULT OnPreKeyEvent(IJSApiCefBrowser *, const JSAPIKeyEvent &, void *, bool *,
                          bool *) override { return S_OK; }
    HRESULT OnKeyEvent(IJSApiCefBrowser *, const JSAPIKeyEvent &, void *, bool *) override { return S_OK; }
    HRESULT reservedSlot19() override { return S_OK; }
    // S_OK does not mean that the rectangle was filled: both it and the flag are unchanged. The
    // same holds for GetRootScreenRect, GetScreenPoint and GetScreenInfo.
    HRESULT GetViewRect(IJSApiCefBrowser *, JSApiRect *, bool *) override { return S_OK; }
    // The pixel buffer is not read or copied, so painted content goes nowhere from here.
    HRESULT OnPaint(IJSApiCefBrowser *, int32_t, const std::vector<JSApiRect> &, const void *, int32_t,
                    int32_t) override { return S_OK; }
    HRESULT GetRootScreenRect(IJSApiCefBrowser *, JSApiRect *, bool *) override { return S_OK; }
    HRESULT GetScreenPoint(IJSApiCefBrowser *, int32_t, int32_t, int32_t *, int32_t *,
                           bool *) override { return S_OK; }
    HRESULT GetScreenInfo(IJSApiCefBrowser *, JSApiScreenInfo *, bool *) override { return S_OK; }
    HRESULT OnPopupShow(IJSApiCefBrowser *, bool) override { return S_OK; }
    HRESULT OnPopupSize(IJSApiCefBrowser *, const JSApiRect &) override { return S_OK; }
    HRESULT OnImeCompositionRangeChanged(IJSApiCefBrowser *, const JSApiRange &,
                                         const std::vector<JSApiRect> &) override { return S_OK; }
    HRESULT OnCursorChange(IJSApiCefBrowser *, HCURSOR, int32_t, const void *) override { return S_OK; }
    HRESULT StartDragging(IJSApiCefBrowser *, IJSApiCefDragData *, int32_t, int32_t, int32_t,
                          bool *) override { return S_OK; }
    HRESULT UpdateDragCursor(IJSApiCefBrowser *, int32_t) override { return S_OK; }
    HRESULT OnVirtualKeyboardRequested(IJSApiCefBrowser *, int32_t) override { return S_OK; }
    HRESULT OnRenderViewReady(IJSApiCefBrowser *) override { return S_OK; }
    HRESULT OnRenderProcessTerminated(IJSApiCefBrowser *, int32_t) override { return S_OK; }
    // No handler is stored, so a pointer that was null before the call is still null after it. An
    // override that stores one gives the caller a reference to release.
    HRESULT GetResourceRequestHandler(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, bool,
                                      bool, const QString &, bool *,
                                      IJSApiCefResourceRequestHandler **) override { return S_OK; }
    HRESULT Reserved35() override { return S_OK; }
    HRESULT OnResourceLoadComplete(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                   IJSApiCefResponse *, int32_t, int64_t) override { return S_OK; }
    HRESULT OnOpenURLFromTab(IJSApiCefBrowser *, IJSApiCefFrame *, const QString &, int32_t, bool,
                             bool *) override { return S_OK; }
    // The flag is unchanged, so this class does not itself stop or redirect a navigation.
    HRESULT OnBeforeBrowse(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *, bool, bool,
                           bool *) override { return S_OK; }
    // The integer decision stays at its preset value and the callback is not run, so an override
    // that defers its decision has to do both parts itself.
    HRESULT OnBeforeResourceLoad(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                                 IJSApiCefRequestCallback *, int32_t *) override { return S_OK; }
    HRESULT GetResourceHandler(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefRequest *,
                               IJSApiCefResourceHandler **) override { return S_OK; }
    // No user name or password is supplied: the callback is not run and the flag is not set.
    HRESULT GetAuthCredentials(IJSApiCefBrowser *, const QString &, bool, const QString &, int32_t,
                               const QString &, const QString &, IJSApiCefAuthCallback *,
                               bool *) override { return S_OK; }
    // The error is not overridden from here: the callback is not run and the flag keeps its value.
    HRESULT OnCertificateError(IJSApiCefBrowser *, int32_t, const QString &, IJSApiCefSSLInfo *,
                               IJSApiCefRequestCallback *, bool *) override { return S_OK; }
    HRESULT OnDragEnter(IJSApiCefBrowser *, IJSApiCefDragData *, int32_t, bool *) override { return S_OK; }
    HRESULT reservedSlot44() override { return S_OK; }
    HRESULT OnTitleChange(IJSApiCefBrowser *, const QString &) override { return S_OK; }
    HRESULT OnFaviconURLChange(IJSApiCefBrowser *, const std::vector<QString> &) override { return S_OK; }
    HRESULT OnAddressChange(IJSApiCefBrowser *, IJSApiCefFrame *, const QString &) override { return S_OK; }
    HRESULT OnFullscreenModeChange(IJSApiCefBrowser *, bool) override { return S_OK; }
    HRESULT OnConsoleMessage(IJSApiCefBrowser *, int32_t, const QString &, const QString &, int32_t,
                             bool *) override { return S_OK; }
    HRESULT reservedSlot50() override { return S_OK; }
    HRESULT OnBeforeContextMenu(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefContextMenuParams *,
                                IJSApiCefMenuModel *) override { return S_OK; }
    HRESULT RunContextMenu(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefContextMenuParams *,
                           IJSApiCefMenuModel *, IJSApiCefRunContextMenuCallback *,
                           bool *) override { return S_OK; }
    HRESULT OnContextMenuCommand(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefContextMenuParams *,
                                 int32_t, int32_t, bool *) override { return S_OK; }
    HRESULT reservedSlot54() override { return S_OK; }
    HRESULT OnFindResult(IJSApiCefBrowser *, int32_t, int32_t, const JSApiRect &, int32_t,
                         bool) override { return S_OK; }
    HRESULT OnSetFocus(IJSApiCefBrowser *, int32_t, bool *) override { return S_OK; }
    HRESULT reservedSlot57() override { return S_OK; }
    HRESULT reservedSlot58() override { return S_OK; }
    // Unlike the other callbacks this one writes its result, so the caller reads 0 even from a
    // variable it never initialised.
    HRESULT OnGetApiIntegrity(int32_t *out) override
    {
        // A null pointer is tolerated and still answered with S_OK.
        if (out)
            *out = 0;
        return S_OK;
    }
    // The string is not cleared: text already in it would survive the call, here and in
    // OnGetAppId.
    HRESULT OnGetTraceId(QString *) override { return S_OK; }
    HRESULT OnGetAppId(QString *) override { return S_OK; }
    // E_NOTIMPL is a failure code, so SUCCEEDED is false for this slot and the next, while it is
    // true for Reserved66 and Reserved67. Keep the two groups apart when editing.
    HRESULT Reserved62() override { return E_NOTIMPL; }
    HRESULT Reserved63() override { return E_NOTIMPL; }
    HRESULT OnBrowserException(int32_t) override { return S_OK; }
    // The request is neither granted nor refused here, since the callback is not run.
    HRESULT OnRequestMediaAccessPermission(IJSApiCefBrowser *, IJSApiCefFrame *, const QString &,
                                           uint32_t, IJSApiCefMediaAccessCallback *) override { return S_OK; }
    HRESULT Reserved66() override { return S_OK; }
    HRESULT Reserved67() override { return S_OK; }
    // The string and the three flags keep their values, so S_OK does not show that any window
    // information was given.
    HRESULT OnGetBrowserWindowInfo(QString *, bool *, bool *, bool *) override { return S_OK; }
};

using VJSCefClientDefaultObject = vbase::VComObject<VJSCefClientDefault>;
