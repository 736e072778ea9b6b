// The web view's native container window: the plain window that parents the
// engine's browser window, its colour, and the geometry and repaint work that
// the widget's resize and paint events trigger.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"

#include "webview/vxcefwebview.h"

#include "hostapi/cef_objects.h"
#include "base/qz_comptr.h"
#include "hostapi/vrt.h"
#include "trace/vcefsettings.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QResizeEvent>

namespace {

HWND toHwnd(WId id) { return reinterpret_cast<HWND>(id); }

// Null when Qt has no desktop widget; the caller passes the value on unchecked.
HWND desktopWindow()
{
    QDesktopWidget *desktop = QApplication::desktop();
    return desktop ? toHwnd(desktop->winId()) : nullptr;
}

} // namespace

// Makes the container at most once: the flag records the attempt, not its success, and
// destroyContainerWindow() leaves it set. Creation must come before the browser request, which
// takes m_containerWindow as the parent of a windowed browser.
void VxCefWebViewPrivate::createContainerWindow()
{
    if (m_containerCreated)
        return;
    // Set before the work, so that a nested call, for instance out of the getWinId callback,
    // returns at once.
    m_containerCreated = true;
    // The container takes the thread's DPI awareness at creation, so align it
    // to the widget's window first (the helper does that inside create).
    const bool showWithoutActivating = m_public && m_public->testAttribute(Qt::WA_ShowWithoutActivating);
    m_container.reset(new VxCefContainerWindow);
    m_containerWindow = m_container->create(showWithoutActivating, desktopWindow(),
                                            [this] { return toHwnd(getWinId()); });
    if (m_containerWindow)
        setContainerWindowBackgroundColor();
    // The proxy is told the handle even when creation gave null.
    if (m_proxy)
        m_proxy->SetCefParentWindow(m_containerWindow);
}

void VxCefWebViewPrivate::alignThreadDpiAwareness()
{
    VxCefContainerWindow::alignThreadDpiAwareness([this] { return toHwnd(getWinId()); });
}

std::wstring VxCefWebViewPrivate::containerWindowClassName()
{
    return VxCefContainerWindow::containerWindowClassName().toStdWString();
}

// The theme decides; opaque white is the fallback handed to the lookup.
QColor VxCefWebViewPrivate::containerBackgroundColor()
{
    return vrt::getColorFromTheme(QStringLiteral("VCefContainerWindow"), vrt::Prop_Background,
                                  QColor(255, 255, 255, 255), true);
}

void VxCefWebViewPrivate::setContainerWindowBackgroundColor()
{
    if (!m_containerWindow)
        return;
    m_container->setBackgroundColor(containerBackgroundColor());
}

// Asks the engine each time instead of keeping the handle, so a replaced browser never leaves an
// old one behind. Null without a browser or without its host.
HWND VxCefWebViewPrivate::browserWindowHandle() const
{
    if (!m_browser)
        return nullptr;
    qz_stdptr<IJSApiCefBrowserHost> host;
    m_browser->GetHost(host.receive());
    return host ? host->GetWindowHandle() : nullptr;
}

// Position and flags apply to the browser window only; the container is put at 0,0 of its parent
// in every case. Both get the same enlarged size: 800 by 600 with one extra pixel becomes 801 by
// 601. Without a browser or its host neither window is touched, so the container keeps its old
// size.
void VxCefWebViewPrivate::updateContainerGeometry(const QPoint &position, const QSize &size, int flags)
{
    if (!m_browser)
        return;
    qz_stdptr<IJSApiCefBrowserHost> host;
    m_browser->GetHost(host.receive());
    if (!host)
        return;
    const int extra = VxCefContainerWindow::extraPixels(vrt::dpiScaled(1.0), m_dpiScaleEnabled);
    const HWND browserWindow = host->GetWindowHandle();
    UINT f = static_cast<UINT>(flags);
    // Without this flag the call waits for the thread that owns the window, and a busy engine
    // would hold up the Qt thread.
    if (vcefsettings::isAsyncSetWindowPos())
        f |= SWP_ASYNCWINDOWPOS; // the engine's window belongs to another thread
    const int width = size.width() + extra;
    const int height = size.height() + extra;
    ::SetWindowPos(browserWindow, HWND_TOP, position.x(), position.y(), width, height, f);
    ::SetWindowPos(m_containerWindow, HWND_TOP, 0, 0, width, height, SWP_NOACTIVATE);
}

void VxCefWebViewPrivate::resizeEvent(QResizeEvent *event)
{
    if (!event || !m_public)
        return;
    // Off screen, SWP_NOMOVE makes the call ignore the position, so only the size takes effect. A
    // windowed browser is pinned to the container's corner instead.
    if (m_osrEnabled)
        updateContainerGeometry(m_public->mapToGlobal(QPoint(0, 0)), event->size(), SWP_NOACTIVATE | SWP_NOMOVE);
    else
        updateContainerGeometry(QPoint(0, 0), event->size(), SWP_NOACTIVATE);
}

void VxCefWebViewPrivate::paintEvent(QPaintEvent *)
{
    // Repainting the engine's windows on each paint event is done only on request.
    if (!m_redrawOnPaint)
        return;
    VxCefContainerWindow::invalidateBrowserWindows(browserWindowHandle());
}

bool VxCefWebViewPrivate::setContainerWindowParent(HWND parent)
{
    return m_container && m_container->setParent(parent);
}

void VxCefWebViewPrivate::showContainerWindow()
{
    if (m_container)
        m_container->show();
}

void VxCefWebViewPrivate::hideContainerWindow()
{
    if (m_container)
        m_container->hide();
}

void VxCefWebViewPrivate::destroyContainerWindow()
{
    // The copy of the handle goes first, so nothing that tests m_containerWindow can meet a window
    // that is being destroyed.
    m_containerWindow = nullptr;
    m_container.reset();
}
