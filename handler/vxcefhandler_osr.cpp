// Off-screen rendering: the off-screen handler's holder, the render
// callbacks forwarded to it and drags entering the view.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "objectmodel/engine_assert.h"

// Creates the off-screen handler when it is first needed and forwards the engine's geometry,
// painting, input-method and drag callbacks to it. Nearly every callback goes through
// osrHandlerHolder(), which makes the handler if necessary and returns a counted reference that
// lasts for the call. Without a proxy, or with off-screen rendering disabled, there is no handler:
// queries then report false through their result and notices are dropped. The mutex guards only
// the holder member and is never held during a forwarded call. Drags entering the view go to the
// proxy instead, governed by an atomic switch.
IOsrTargetHandler *VxCefHandler::osrHandler()
{
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!target || !target->osrEnabled())
        return nullptr;
    {
        // Covers the usual case, where the handler already exists. The returned pointer is plain
        // and lives only as long as the holder.
        std::lock_guard<std::mutex> lock(m_osrMutex);
        if (m_osrHandlerHolder)
            return m_osrHandlerHolder->get();
    }
    // Made without the lock: the holder registers with the engine service.
    vbase::qz_comptr<OsrHandlerHolder> made;
    // attach takes over the reference that CreateInstance made, without adding another.
    made.attach(OsrHandlerHolder::CreateInstance());
    // After a failure the member stays empty, so the next callback tries again and logs again.
    if (!made || !made->init()) {
        VxLoggerLite::writeError(m_logTag, L"osrHandler: the off-screen handler could not be made");
        return nullptr;
    }
    // The target is set before the holder is published, so no other thread can pick up a handler
    // that does not have one yet.
    made->get()->setTarget(target);
    // Declared ahead of the lock on purpose: locals are destroyed in reverse order, so the mutex
    // is released before a losing holder is let go.
    vbase::qz_comptr<OsrHandlerHolder> spare;
    std::lock_guard<std::mutex> lock(m_osrMutex);
    // A simultaneous first call from the other thread may have won.
    if (m_osrHandlerHolder)
        spare = std::move(made);
    else
        m_osrHandlerHolder = std::move(made);
    IOsrTargetHandler *handler = m_osrHandlerHolder->get();
    // spare, if any, goes after the lock with its keeper.
    return handler;
}

// Gives callers shared ownership where osrHandler() gives only a plain pointer, so the handler
// cannot vanish in the middle of a callback. An empty result means there is no off-screen handler.
vbase::qz_comptr<VxCefHandler::OsrHandlerHolder> VxCefHandler::osrHandlerHolder()
{
    if (!osrHandler())
        return {};
    // Taken only after osrHandler() has returned: that function locks the same mutex, which is not
    // recursive, so locking earlier would hang.
    std::lock_guard<std::mutex> lock(m_osrMutex);
    return m_osrHandlerHolder;
}

// Geometry: handled only with an off-screen handler.
HRESULT VxCefHandler::GetViewRect(IJSApiCefBrowser *browser, JSApiRect *rect, bool *result)
{
    vxRequireUIThread();
    const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder();
    // The handler's answer goes out through result while the return code stays S_OK. Without a
    // handler the rectangle is left as the caller passed it. The other geometry queries follow the
    // same pattern.
    const bool handled = holder && holder->get()->GetViewRect(browser, rect);
    if (result)
        *result = handled;
    return S_OK;
}

HRESULT VxCefHandler::GetRootScreenRect(IJSApiCefBrowser *browser, JSApiRect *rect, bool *result)
{
    vxRequireUIThread();
    const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder();
    const bool handled = holder && holder->get()->GetRootScreenRect(browser, rect);
    if (result)
        *result = handled;
    return S_OK;
}

HRESULT VxCefHandler::GetScreenPoint(IJSApiCefBrowser *browser, int32_t viewX, int32_t viewY, int32_t *screenX,
                                     int32_t *screenY, bool *result)
{
    vxRequireUIThread();
    const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder();
    // The view coordinates are passed on unchanged; any conversion to the screen is the handler's
    // work, and without one both outputs stay unwritten.
    const bool handled = holder && holder->get()->GetScreenPoint(browser, viewX, viewY, screenX, screenY);
    if (result)
        *result = handled;
    return S_OK;
}

