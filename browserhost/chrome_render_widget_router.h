#pragma once
// The subclass procedure of the engine's render widgets and where it sends
// their messages.

#include "platform/win32.h"

#include <string>

// Where the subclass procedure sends render-widget messages: the browser host
// application's chrome-widget map. The application installs it while it
// exists.
class ChromeRenderWidgetRouter {
public:
    // Finds the handler registered for the browser window and passes it the
    // message (IClientHandler::OnChromeRenderWidgetWinMessage).
    virtual void route(HWND browserWindow, HWND renderWidget, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // A counted reference that keeps the router alive across one route()
    // call after it was uninstalled on another thread.
    virtual void addRouteReference() = 0;
    virtual void releaseRouteReference() = 0;

protected:
    ~ChromeRenderWidgetRouter() = default;
};
void setChromeRenderWidgetRouter(ChromeRenderWidgetRouter *router);

LRESULT ChromeRenderWidgetSubClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                UINT_PTR subclassId, DWORD_PTR refData);

// Installs ChromeRenderWidgetSubClassProc on a render widget with a new
// process-wide id; logs under the given tag. Returns the id, 0 for a null
// window or a failed subclassing.
UINT_PTR subclassChromeRenderWidget(HWND window, const std::wstring &logTag);

struct IClientHandler;
// Pen messages of a render widget: a pressed pen moves the cursor, a lifted
// one gives the handler's browser the focus.
void handlePointerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, IClientHandler *handler);
