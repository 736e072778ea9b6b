// Native browser windows and their messages.
#include "handler/vxcefhandler.h"

// The window-message callbacks run on the host's hook thread and make no
// engine thread assertion.
HRESULT VxCefHandler::OnWindowMouseMove(POINT)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnWindowLButtonUp(POINT)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnWindowMessage(uint32_t, int64_t, int64_t)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::SetChromeRenderWidget(HWND)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnChromeWidgetWinMessage(HWND, UINT, WPARAM, LPARAM)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnChromeRenderWidgetWinMessage(HWND, UINT, WPARAM, LPARAM)
{
    return E_NOTIMPL;
}

HWND VxCefHandler::getTempWindowHandle()
{
    return nullptr;
}

void VxCefHandler::SubclassChromeRenderWidget(HWND)
{
}

void VxCefHandler::UnhookChromeWidgetWinProc()
{
}
