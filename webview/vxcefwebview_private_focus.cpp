// Focus, activation and full screen: the engine's browser window follows the
// widget and its top-level window, gets the keyboard focus back when that
// window is activated again, and moves into and out of a desktop-sized
// window. Also the host's browser failure event and the mouse notices of the
// engine's window.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxhostbrowserapp.h"
#include "browserhost/vxqtcefproxy.h"
#include "hostapi/cef_objects.h"
#include "hostapi/host_events.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/jsapiclient.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "osr/vxcefosrview.h"
#include "trace/vcefloadurltrace.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_emit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMetaObject>
#include <QSysInfo>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

constexpr int kWindows10 = 0xC0;                 // QSysInfo::WV_WINDOWS10
constexpr UINT kMoveFlags = 0x4011;              // SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS
constexpr UINT kShowMoveFlags = 0x5;             // SWP_NOSIZE | SWP_NOZORDER
constexpr UINT kLeaveFlags = 0x210;              // SWP_NOACTIVATE | SWP_NOOWNERZORDER
constexpr LONG_PTR kFullScreenStyle = 0x10000000;  // WS_VISIBLE alone
constexpr LONG_PTR kFrameBits = 0x00C70000;      // caption, thick frame, minimize and maximize boxes
constexpr LONG_PTR kChildBits = 0x56000080;      // child, visible, clip siblings and children, 0x80
constexpr LONG_PTR kToolWindow = 0x80;           // WS_EX_TOOLWINDOW
constexpr int kToolWindowOs = 0x200;             // the host's code for which the tool bit is lifted

int runningWindowsVersion()
{
#if defined(_WIN32)
    return int(QSysInfo::windowsVersion());
#else
    return platformWindowsVersion();
#endif
}

} // namespace

bool VxCefWebViewPrivate::isWindows10OrLater()
{
    static const bool answer = runningWindowsVersion() >= kWindows10;
    return answer;
}

HWND VxCefWebViewPrivate::separateEngineWindow()
{
    if (!m_osrEnabled || m_useQOsrWidget || !m_browser || !m_public)
        return nullptr;
    const qz_stdptr<IJSApiCefBrowserHost> host = browserHost();
    return host ? host->GetWindowHandle() : nullptr;
}

// The separate engine window is moved with the widget while Windows before
// 10 moves it; never handled here, result untouched.
bool VxCefWebViewPrivate::nativeEvent(void *message, long *)
{
    const auto *msg = static_cast<const MSG *>(message);
    if (!msg || msg->message != WM_WINDOWPOSCHANGING || isWindows10OrLater())
        return false;
    if (const HWND window = separateEngineWindow()) {
        const QPoint origin = m_public->mapToGlobal(QPoint(0, 0));
        ::SetWindowPos(window, HWND_TOP, origin.x(), origin.y(), 0, 0, kMoveFlags);
    }
    return false;
}

bool VxCefWebViewPrivate::isPopupWindow(HWND window)
{
    return ::GetWindowLongA(window, GWL_STYLE) < 0;
}

bool VxCefWebViewPrivate::hasBrowserHost() const
{
    return bool(browserHost());
}

void VxCefWebViewPrivate::watchTopLevel()
{
    QWidget *top = m_public ? m_public->window() : nullptr;
    if (top == m_public)
        top = nullptr;
    if (m_watchedTop == top)
        return;
    if (m_watchedTop)
        m_watchedTop->removeEventFilter(this);
    m_watchedTop = top;
    if (top)
        top->installEventFilter(this);
}

void VxCefWebViewPrivate::watchIpcEventHub()
{
    VCoreApplication *app = vcoreApp(QCoreApplication::instance());
    QObject *hub = app ? app->GetJSIpcEventHub() : nullptr;
    if (!hub)
        return;
    m_ipcEventHub = hub;
    hub->installEventFilter(this);
}

void VxCefWebViewPrivate::unwatchAll()
{
    if (m_watchedTop)
        m_watchedTop->removeEventFilter(this);
    if (m_ipcEventHub)
        m_ipcEventHub->removeEventFilter(this);
    m_watchedTop.clear();
    m_ipcEventHub.clear();
}

void VxCefWebViewPrivate::interceptFullScreenModeChange(bool intercept)
{
    m_interceptFullScreen = intercept;
}

