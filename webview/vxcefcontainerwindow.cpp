/*
 * Manages the life of one native child window that hosts a browser window, from creation through
 * parent, colour and size changes to destruction. create() makes one attempt per object: it aligns
 * the thread's DPI awareness, gets the window class registered and keeps the handle in m_window.
 * Without that handle, setParent(), show(), hide(), destroy() and setBackgroundColor() do nothing.
 * The window class with its background brush and the user32 resolver are shared by the whole
 * process.
 */
#include "webview/vxcefcontainerwindow.h"

#include "trace/vcefsettings.h"

#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"

#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";
const wchar_t kClassName[] = L"VCefContainerWindow";

using GetWindowDpiAwarenessContextFn = DPI_AWARENESS_CONTEXT (*)(HWND);
using SetThreadDpiAwarenessContextFn = DPI_AWARENESS_CONTEXT (*)(DPI_AWARENESS_CONTEXT);
using GetThreadDpiAwarenessContextFn = DPI_AWARENESS_CONTEXT (*)();
using IsValidDpiAwarenessContextFn = BOOL (*)(DPI_AWARENESS_CONTEXT);
using AreDpiAwarenessContextsEqualFn = BOOL (*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);

FARPROC defaultUser32Proc(const char *name)
{
    wchar_t dir[260] = {};
    const UINT n = ::GetSystemDirectoryW(dir, 260);
    if (n == 0 || n >= 260)
        return nullptr;
    // Finds User32.dll only if it is already loaded and takes no reference, so there is nothing to
    // free.
    const HMODULE user32 = ::GetModuleHandleW((std::wstring(dir) + L"\\User32.dll").c_str());
    return user32 ? ::GetProcAddress(user32, name) : nullptr;
}

std::atomic<VxCefContainerWindow::User32Resolver> g_resolver{&defaultUser32Proc};

HINSTANCE executableInstance() { return ::GetModuleHandleW(nullptr); }

QString handleText(HWND h) { return QString::number(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(h))); }

} // namespace

VxCefContainerWindow::~VxCefContainerWindow() { destroy(); }

QString VxCefContainerWindow::containerWindowClassName()
{
    static const bool registered = [] {
        WNDCLASSEXW wc;
        std::memset(&wc, 0, sizeof wc);
        wc.cbSize = sizeof(WNDCLASSEXW);
        wc.lpfnWndProc = &::DefWindowProcA;
        // Has to be the same instance that create() passes, because the class is looked up by name
        // and module.
        wc.hInstance = executableInstance();
        wc.lpszClassName = kClassName;
        if (::RegisterClassExW(&wc))
            return true;
        VxLoggerLite::writeError(
            kTag, QStringLiteral("Register cef container window class fail, err: %1").arg(::GetLastError()).toStdWString());
        return false;
    }();
    // The name is returned even after a failed registration; a missing class then shows up as a
    // creation error in create().
    Q_UNUSED(registered);
    return QString::fromWCharArray(kClassName);
}

bool VxCefContainerWindow::asyncSetWindowPos()
{
    return vcefsettings::isAsyncSetWindowPos();
}

int VxCefContainerWindow::extraPixels(double dpiScale, bool dpiScaleEnabled)
{
    if (!dpiScaleEnabled || qFuzzyCompare(dpiScale, 1.0))
        return 0;
    // The fraction is dropped: 1.25 and 1.5 give 1, 2.5 gives 2, and a factor below 1 gives 0.
    return static_cast<int>(dpiScale);
}

void VxCefContainerWindow::setUser32Resolver(User32Resolver resolver)
{
    // Null puts the default lookup back, so the stored pointer is never null and can be called
    // untested.
    g_resolver.store(resolver ? resolver : &defaultUser32Proc);
}

void VxCefContainerWindow::alignThreadDpiAwareness(HWND widgetWindow)
{
    const User32Resolver resolve = g_resolver.load();
    const auto getWindow = reinterpret_cast<GetWindowDpiAwarenessContextFn>(resolve("GetWindowDpiAwarenessContext"));
    const auto setThread = reinterpret_cast<SetThreadDpiAwarenessContextFn>(resolve("SetThreadDpiAwarenessContext"));
    const auto isValid = reinterpret_cast<IsValidDpiAwarenessContextFn>(resolve("IsValidDpiAwarenessContext"));
    const auto areEqual = reinterpret_cast<AreDpiAwarenessContextsEqualFn>(resolve("AreDpiAwarenessContextsEqual"));
    const auto getThread = reinterpret_cast<GetThreadDpiAwarenessContextFn>(resolve("GetThreadDpiAwarenessContext"));
    if (!getWindow || !setThread || !isValid || !areEqual || !getThread)
        return; // systems before per-thread awareness
    const DPI_AWARENESS_CONTEXT windowContext = getWindow(widgetWindow);
    const DPI_AWARENESS_CONTEXT threadContext = getThread();
    if (isValid(windowContext) && !areEqual(threadContext, windowContext)) {
        // A new window takes the DPI awareness of the thread that creates it, so this must come
        // before CreateWindowExW.
        setThread(windowContext);
        VxLoggerLite::writeInfo(
            kTag, L"retrySetParent: the DPI Awareness of current thread isn't the same as the parent window.");
    }
}

