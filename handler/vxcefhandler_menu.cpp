// Context menus and PDF printing.
#include "browserhost/vxqtcefproxy.h"
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"
#include "handler/vxcefhandler_proxycall.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

HRESULT VxCefHandler::OnBeforeContextMenu(IJSApiCefBrowser *, IJSApiCefFrame *,
                                          IJSApiCefContextMenuParams *, IJSApiCefMenuModel *)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::RunContextMenu(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                     IJSApiCefContextMenuParams *params, IJSApiCefMenuModel *model,
                                     IJSApiCefRunContextMenuCallback *callback, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::RunContextMenu(browser, frame, params, model, callback, handled);
}

HRESULT VxCefHandler::OnContextMenuCommand(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                           IJSApiCefContextMenuParams *params, int32_t commandId,
                                           int32_t eventFlags, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnContextMenuCommand(browser, frame, params, commandId, eventFlags,
                                                     handled);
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