bool VxCefWebViewPrivate::isFullScreen()
{
    return m_fullScreen;
}

bool VxCefWebViewPrivate::isActiveWindow()
{
    return m_public && m_public->isActiveWindow();
}

bool VxCefWebViewPrivate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Engine thread 0 reads the visibility through the proxy without waiting.
    if ((type == QEvent::Show || type == QEvent::Hide) && watched == m_public && m_proxy)
        m_proxy->publishVisibility(isWebviewVisible());
    // The top-level window changes when the widget moves to another parent.
    if (type == QEvent::ParentChange && watched == m_public)
        watchTopLevel();

    // A separate engine window (off-screen without the Qt widget) follows
    // the top-level window.
    if (m_public && watched == m_public->window()) {
        if (const HWND window = separateEngineWindow()) {
            const QPoint origin = m_public->mapToGlobal(QPoint(0, 0));
            if (type == QEvent::Move) {
                if (!isWindows10OrLater() || isPopupWindow(window))
                    ::SetWindowPos(window, HWND_TOP, origin.x(), origin.y(), 0, 0, kMoveFlags);
            } else if (type == QEvent::Hide) {
                ::ShowWindow(window, SW_HIDE);
            } else if (type == QEvent::Show) {
                if (isPopupWindow(window))
                    ::SetWindowPos(window, HWND_TOP, origin.x(), origin.y(), 0, 0, kShowMoveFlags);
                ::ShowWindow(window, SW_SHOW);
            }
        }
    }

    // Windowed: the engine hears when the widget itself is shown or hidden.
    if (!m_osrEnabled && watched == m_public && m_browser && (type == QEvent::Show || type == QEvent::Hide)) {
        if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
            host->SetWindowVisibility(type == QEvent::Show);
    }

    if ((m_attributes & 0x1) && type == QEvent::WindowActivate)
        QMetaObject::invokeMethod(this, "processFocusEvent", Qt::QueuedConnection);

    if (int(type) == VBrowserFailureEvent::kType)
        handleBrowserFailureEvent(event);

    return QObject::eventFilter(watched, event);
}

void VxCefWebViewPrivate::handleBrowserFailureEvent(QEvent *event)
{
    // The type number alone does not make the layout: only the host's class
    // is read.
    const auto *failure = dynamic_cast<const VBrowserFailureEvent *>(event);
    if (!failure) {
        VxLoggerLite::writeWarning(kTag, L"browser failure event of an unknown class ignored");
        return;
    }
    if (failure->browserId != m_loadUrlTrace->ids.browserId)
        return;
    if (failure->kind == VBrowserFailureEvent::BrowserProcessFailed) {
        if (m_loadUrlTrace->ids.cefBrowserId != -1)
            return;
        // A receiver of the failed state may delete the view.
        if (!postWebStateEvent(QStringLiteral("BrowserProcessFailed"), QVariantMap()))
            return;
        postPerfTrace(QStringLiteral("BrowserProcessFailed"), QVariantMap());
    } else if (failure->kind == VBrowserFailureEvent::CreateBrowserFailed) {
        // No browser will come for the request that went out; a later
        // request goes out instead of waiting for it.
        creationEnded();
        if (!postWebStateEvent(QStringLiteral("CreateBrowserFailed"), QVariantMap()))
            return;
        postPerfTrace(QStringLiteral("CreateBrowserFailed"), QVariantMap());
    } else {
        VxLoggerLite::writeWarning(kTag, QStringLiteral("browser failure event of unknown kind %1 ignored")
                                             .arg(failure->kind)
                                             .toStdWString());
    }
}

void VxCefWebViewPrivate::processFocusEvent()
{
    if (!VxHostBrowserAppQtWrapper::hasInstance() || !GetJSApiCefService())
        return;
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp();
    if (m_osrEnabled || !m_public || !m_public->isActiveWindow() || !hasBrowserHost() || !app)
        return;
    QWidget *top = m_public->topLevelWidget();
    if (!top)
        return;
    const qz_stdptr<IJSApiCefBrowserHost> host = browserHost();
    const HWND window = host->GetWindowHandle();
    const HWND topWindow = reinterpret_cast<HWND>(top->winId());
    if (!window || app->GetFocusWnd(topWindow) != window)
        return;
    if (!::IsWindowEnabled(window) || !::IsWindowVisible(window))
        return;
    if (!::IsWindowEnabled(topWindow))
        ::EnableWindow(topWindow, TRUE);
    host->SetFocus(true);
}

