// Native browser windows and their messages.
#include "handler/vxcefhandler.h"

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
