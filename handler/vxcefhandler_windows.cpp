// Native browser windows and their messages, the browser window's entry in
// the application's chrome-widget map, and the optional smart-network
// library.
#include "browserhost/vxhostbrowserapp.h"
#include "handler/smart_network.h"
#include "handler/temp_window_win.h"
#include "handler/vxcefhandler.h"

#include <mutex>

namespace {

// The lookup answers from the host and the system; set once, before the
// first lookup.
void useHostSmartNetworkEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] { smartnetwork::setEnvironment(smartnetwork::hostEnvironment()); });
}

} // namespace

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
    return TempWindowWin::windowHandle();
}

void VxCefHandler::SubclassChromeRenderWidget(HWND)
{
}

void VxCefHandler::registerChromeWidget()
{
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    if (const vbase::qz_comptr<IJSApiCefBrowser> current = browser()) {
        if (FAILED(current->GetHost(host.receive())))
            host.clear();
    }
    // Windowed and off-screen alike: the host's window is kept, so the map
    // can route the render widgets of a windowed browser to this handler.
    m_browserWindow = host ? host->GetWindowHandle() : nullptr;
    if (!m_browserWindow)
        return;
    // The application is made on the Qt thread only; from here it is only
    // used when it exists.
    if (!VxHostBrowserAppQtWrapper::hasInstance())
        return;
    if (VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp())
        app->AddChromeWidget(m_browserWindow, static_cast<IClientHandler *>(this));
}

HMODULE VxCefHandler::smartNetworkLibrary()
{
    useHostSmartNetworkEnvironment();
    return smartnetwork::library();
}

void *VxCefHandler::resolveSmartNetworkFunction(const char *name, bool loadIfAbsent)
{
    useHostSmartNetworkEnvironment();
    return smartnetwork::resolveFunction(name, loadIfAbsent);
}

void *VxCefHandler::getSmartNetworkInterceptor()
{
    useHostSmartNetworkEnvironment();
    return smartnetwork::interceptor();
}