void VxCefWebViewPrivate::recordFocusWnd(bool focused)
{
    VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::hasInstance() ? VxHostBrowserAppQtWrapper::getHostBrowserApp()
                                                                      : nullptr;
    if (app && m_public && hasBrowserHost()) {
        if (QWidget *top = m_public->window()) {
            const HWND window = browserHost()->GetWindowHandle();
            const HWND topWindow = reinterpret_cast<HWND>(top->winId());
            if (focused) {
                app->SetFocusWnd(topWindow, window);
                m_focusRecordedWindow = window;
            } else if (m_public->isActiveWindow()) {
                // The focus went to another control of the same window.
                app->SetFocusWnd(topWindow, nullptr);
            }
        }
    }
    if (m_fullScreen && focused && m_browser) {
        if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
            ::SetForegroundWindow(host->GetWindowHandle());
    }
}

void VxCefWebViewPrivate::dropFocusRecord()
{
    if (!m_focusRecordedWindow)
        return;
    // Handles are reused: an entry must not outlive its browser window.
    if (VxHostBrowserAppQtWrapper::hasInstance()) {
        if (VxHostBrowserApp *app = VxHostBrowserAppQtWrapper::getHostBrowserApp())
            app->DropFocusWnd(m_focusRecordedWindow);
    }
    m_focusRecordedWindow = nullptr;
}

void VxCefWebViewPrivate::focusInWebView(bool focus)
{
    if (const qz_stdptr<IJSApiCefBrowserHost> host = browserHost())
        host->SetFocus(focus);
    // The off-screen widget takes the Qt focus; nothing else does here.
    if (focus && m_osrView) {
        if (QWidget *widget = m_osrView->hasWidget())
            widget->setFocus();
    }
}

void VxCefWebViewPrivate::fullScreen(bool on)
{
    if (m_osrEnabled || m_fullScreen == on)
        return;
    // Kept without a window: the attachment applies it to the browser.
    m_fullScreen = on;
    const qz_stdptr<IJSApiCefBrowserHost> host = browserHost();
    const HWND window = host ? host->GetWindowHandle() : nullptr;
    if (!window)
        return;
    if (on) {
        ::SetParent(window, nullptr);
        RECT desktop{};
        ::GetWindowRect(::GetDesktopWindow(), &desktop);
        ::SetWindowLongPtrA(window, GWL_STYLE, kFullScreenStyle);
        const LONG_PTR ex = ::GetWindowLongPtrA(window, GWL_EXSTYLE);
        const bool liftTool = (ex & kToolWindow) && zaduzid::getOSVersion() == kToolWindowOs;
        if (liftTool)
            ::SetWindowLongPtrA(window, GWL_EXSTYLE, ex & ~kToolWindow);
        ::SetWindowPos(window, HWND_TOP, 0, 0, desktop.right, desktop.bottom, SWP_SHOWWINDOW);
        if (liftTool)
            ::SetWindowLongPtrA(window, GWL_EXSTYLE, ex | kToolWindow);
        return;
    }
    ::SetParent(window, m_containerWindow);
    host->SetFocus(true);
    const LONG_PTR style = (::GetWindowLongPtrA(window, GWL_STYLE) & ~kFrameBits) | kChildBits;
    const QRect area = m_public ? m_public->rect() : QRect();
    ::SetWindowPos(window, HWND_TOP, 0, 0, area.width(), area.height(), kLeaveFlags);
    ::SetWindowLongPtrA(window, GWL_STYLE, style);
}

void VxCefWebViewPrivate::notifyBrowserMouseMove(const QPoint &point)
{
    if (m_public && ::GetKeyState(VK_LBUTTON) < 0)
        m_public->dragMoveWindow(m_public->mapFromGlobal(QCursor::pos()));
    emitToView(&VxCefWebView::browserMouseMove, point);
}

void VxCefWebViewPrivate::notifyBrowserLButtonUp(const QPoint &point)
{
    if (m_public)
        m_public->setMousePressed(false);
    emitToView(&VxCefWebView::browserLbuttonUp, point);
}

void VxCefWebViewPrivate::syncBrowserLbuttonUp()
{
    emitToView(&VxCefWebView::syncBrowserLbuttonUp);
}
