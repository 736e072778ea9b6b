#pragma once
// The subclass procedure of the engine's render widgets and where it sends
// their messages.

#include "hostapi/vbase/export.h"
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

protected:
    ~ChromeRenderWidgetRouter() = default;
};
VCEF_API void setChromeRenderWidgetRouter(ChromeRenderWidgetRouter *router);

VCEF_API LRESULT ChromeRenderWidgetSubClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                UINT_PTR subclassId, DWORD_PTR refData);

// Installs ChromeRenderWidgetSubClassProc on a render widget with a new
// process-wide id; logs under the given tag. Returns the id, 0 for a null
// window or a failed subclassing.
VCEF_API UINT_PTR subclassChromeRenderWidget(HWND window, const std::wstring &logTag);
