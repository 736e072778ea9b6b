/*
 * Stands in for the native window of a browser drawn off-screen. CreateBrowser starts the browser,
 * and OnAfterCreated and OnBeforeClose mark its life. In between, the engine asks for geometry and
 * delivers pixels, pop-up, input-method, drag, focus and key events. From OnAfterCreated on, each
 * operation names the browser it concerns.
 */
#pragma once
// The off-screen render target the client handler forwards the engine's
// render callbacks to (one per off-screen web view). Slots are declaration
// order; all operations run on engine thread 0.

#include "hostapi/cef_forward.h"
#include "hostapi/cef_records.h"
#include "hostapi/iids.h"
#include "base/unknown.h"
#include "platform/win32.h"

#include <QString>

#include <cstdint>
#include <vector>

struct IJSApiCefClient;
struct IJSApiCefRequestContext;
struct IJSApiCefDictionaryValue;

// Slots start at 3 because the three IUnknown operations come first.
struct IOsrTargetHandler : IUnknown {
    // windowInfo and settings arrive as copies, so changes made to them here do not reach the
    // caller.
    virtual void CreateBrowser(IJSApiCefClient *client, JSApiWindowInfo windowInfo,
                               JSApiBrowserSettings settings, const QString &url,
                               IJSApiCefRequestContext *requestContext, bool flag,
                               IJSApiCefDictionaryValue *extraData) = 0;                          // 3
    virtual HWND GetWindowHandle() = 0;                                                           // 4
    virtual void OnAfterCreated(IJSApiCefBrowser *browser) = 0;                                   // 5
    virtual void OnBeforeClose(IJSApiCefBrowser *browser) = 0;                                    // 6
    // The answer goes into *rect, and the return value tells whether it was filled in.
    virtual bool GetRootScreenRect(IJSApiCefBrowser *browser, JSApiRect *rect) = 0;               // 7
    virtual bool GetViewRect(IJSApiCefBrowser *browser, JSApiRect *rect) = 0;                     // 8
    virtual bool GetScreenPoint(IJSApiCefBrowser *browser, int32_t viewX, int32_t viewY,
                                int32_t *screenX, int32_t *screenY) = 0;                          // 9
    virtual bool GetScreenInfo(IJSApiCefBrowser *browser, JSApiScreenInfo *info) = 0;             // 10
    virtual void OnPopupShow(IJSApiCefBrowser *browser, bool show) = 0;                           // 11
    virtual void OnPopupSize(IJSApiCefBrowser *browser, const JSApiRect &rect) = 0;               // 12
    // The buffer comes without a length. CEF paints four bytes a pixel, so 800 by 600 means
    // 1,920,000 bytes. Copy what is needed before returning, as the engine owns the memory.
    virtual void OnPaint(IJSApiCefBrowser *browser, int32_t type, const std::vector<JSApiRect> &dirtyRects,
                         const void *buffer, int32_t width, int32_t height) = 0;                  // 13
    virtual void OnImeCompositionRangeChanged(IJSApiCefBrowser *browser, const JSApiRange &range,
                                              const std::vector<JSApiRect> &characterBounds) = 0; // 14
    virtual void OnVirtualKeyboardRequested(IJSApiCefBrowser *browser, int32_t inputMode) = 0;    // 15
    // Returning false tells the engine that no drag was started.
    virtual bool startDragging(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData,
                               JSApiCef::DragOperationsMask allowedOps, int32_t x, int32_t y) = 0;  // 16
    virtual void updateDragCursor(IJSApiCefBrowser *browser, JSApiCef::DragOperationsMask operation) = 0;  // 17
    virtual void OnFocusedNodeChanged(IJSApiCefBrowser *browser, bool editable) = 0;              // 18
    virtual void OnPreKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event, bool *isShortcut,
                               bool *handled) = 0;                                                // 19

protected:
    // Lifetime goes through Release, so deleting through this interface does not compile.
    ~IOsrTargetHandler() = default;
};
