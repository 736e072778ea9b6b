// Renderer messages and script queries.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnProcessMessageReceived(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                               const int32_t &sourceProcess,
                                               IJSApiCefProcessMessage *message, bool *handled)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnProcessMessageReceived(browser, frame, sourceProcess, message, handled);
}

HRESULT VxCefHandler::OnQuery(IJSApiCefBrowser *, IJSApiCefFrame *, int64_t, const QString &, bool,
                              IJSApiCefCallback *)
{
    vxRequireUIThread();
    // Not taken: the engine's router goes on with its own handling.
    return S_OK;
}
