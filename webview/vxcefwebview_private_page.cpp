// Page commands on the live page: zoom, history, find, synthetic mouse
// input, the page window, background colour, the host's performance sample
// and accessibility. All but zoom call the engine at once on the calling
// thread; zoom calls at once on engine thread 0 and posts otherwise.

#include "webview/vxcefwebview_private.h"

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_call.h"
#include "platform/win32.h"

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";
constexpr int32_t kUiThread = 0;
constexpr int64_t kZoomPostDelayMs = 500;
// The engine's accessibility states.
constexpr int32_t kAccessibilityEnabled = 1;
constexpr int32_t kAccessibilityDisabled = 2;
// The engine's mouse buttons: left, middle, right.
constexpr int kLastMouseButton = 2;

void refuse(const QString &message)
{
    VxLoggerLite::writeError(kTag, message.toStdWString());
}

bool isChannel(int value) { return value >= 0 && value <= 255; }

JSApiMouseEvent mouseEvent(int x, int y, int modifiers)
{
    JSApiMouseEvent event;
    event.x = x;
    event.y = y;
    event.modifiers = static_cast<uint32_t>(modifiers);
    return event;
}

} // namespace

qz_stdptr<IJSApiCefBrowserHost> VxCefWebViewPrivate::browserHost() const
{
    qz_stdptr<IJSApiCefBrowserHost> host;
    if (m_browser && FAILED(m_browser->GetHost(host.receive())))
        host.clear();
    return host;
}

// ---- zoom ----

void VxCefWebViewPrivate::setZoomLevel(double level)
{
    VxLoggerLite::writeInfo(kTag, L"setZoomLevel");
    if (m_invokeDelayed) {
        // Every load end asks again; one waiting zoom with the latest level
        // does what all of them would.
        m_deferredZoomLevel = level;
        if (!m_zoomDeferred) {
            m_zoomDeferred = true;
            m_delayedCalls.append([this] {
                m_zoomDeferred = false;
                setZoomLevel(m_deferredZoomLevel);
            });
        }
        return;
    }
    m_zoomLevel = level;
    const qz_stdptr<IJSApiCefBrowserHost> host = browserHost();
    if (!host)
        return;
    if (JSApiCef::currentlyOn(kUiThread)) {
        host->SetZoomLevel(level);
        return;
    }
    if (!JSApiCef::postToThread(kUiThread, kZoomPostDelayMs, &IJSApiCefBrowserHost::SetZoomLevel, host, level))
        VxLoggerLite::writeWarning(kTag, L"setZoomLevel: the zoom task was not taken");
}

// ---- history ----

bool VxCefWebViewPrivate::canGoBack() { return m_browser && m_browser->CanGoBack(); }

bool VxCefWebViewPrivate::canGoForward() { return m_browser && m_browser->CanGoForward(); }

void VxCefWebViewPrivate::goBack()
{
    if (m_browser)
        m_browser->GoBack();
}

void VxCefWebViewPrivate::goForward()
{
    if (m_browser)
        m_browser->GoForward();
}

// ---- find ----

void VxCefWebViewPrivate::find(int identifier, const QString &text, bool forward, bool matchCase, bool findNext)
{
    if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
        host->Find(identifier, text, forward, matchCase, findNext);
}

void VxCefWebViewPrivate::stopFinding(bool clearSelection)
{
    if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
        host->StopFinding(clearSelection);
}

// ---- synthetic mouse input, as the host gives it ----

void VxCefWebViewPrivate::sendMouseClickEvent(int x, int y, int modifiers, int button, bool mouseUp, int clickCount)
{
    // Refused: the engine has buttons 0 to 2 only; another number from the host is no button it can press.
    if (button < 0 || button > kLastMouseButton) {
        refuse(QStringLiteral("sendMouseClickEvent refused: button %1 is not 0 to 2").arg(button));
        return;
    }
    if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
        host->SendMouseClickEvent(mouseEvent(x, y, modifiers), button, mouseUp, clickCount);
}

void VxCefWebViewPrivate::sendMouseMoveEvent(int x, int y, int modifiers, bool mouseLeave)
{
    if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
        host->SendMouseMoveEvent(mouseEvent(x, y, modifiers), mouseLeave);
}

void VxCefWebViewPrivate::sendMouseWheelEvent(int x, int y, int modifiers, int deltaX, int deltaY)
{
    if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
        host->SendMouseWheelEvent(mouseEvent(x, y, modifiers), deltaX, deltaY);
}

// ---- page window, colour, sample, accessibility ----

HWND VxCefWebViewPrivate::getBrowserWidgetHwnd()
{
    const HWND window = browserWindowHandle();
    return window ? ::GetWindow(window, GW_CHILD) : nullptr;
}

bool VxCefWebViewPrivate::setWebViewBackgroundColor(int r, int g, int b)
{
    // A channel out of range would bleed into its neighbours.
    if (!isChannel(r) || !isChannel(g) || !isChannel(b)) {
        refuse(QStringLiteral("setWebViewBackgroundColor refused: channels %1, %2, %3 are not 0 to 255")
                   .arg(r)
                   .arg(g)
                   .arg(b));
        return false;
    }
    const uint32_t colour = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    m_backgroundColor = colour;
    const qz_stdptr<IJSApiCefBrowserHost> host = browserHost();
    return host ? host->SetBackgroundColor(colour) : true;
}

void VxCefWebViewPrivate::setHostValue(int value)
{
    const qz_stdptr<IJSApiCefBrowserHost> host = browserHost();
    if (!host)
        return;
    host->SetPerfSample(value);
    m_hostValue = value;
    m_hostValueSet = true;
}

void VxCefWebViewPrivate::SetAccessibilityState(bool on)
{
    if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
        host->SetAccessibilityState(on ? kAccessibilityEnabled : kAccessibilityDisabled);
}
