// Native browser windows and their messages, the browser window's entry in
// the application's chrome-widget map, and the optional smart-network
// library.
#include "browserhost/vxhostbrowserapp.h"
#include "browserhost/vxqtcefproxy.h"
#include "browserhost/chrome_render_widget_router.h"
#include "handler/smart_network.h"
#include "browserhost/temp_window_win.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"

#include <mutex>

namespace {

// The lookup answers from the host and the system; set once, before the
// first lookup.
void useHostSmartNetworkEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] { smartnetwork::setEnvironment(smartnetwork::hostEnvironment()); });
}

constexpr WPARAM kFirstButton = 0x10;  // POINTER_MESSAGE_FLAG_FIRSTBUTTON, in the high word

// Window handles and message values travel to the widget as their low 32 bits.
uint low32(uintptr_t value) { return uint(value & 0xFFFFFFFFu); }

} // namespace

// Pen input of the render widget: the cursor follows a pressed pen, and the
// page gets the focus when it is lifted.
void handlePointerMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, IClientHandler *handler)
{
    const bool firstButton = (HIWORD(wParam) & kFirstButton) != 0;
    if (!firstButton)
        return;
    if (message == WM_POINTERUPDATE) {
        ::SetCursorPos(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    } else if (message == WM_POINTERUP && handler) {
        vbase::qz_comptr<IJSApiCefBrowser> browser;
        handler->GetBrowser(browser.receive());
        vbase::qz_comptr<IJSApiCefBrowserHost> host;
        if (browser && SUCCEEDED(browser->GetHost(host.receive())) && host)
            host->SetFocus(true);
    }
}

HRESULT VxCefHandler::SetChromeRenderWidget(HWND window)
{
    if (!window)
        return S_FALSE;
    SubclassChromeRenderWidget(window);
    return S_OK;
}

HRESULT VxCefHandler::OnChromeWidgetWinMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (isWebDebugEnabled())
        handleDevToolsShortcut(message, wParam, lParam);
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnChromeWidgetWinMessage", m_logTag,
                        Q_ARG(uint, low32(reinterpret_cast<uintptr_t>(window))), Q_ARG(uint, message),
                        Q_ARG(uint, low32(wParam)), Q_ARG(uint, low32(uintptr_t(lParam))));
    return HRESULT(::DefWindowProcW(window, message, wParam, lParam));
}

HRESULT VxCefHandler::OnChromeRenderWidgetWinMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    handlePointerMessage(window, message, wParam, lParam, this);
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Set, "OnChromeRenderWidgetWinMessage", m_logTag,
                        Q_ARG(uint, low32(reinterpret_cast<uintptr_t>(window))), Q_ARG(uint, message),
                        Q_ARG(uint, low32(wParam)), Q_ARG(uint, low32(uintptr_t(lParam))));
    return S_OK;
}

HWND VxCefHandler::getTempWindowHandle()
{
    return TempWindowWin::windowHandle();
}

void VxCefHandler::SubclassChromeRenderWidget(HWND window)
{
    subclassChromeRenderWidget(window, m_logTag);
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
    if (!m_browserWindow) {
        // An off-screen browser has no engine window; its render target
        // answers for it.
        vbase::qz_comptr<OsrHandlerHolder> holder;
        {
            std::lock_guard<std::mutex> lock(m_osrMutex);
            holder = m_osrHandlerHolder;
        }
        if (holder)
            m_browserWindow = static_cast<IOsrTargetHandler *>(holder->get())->GetWindowHandle();
    }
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
