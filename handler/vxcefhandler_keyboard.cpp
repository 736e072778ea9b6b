// Keyboard, focus and developer tools.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vjscefclientdefault.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_assert.h"

#include <QPoint>

namespace {

constexpr int32_t kKeyUp = 2;         // the engine's key-up event type
constexpr uint32_t kAltDown = 8;      // the engine's Alt flag
constexpr uint32_t kControlDown = 4;  // the engine's Ctrl flag
constexpr int32_t kF8 = 0x77;
constexpr int32_t kF12 = 0x7B;
constexpr int kVkControl = 0x11;
constexpr UINT kKeyUpMessage = 0x101;  // WM_KEYUP

// F12 counts alone or with Alt and nothing else.
bool isPlainF12(const JSAPIKeyEvent &event)
{
    // The modifiers are compared whole, not by bit: 0 and 8 pass, while Ctrl+F12 (4) or
    // Ctrl+Alt+F12 (12) fails.
    return event.windowsKeyCode == kF12 && (event.modifiers == 0 || event.modifiers == kAltDown);
}

} // namespace

// Runs ahead of any decision in OnKeyEvent and opens nothing itself: it only marks F12 as a
// shortcut and reports keys that are already handled.
HRESULT VxCefHandler::OnPreKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event,
                                    void *, bool *isKeyboardShortcut, bool *handled)
{
    vxRequireUIThread();
    // The holder, when there is one, goes first because the steps below build on its answers: F12
    // may override its isKeyboardShortcut, and its handled decides whether the proxy is told.
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->OnPreKeyEvent(browser, event, isKeyboardShortcut, handled);
    if (isKeyboardShortcut && isWebDebugEnabled() && isPlainF12(event))
        *isKeyboardShortcut = true;
    // This method never sets handled itself, so the value is the holder's or the one the caller
    // passed in.
    if (handled && *handled)
        vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnPreKeyBoardEvent", m_logTag,
                            Q_ARG(int, int(event.modifiers)), Q_ARG(int, event.windowsKeyCode),
                            Q_ARG(int, event.type));
    return S_OK;
}

HRESULT VxCefHandler::OnKeyEvent(IJSApiCefBrowser *, const JSAPIKeyEvent &event, void *, bool *handled)
{
    vxRequireUIThread();
    const QSharedPointer<VxQtCefProxy> target = proxy();
    // Without a live web view the key is reported as unhandled, and the developer tools shortcuts
    // further down are not looked at either.
    if (!vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive)) {
        if (handled)
            *handled = false;
        return S_OK;
    }
    vxcef::queueToProxy(target, vxcef::ProxyNeed::Set, "OnKeyBoardEvent", m_logTag,
                        Q_ARG(int, int(event.modifiers)), Q_ARG(int, event.windowsKeyCode), Q_ARG(int, event.type));
    // Acting on key-up only means a key held down, which repeats its key-down, opens the tools
    // once.
    if (event.type == kKeyUp && isWebDebugEnabled()) {
        // Here Ctrl is tested as a bit, so other modifiers may be held too: with Ctrl+Alt, 12 & 4
        // is 4 and F8 still counts.
        const bool ctrlF8 = (event.modifiers & kControlDown) && event.windowsKeyCode == kF8;
        if (ctrlF8 || isPlainF12(event))
            showDevTools(QPoint(0, 0));
    }
    // Every key that reaches a live web view is the web view's.
    if (handled)
        *handled = true;
    return S_OK;
}