HWND VxCefContainerWindow::create(bool showWithoutActivating, HWND parentWindow, HWND widgetWindow)
{
    if (m_created)
        return m_window;
    // Set before the attempt, so a failure is not retried. The flag also survives destroy(), after
    // which create() returns null.
    m_created = true;
    alignThreadDpiAwareness(widgetWindow);
    const std::wstring className = containerWindowClassName().toStdWString();
    // Starts with no size and without WS_VISIBLE; updateGeometry() and show() supply these later.
    m_window = ::CreateWindowExW(showWithoutActivating ? 0 : WS_EX_NOACTIVATE, className.c_str(), L"", WS_CHILD, 0, 0,
                                 0, 0, parentWindow, nullptr, executableInstance(), nullptr);
    if (!m_window) {
        VxLoggerLite::writeError(
            kTag, QStringLiteral("Create container windows fail, error: %1").arg(::GetLastError()).toStdWString());
    }
    return m_window;
}

bool VxCefContainerWindow::setParent(HWND parent)
{
    if (!m_window)
        return false;
    if (::SetParent(m_window, parent))
        return true;
    VxLoggerLite::writeError(kTag, QStringLiteral("SetParent container window %1 to %2 fail, error: %3")
                                       .arg(handleText(m_window), handleText(parent))
                                       .arg(::GetLastError())
                                       .toStdWString());
    return false;
}

void VxCefContainerWindow::show()
{
    if (m_window)
        ::ShowWindow(m_window, SW_SHOWNA);
}

void VxCefContainerWindow::hide()
{
    if (m_window)
        ::ShowWindow(m_window, SW_HIDE);
}

void VxCefContainerWindow::destroy()
{
    if (!m_window)
        return;
    const HWND window = m_window;
    // Cleared before the window calls below, so a destroy() reached again through the messages
    // they send finds nothing to do.
    m_window = nullptr;
    std::vector<HWND> children;
    // The handles are collected first because moving a child changes its siblings: GW_HWNDNEXT
    // would then continue among the windows of the new parent.
    for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    for (HWND c : children)
        ::SetParent(c, HWND_MESSAGE);
    // Only the thread that created the window may destroy it. After a failure the handle is
    // already forgotten, so a second call does not retry.
    if (!::DestroyWindow(window)) {
        VxLoggerLite::writeError(
            kTag, QStringLiteral("Destroy container window fail, error: %1").arg(::GetLastError()).toStdWString());
    }
}

void VxCefContainerWindow::setBackgroundColor(const QColor &colour)
{
    if (!m_window)
        return;
    const HBRUSH brush = ::CreateSolidBrush(RGB(static_cast<BYTE>(colour.red()), static_cast<BYTE>(colour.green()),
                                                static_cast<BYTE>(colour.blue())));
    // The class starts without a brush, so a previous value of 0 means either the first colour or
    // a failed call; reading the brush back below tells them apart. Nothing is repainted here: the
    // colour shows at the next background erase.
    const ULONG_PTR previous = ::SetClassLongPtrW(m_window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    VxLoggerLite::writeInfo(kTag, QStringLiteral("Set container windows background color: %1 %2 %3, return: %4")
                                      .arg(colour.red())
                                      .arg(colour.green())
                                      .arg(colour.blue())
                                      .arg(static_cast<qulonglong>(previous))
                                      .toStdWString());
    if (previous)
        ::DeleteObject(reinterpret_cast<HGDIOBJ>(previous)); // the class now holds the new brush
    else if (brush && ::GetClassLongPtrW(m_window, GCLP_HBRBACKGROUND) != reinterpret_cast<ULONG_PTR>(brush))
        ::DeleteObject(brush); // the class refused it
}

void VxCefContainerWindow::updateGeometry(HWND browserWindow, const QPoint &position, const QSize &size, UINT flags,
                                          double dpiScale, bool dpiScaleEnabled)
{
    // With a size of 800 x 600 and an enabled factor of 1.25, both windows become 801 x 601.
    const int extra = extraPixels(dpiScale, dpiScaleEnabled);
    // With this flag the request is posted when the window belongs to a thread with another input
    // queue, so the caller does not wait for that thread.
    const UINT f = flags | (asyncSetWindowPos() ? SWP_ASYNCWINDOWPOS : 0u);
    ::SetWindowPos(browserWindow, HWND_TOP, position.x(), position.y(), size.width() + extra, size.height() + extra, f);
    ::SetWindowPos(m_window, HWND_TOP, 0, 0, size.width() + extra, size.height() + extra, SWP_NOACTIVATE);
}

void VxCefContainerWindow::invalidateBrowserWindows(HWND browserWindow)
{
    // InvalidateRect with a null window would repaint all windows on the desktop.
    if (!browserWindow)
        return;
    ::InvalidateRect(browserWindow, nullptr, TRUE);
    // Each nested window has its own update region, hence one call per level.
    if (const HWND child = ::GetWindow(browserWindow, GW_CHILD)) {
        ::InvalidateRect(child, nullptr, TRUE);
        if (const HWND grandChild = ::GetWindow(child, GW_CHILD))
            ::InvalidateRect(grandChild, nullptr, TRUE);
    }
}
