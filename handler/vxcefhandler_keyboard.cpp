// Keyboard, focus and developer tools.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnPreKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event,
                                    void *nativeEvent, bool *isKeyboardShortcut, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnPreKeyEvent(browser, event, nativeEvent, isKeyboardShortcut, handled);
}

HRESULT VxCefHandler::OnKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event, void *nativeEvent,
                                 bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnKeyEvent(browser, event, nativeEvent, handled);
}

HRESULT VxCefHandler::OnSetFocus(IJSApiCefBrowser *browser, int32_t source, bool *cancel)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnSetFocus(browser, source, cancel);
}

HRESULT VxCefHandler::SetFocusMode(int mode)
{
    m_focusMode.store(mode, std::memory_order_release);
    return S_OK;
}

int VxCefHandler::GetFocusMode()
{
    return m_focusMode.load(std::memory_order_acquire);
}

HRESULT VxCefHandler::showDevTools(const QPoint &)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::closeDevTools()
{
    return E_NOTIMPL;
}

bool VxCefHandler::hasDevTools()
{
    return m_devToolsOpen.load(std::memory_order_acquire);
}

HRESULT VxCefHandler::recordFocusWnd(bool)
{
    return E_NOTIMPL;
}

void VxCefHandler::handleDevToolsShortcut(UINT, WPARAM, LPARAM)
{
}
