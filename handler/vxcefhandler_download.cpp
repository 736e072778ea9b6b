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

HRESULT VxCefHandler::SendToBrowserExtension(void *)
{
    return E_NOTIMPL;
}

void VxCefHandler::postBeforeDownload(const PendingDownload &)
{
}
