// Off-screen rendering: geometry answers and forwards to the off-screen
// handler, cursor and drag-enter.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

IOsrTargetHandler *VxCefHandler::osrHandler()
{
    // Windowed until the off-screen handler can be made for an attached proxy.
    return nullptr;
}

// Geometry: without an off-screen handler the engine is told the handler
// provides nothing.
HRESULT VxCefHandler::GetViewRect(IJSApiCefBrowser *, JSApiRect *, bool *result)
{
    vxRequireUIThread();
    if (result)
        *result = false;
    return S_OK;
}

HRESULT VxCefHandler::GetRootScreenRect(IJSApiCefBrowser *, JSApiRect *, bool *result)
{
    vxRequireUIThread();
    if (result)
        *result = false;
    return S_OK;
}

HRESULT VxCefHandler::GetScreenPoint(IJSApiCefBrowser *, int32_t, int32_t, int32_t *, int32_t *,
                                     bool *result)
{
    vxRequireUIThread();
    if (result)
        *result = false;
    return S_OK;
}

HRESULT VxCefHandler::GetScreenInfo(IJSApiCefBrowser *, JSApiScreenInfo *, bool *result)
{
    vxRequireUIThread();
    if (result)
        *result = false;
    return S_OK;
}

HRESULT VxCefHandler::OnPaint(IJSApiCefBrowser *, int32_t, const std::vector<JSApiRect> &, const void *,
                              int32_t, int32_t)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnPopupShow(IJSApiCefBrowser *, bool)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnPopupSize(IJSApiCefBrowser *, const JSApiRect &)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnImeCompositionRangeChanged(IJSApiCefBrowser *, const JSApiRange &,
                                                   const std::vector<JSApiRect> &)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::StartDragging(IJSApiCefBrowser *, IJSApiCefDragData *, int32_t, int32_t, int32_t,
                                    bool *result)
{
    vxRequireUIThread();
    if (result)
        *result = false;
    return S_OK;
}

HRESULT VxCefHandler::UpdateDragCursor(IJSApiCefBrowser *, int32_t)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnVirtualKeyboardRequested(IJSApiCefBrowser *, int32_t)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnDragEnter(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData,
                                  int32_t allowedOps, bool *cancel)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnDragEnter(browser, dragData, allowedOps, cancel);
}

HRESULT VxCefHandler::setDragDropEnabled(bool)
{
    return E_NOTIMPL;
}