HRESULT VxCefHandler::OnSetFocus(IJSApiCefBrowser *, int32_t source, bool *cancel)
{
    vxRequireUIThread();
    // A refusal travels only through cancel; the return value is S_OK whether focus is granted or
    // refused.
    auto refuse = [&](const char *why) {
        VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnSetFocus, source=%1, %2, return no")
                                              .arg(source)
                                              .arg(QLatin1String(why))
                                              .toStdWString());
        if (cancel)
            *cancel = true;
        return S_OK;
    };
    // Both conditions must hold: with a mode other than 1, or once initialLoad() is false, only
    // the visibility test below can refuse.
    if (initialLoad() && GetFocusMode() == 1)
        return refuse("not initial");
    // The handler's own browser, not the one the engine names.
    if (const vbase::qz_comptr<IJSApiCefBrowser> current = browser()) {
        vbase::qz_comptr<IJSApiCefBrowserHost> host;
        // When no browser or host can be had, visibility is unknown and focus is granted.
        // IsWindowVisible is also false when a parent window is hidden.
        if (SUCCEEDED(current->GetHost(host.receive())) && host
            && !::IsWindowVisible(host->GetWindowHandle()))
            return refuse("not visable");
    }
    if (cancel)
        *cancel = false;
    return S_OK;
}

HRESULT VxCefHandler::SetFocusMode(int mode)
{
    // The release store pairs with the acquire load in GetFocusMode, so the mode may be set from a
    // thread other than the one OnSetFocus runs on.
    m_focusMode.store(mode, std::memory_order_release);
    return S_OK;
}

int VxCefHandler::GetFocusMode()
{
    return m_focusMode.load(std::memory_order_acquire);
}

HRESULT VxCefHandler::showDevTools(const QPoint &point)
{
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    if (!current)
        return E_FAIL;
    JSApiWindowInfo windowInfo;
    windowInfo.SetAsPopup(nullptr, QStringLiteral("DevTool"));
    const JSApiBrowserSettings settings;
    // A client of its own: no callback of the tools' window reaches this
    // handler.
    vbase::qz_comptr<IJSApiCefClient> client;
    client.attach(static_cast<IJSApiCefClient *>(VJSCefClientDefaultObject::CreateInstance()));
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    if (SUCCEEDED(current->GetHost(host.receive())) && host)
        host->ShowDevTools(windowInfo, client.get(), settings, point.x(), point.y());
    m_devToolsOpen.store(true, std::memory_order_release);
    return S_OK;
}

// With no browser it returns S_FALSE and leaves the open flag as it was.
HRESULT VxCefHandler::closeDevTools()
{
    vbase::qz_comptr<IJSApiCefBrowser> current;
    GetBrowser(current.receive());
    if (!current)
        return S_FALSE;
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    if (SUCCEEDED(current->GetHost(host.receive())) && host)
        host->CloseDevTools();
    m_devToolsOpen.store(false, std::memory_order_release);
    return S_OK;
}

// The flag is a cheap first gate; when it is set, the host has the last word, and without a host
// the flag's answer stands.
bool VxCefHandler::hasDevTools()
{
    if (!m_devToolsOpen.load(std::memory_order_acquire))
        return false;
    // The tools may have been closed by their own close button; the host
    // knows.
    if (const vbase::qz_comptr<IJSApiCefBrowser> current = browser()) {
        vbase::qz_comptr<IJSApiCefBrowserHost> host;
        if (SUCCEEDED(current->GetHost(host.receive())) && host && !host->HasDevTools()) {
            // Clearing the flag here lets later calls return at the first test without asking the
            // host again.
            m_devToolsOpen.store(false, std::memory_order_release);
            return false;
        }
    }
    return true;
}

HRESULT VxCefHandler::recordFocusWnd(bool focused)
{
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Set, "OnRecordFocusWnd", m_logTag, Q_ARG(bool, focused));
    return S_OK;
}

void VxCefHandler::handleDevToolsShortcut(UINT message, WPARAM wParam, LPARAM)
{
    // WM_KEYUP carries the key in wParam but no modifiers, so Ctrl is read from the keyboard
    // state, whose 0x8000 bit means down. Ctrl must therefore still be held when F8 is released.
    if (message == kKeyUpMessage && (::GetKeyState(kVkControl) & 0x8000) && wParam == WPARAM(kF8))
        showDevTools(QPoint(0, 0));
}
