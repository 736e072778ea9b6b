// Context menus and PDF printing.
#include "browserhost/cef_ref_types.h"
#include "browserhost/vxqtcefproxy.h"
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

// The context-menu questions wait for the widget's answer on the Qt thread;
// each engine object travels in a counted reference of its own, released
// once the call has returned.
HRESULT VxCefHandler::OnBeforeContextMenu(IJSApiCefBrowser *, IJSApiCefFrame *,
                                          IJSApiCefContextMenuParams *params, IJSApiCefMenuModel *model)
{
    vxRequireUIThread();
    const CefContextMenuParamsRefPtr paramsRef(params);
    const CefMenuModelRefPtr modelRef(model);
    // Whatever the widget changed in the model before this returns is what
    // the engine shows.
    vxcef::callProxyAndWait(proxy(), vxcef::ProxyNeed::Set, "OnBeforeContextMenu", m_logTag,
                            Q_ARG(CefContextMenuParamsRefPtr, paramsRef), Q_ARG(CefMenuModelRefPtr, modelRef));
    return S_OK;
}

HRESULT VxCefHandler::RunContextMenu(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefContextMenuParams *params,
                                     IJSApiCefMenuModel *model, IJSApiCefRunContextMenuCallback *callback,
                                     bool *handled)
{
    vxRequireUIThread();
    const CefContextMenuParamsRefPtr paramsRef(params);
    const CefMenuModelRefPtr modelRef(model);
    const CefRunContextMenuCallbackRefPtr callbackRef(callback);
    vxcef::callProxyAndWait(proxy(), vxcef::ProxyNeed::Set, "RunContextMenu", m_logTag,
                            Q_ARG(CefContextMenuParamsRefPtr, paramsRef), Q_ARG(CefMenuModelRefPtr, modelRef),
                            Q_ARG(CefRunContextMenuCallbackRefPtr, callbackRef));
    // The engine goes on with its own menu whatever the receivers did.
    if (handled)
        *handled = false;
    return S_OK;
}

HRESULT VxCefHandler::OnContextMenuCommand(IJSApiCefBrowser *, IJSApiCefFrame *, IJSApiCefContextMenuParams *params,
                                           int32_t commandId, int32_t eventFlags, bool *handled)
{
    vxRequireUIThread();
    const CefContextMenuParamsRefPtr paramsRef(params);
    bool answer = false;
    // Not made (no proxy, the application going away): false, the engine
    // runs its default.
    if (!vxcef::callProxyAndWait(proxy(), vxcef::ProxyNeed::Set, "OnContextMenuCommand", m_logTag,
                                 Q_RETURN_ARG(bool, answer), Q_ARG(CefContextMenuParamsRefPtr, paramsRef),
                                 Q_ARG(int, commandId), Q_ARG(int, eventFlags)))
        answer = false;
    if (handled)
        *handled = answer;
    return S_OK;
}

HRESULT VxCefHandler::OnPdfPrintFinished(const QString &path, bool ok)
{
    vxRequireUIThread();
    VxLoggerLite::writeInfo(m_logTag, QStringLiteral("OnPdfPrintFinished %1: %2")
                                          .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed"), vlog::text(path))
                                          .toStdWString());
    // Dropped when the web view has gone.
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnPdfPrintFinished", m_logTag,
                        Q_ARG(QString, path), Q_ARG(bool, ok));
    return S_OK;
}
