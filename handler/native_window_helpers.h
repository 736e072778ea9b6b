#pragma once
// Native-window helpers of the client handler: the hidden parent window for
// browsers not yet placed, the subclass procedure of the engine's render
// widgets, the optional smart-network library and the guarded memory copy.

#include "hostapi/vbase/export.h"
#include "platform/win32.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>

class QLibrary;

// The process-wide hidden 1x1 window of class "Client_TempWindow".
class VCEF_API TempWindowWin {
public:
    // Makes the instance; while one exists it is returned unchanged, so the
    // process never holds two hidden windows.
    static TempWindowWin *create();
    // The hidden window of the current instance, null without one. Safe from
    // any thread: it never touches the object.
    static HWND windowHandle();
    // Destroys the current instance and its window.
    static void destroyInstance();

    ~TempWindowWin();
    HWND handle() const { return m_window; }

    TempWindowWin(const TempWindowWin &) = delete;
    TempWindowWin &operator=(const TempWindowWin &) = delete;

private:
    TempWindowWin();

    HWND m_window = nullptr;
};

// Registers "Client_TempWindow" (logging a failure) and creates the hidden
// window; null when creation failed.
VCEF_API HWND CreateTempWindow();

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

namespace smartnetwork {

// What the lookup needs of the host and the system; each piece may be left
// empty, which counts as "no".
struct Environment {
    std::function<bool()> switchOn;                     // product switch "SmartNetworkSwitch"
    std::function<QString()> pluginDirectory;           // plug-in folder of "vsmartnetwork"
    std::function<QString()> libraryFileName;           // platform file name of "vsmartnetwork"
    std::function<void *(const char *)> loadedExport;   // export of an already loaded "vsmartnetwork"
};
// Must be set before the first lookup; the library is looked up once.
VCEF_API void setEnvironment(const Environment &environment);

// The library, loaded by full path from its plug-in folder once per process;
// null when the switch is off or the file is absent.
VCEF_API QLibrary *library();
// An export: from an already loaded module first, else (when loadIfAbsent)
// from library().
VCEF_API void *resolveFunction(const char *name, bool loadIfAbsent);
// The library's interceptor ("GetSmartNetworkInterceptor" called without
// arguments), or null.
VCEF_API void *interceptor();

} // namespace smartnetwork

// Copies n bytes; false when reading the source faults (an access violation
// or an in-page error). On this platform a plain copy.
VCEF_API bool guardedCopy(void *destination, const void *source, size_t n);

// A structured exception other than the two the guarded copy absorbs.
struct GuardedCopyException {
    DWORD code;
};
// Test switch: the next guarded copies raise the given exception code
// (0 = none). 0xC0000005 and 0xC0000006 make the copy fail; any other code
// is thrown as GuardedCopyException.
VCEF_API void simulateGuardedCopyFault(DWORD code, int times = 1);

