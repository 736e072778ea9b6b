// Downloads.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnBeforeDownload(IJSApiCefBrowser *, IJSApiCefDownloadItem *, const QString &,
                                       IJSApiCefBeforeDownloadCallback *)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::OnDownloadUpdated(IJSApiCefBrowser *, IJSApiCefDownloadItem *,
                                        IJSApiCefDownloadItemCallback *)
{
    vxRequireUIThread();
    return E_NOTIMPL;
}

HRESULT VxCefHandler::StartDownload(const QString &)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::UpdateDownloadStatus(const JSApiDownloadStatus *)
{
    return E_NOTIMPL;
}

HRESULT VxCefHandler::SendToBrowserExtension(void *value)
{
    // The value is the host's; it goes to the browser's extension unchanged.
    const vbase::qz_comptr<IJSApiCefBrowser> current = browser();
    if (current) {
        const vbase::qz_comptr<IJSApiCefBrowserExt> extension(current.get());
        if (extension)
            extension->HandleExtensionCommand(value);
    }
    return S_OK;
}

void VxCefHandler::postBeforeDownload(const PendingDownload &)
{
}