HRESULT VxCefHandler::GetScreenInfo(IJSApiCefBrowser *browser, JSApiScreenInfo *info, bool *result)
{
    vxRequireUIThread();
    const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder();
    const bool handled = holder && holder->get()->GetScreenInfo(browser, info);
    if (result)
        *result = handled;
    return S_OK;
}

HRESULT VxCefHandler::OnPaint(IJSApiCefBrowser *browser, int32_t type, const std::vector<JSApiRect> &dirtyRects,
                              const void *buffer, int32_t width, int32_t height)
{
    // The holder declared in the condition lives until the call is over. The pixel buffer is
    // passed on as a bare pointer and not copied here.
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->OnPaint(browser, type, dirtyRects, buffer, width, height);
    return S_OK;
}

HRESULT VxCefHandler::OnPopupShow(IJSApiCefBrowser *browser, bool show)
{
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->OnPopupShow(browser, show);
    return S_OK;
}

HRESULT VxCefHandler::OnPopupSize(IJSApiCefBrowser *browser, const JSApiRect &rect)
{
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->OnPopupSize(browser, rect);
    return S_OK;
}

HRESULT VxCefHandler::OnImeCompositionRangeChanged(IJSApiCefBrowser *browser, const JSApiRange &range,
                                                   const std::vector<JSApiRect> &characterBounds)
{
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->OnImeCompositionRangeChanged(browser, range, characterBounds);
    return S_OK;
}

HRESULT VxCefHandler::StartDragging(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData, int32_t allowedOps,
                                    int32_t x, int32_t y, bool *result)
{
    // With no handler, started is false, which tells the engine that no drag began.
    const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder();
    const bool started =
        holder && holder->get()->startDragging(browser, dragData, JSApiCef::DragOperationsMask(allowedOps), x, y);
    if (result)
        *result = started;
    return S_OK;
}

HRESULT VxCefHandler::UpdateDragCursor(IJSApiCefBrowser *browser, int32_t operation)
{
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->updateDragCursor(browser, JSApiCef::DragOperationsMask(operation));
    return S_OK;
}

HRESULT VxCefHandler::OnVirtualKeyboardRequested(IJSApiCefBrowser *browser, int32_t inputMode)
{
    if (const vbase::qz_comptr<OsrHandlerHolder> holder = osrHandlerHolder())
        holder->get()->OnVirtualKeyboardRequested(browser, inputMode);
    return S_OK;
}

// Reports the dragged file names only while dropping is enabled, and cancels the drag otherwise.
HRESULT VxCefHandler::OnDragEnter(IJSApiCefBrowser *, IJSApiCefDragData *dragData, int32_t, bool *cancel)
{
    vxRequireUIThread();
    if (m_dragDropEnabled.load(std::memory_order_acquire)) {
        // Drag data that is missing still leads to a notice, with an empty list.
        QStringList names;
        if (dragData)
            dragData->GetFileNames(names);
        // The proxy hands the list to the web view on its own thread.
        if (const QSharedPointer<VxQtCefProxy> target = proxy())
            target->OnDragEnter(names);
    }
    if (cancel)
        *cancel = !m_dragDropEnabled.load(std::memory_order_acquire);
    return S_OK;
}

// Records the switch for OnDragEnter and, where possible, passes it on to the live browser as
// well.
HRESULT VxCefHandler::setDragDropEnabled(bool enabled)
{
    // Stored before the browser is looked up, so the setting also holds when no browser exists
    // yet; OnDragEnter reads it later.
    m_dragDropEnabled.store(enabled, std::memory_order_release);
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    if (!current)
        return S_OK;
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    current->GetHost(host.receive());
    if (!host)
        return S_OK;
    vbase::qz_comptr<IJSApiCefBrowserHostExt> extension;
    // The extension interface is optional. A host without it still gives S_OK, and then only
    // OnDragEnter enforces the setting.
    host->QueryInterface(vbase::uuidOf<IJSApiCefBrowserHostExt>(), reinterpret_cast<void **>(extension.receive()));
    if (extension)
        extension->SetDragDropEnabled(enabled);
    return S_OK;
}
