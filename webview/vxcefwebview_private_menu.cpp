// Context menus: the engine's parameters become the host's value, its model
// and run-menu callback are lent to the receivers through small adapters
// that live for one emission.

#include "webview/vxcefwebview_private.h"

#include "hostapi/cef_callbacks.h"
#include "hostapi/vxloggerlite.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_emit.h"

namespace {

// The engine always passes its objects; a call without them is refused
// rather than emitted with adapters over nothing.
bool enginePassed(const char *callback, bool present)
{
    if (!present)
        VxLoggerLite::writeWarning(L"VxCefWebViewPrivate",
                                   QStringLiteral("%1 without its engine objects: refused")
                                       .arg(QLatin1String(callback))
                                       .toStdWString());
    return present;
}

// The engine model for one emission; the reference goes with the adapter.
class _Model final : public VxWebViewContextModel {
public:
    explicit _Model(qz_stdptr<IJSApiCefMenuModel> model) : m_model(std::move(model)) {}
    _Model(const _Model &) = delete;
    _Model &operator=(const _Model &) = delete;
    ~_Model() = default;

    bool Clear() override { return m_model->Clear(); }
    int GetCount() override { return m_model->GetCount(); }
    bool AddSeparator() override { return m_model->AddSeparator(); }
    bool AddItem(int commandId, const QString &label) override { return m_model->AddItem(commandId, label); }
    bool IsVisible(int commandId) override { return m_model->IsVisible(commandId); }
    bool SetEnabled(int commandId, bool enabled) override { return m_model->SetEnabled(commandId, enabled); }
    bool Remove(int commandId) override { return m_model->Remove(commandId); }
    void *GetEngineModel() override { return m_model.get(); }

private:
    qz_stdptr<IJSApiCefMenuModel> m_model;
};

class _Callback final : public VxWebViewContextCallback {
public:
    explicit _Callback(qz_stdptr<IJSApiCefRunContextMenuCallback> callback) : m_callback(std::move(callback)) {}
    _Callback(const _Callback &) = delete;
    _Callback &operator=(const _Callback &) = delete;
    ~_Callback() = default;

    void Continue(int commandId, int eventFlags) override { m_callback->Continue(commandId, eventFlags); }
    void Cancel() override { m_callback->Cancel(); }

private:
    qz_stdptr<IJSApiCefRunContextMenuCallback> m_callback;
};

} // namespace

VxWebViewContextParams VxCefWebViewPrivate::toContextParams(qz_stdptr<IJSApiCefContextMenuParams> params)
{
    VxWebViewContextParams value;
    value.engineParams = params.get();
    // Read in the engine's order; title and suggestions are not carried.
    value.xCoord = params->GetXCoord();
    value.yCoord = params->GetYCoord();
    value.typeFlags = params->GetTypeFlags();
    value.linkUrl = params->GetLinkUrl();
    value.unfilteredLinkUrl = params->GetUnfilteredLinkUrl();
    value.sourceUrl = params->GetSourceUrl();
    value.hasImageContents = params->HasImageContents();
    value.pageUrl = params->GetPageUrl();
    value.frameUrl = params->GetFrameUrl();
    value.frameCharset = params->GetFrameCharset();
    value.mediaType = params->GetMediaType();
    value.mediaStateFlags = params->GetMediaStateFlags();
    value.selectionText = params->GetSelectionText();
    value.misspelledWord = params->GetMisspelledWord();
    value.isEditable = params->IsEditable();
    value.isSpellCheckEnabled = params->IsSpellCheckEnabled();
    value.editStateFlags = params->GetEditStateFlags();
    value.isCustomMenu = params->IsCustomMenu();
    value.isPepperMenu = params->IsPepperMenu();
    return value;
}

void VxCefWebViewPrivate::OnBeforeContextMenu(qz_stdptr<IJSApiCefContextMenuParams> params,
                                              qz_stdptr<IJSApiCefMenuModel> model)
{
    if (!enginePassed("OnBeforeContextMenu", params && model))
        return;
    const VxWebViewContextParams value = toContextParams(params);
    _Model adapter(std::move(model));
    emitToView(&VxCefWebView::beforeContextMenu, value, adapter);
}

void VxCefWebViewPrivate::OnRunContextMenu(qz_stdptr<IJSApiCefContextMenuParams> params,
                                           qz_stdptr<IJSApiCefMenuModel> model,
                                           qz_stdptr<IJSApiCefRunContextMenuCallback> callback)
{
    if (!enginePassed("OnRunContextMenu", params && model && callback))
        return;
    const VxWebViewContextParams value = toContextParams(params);
    _Model modelAdapter(std::move(model));
    _Callback callbackAdapter(std::move(callback));
    // An answer must come inside the signal: the engine shows its own menu
    // once this returns.
    emitToView(&VxCefWebView::runContextMenu, value, modelAdapter, callbackAdapter);
}

bool VxCefWebViewPrivate::OnContextMenuCommand(qz_stdptr<IJSApiCefContextMenuParams> params, int commandId,
                                               int eventFlags)
{
    if (!enginePassed("OnContextMenuCommand", bool(params)))
        return false;
    const VxWebViewContextParams value = toContextParams(params);
    bool handled = false;
    // The receivers' answer stands even when one of them closed the view.
    emitToView(&VxCefWebView::contextMenuCommand, value, commandId, eventFlags, handled);
    return handled;
}
