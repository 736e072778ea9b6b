#pragma once
// The plain native window that a web view keeps as the parent of its engine
// browser window: class "VCefContainerWindow", created hidden under the
// desktop widget's window, coloured from the theme, sized with the widget,
// and destroyed with its owner.

#include "platform/win32.h"

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

class VxCefContainerWindow {
public:
    VxCefContainerWindow() = default;
    // Destroys the window. Child windows still inside it (the engine's
    // browser window when the owner did not move it away) are first moved to
    // the message-only parent, so the engine closes them itself.
    ~VxCefContainerWindow();

    VxCefContainerWindow(const VxCefContainerWindow &) = delete;
    VxCefContainerWindow &operator=(const VxCefContainerWindow &) = delete;

    // Creates the window once (a second call returns the first result):
    // aligns the thread's DPI awareness to the widget's window, then creates a
    // hidden WS_CHILD window of parentWindow, with WS_EX_NOACTIVATE unless the
    // widget shows without activating. A failure is logged; the handle is then
    // null. widgetWindow is asked only when the system can align.
    HWND create(bool showWithoutActivating, HWND parentWindow, const std::function<HWND()> &widgetWindow);
    HWND create(bool showWithoutActivating, HWND parentWindow, HWND widgetWindow);

    HWND handle() const { return m_window; }
    bool created() const { return m_created; }

    // Moves the window under another parent; logs a failure with its error.
    bool setParent(HWND parent);
    void show();
    void hide();
    // Destroys the window now; later calls do nothing.
    void destroy();

    // Sets the class background brush (shared by every container of the
    // process) to the colour; the brush it replaces is deleted.
    void setBackgroundColor(const QColor &colour);

    // Places the engine window at position and the container at the origin,
    // both size plus the host's extra scaling pixels; flags are those of the
    // engine window, plus SWP_ASYNCWINDOWPOS when the setting asks for it.
    void updateGeometry(HWND browserWindow, const QPoint &position, const QSize &size, UINT flags, double dpiScale,
                        bool dpiScaleEnabled);

    // Invalidates the engine window, its first child and that child's first
    // child.
    static void invalidateBrowserWindows(HWND browserWindow);

    // "VCefContainerWindow", registering the class on the first call of the
    // process (a failed registration is logged once and not retried).
    static QString containerWindowClassName();
    // Setting "AsyncSetWindowPos" of group "vcef", read once (default true).
    static bool asyncSetWindowPos();
    // Extra pixels right and bottom for a host scale factor.
    static int extraPixels(double dpiScale, bool dpiScaleEnabled);

    // Makes the calling thread's DPI awareness that of the window, when the
    // system user-interface library (loaded by full path, unloaded after)
    // has the per-thread functions; the change is kept. The window is asked
    // for only then.
    static void alignThreadDpiAwareness(const std::function<HWND()> &widgetWindow);
    static void alignThreadDpiAwareness(HWND widgetWindow);

private:
    HWND m_window = nullptr;
    bool m_created = false;
};
