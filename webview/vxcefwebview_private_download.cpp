// Download commands of the web view: starting a download of a URL, the
// host's download-status function and the download option.
#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostapi/iclienthandler.h"


#include <utility>

void VxCefWebViewPrivate::startDownload(const QString &url)
{
    if (!m_browser)
        return;
    qz_stdptr<IJSApiCefBrowserHost> host;
    m_browser->GetHost(host.receive());
    if (host)
        host->StartDownload(url);
}

void VxCefWebViewPrivate::setDownloadStatusCallback(VxWebViewDownloadStatusCallback callback)
{
    VxWebViewDownloadStatusCallback old;
    {
        std::lock_guard<std::mutex> lock(m_downloadStatusMutex);
        old = std::exchange(m_downloadStatusCallback, std::move(callback));
    }
    // Engine threads read the function from the proxy's copy.
    if (m_proxy)
        m_proxy->publishValues();
}

VxWebViewDownloadStatusCallback VxCefWebViewPrivate::downloadStatusCallback()
{
    std::lock_guard<std::mutex> lock(m_downloadStatusMutex);
    return m_downloadStatusCallback;
}

void VxCefWebViewPrivate::changeDownloadOption(intptr_t option)
{
    if (!m_cefHandler)
        return;
    const qz_stdptr<IJSApiCefDownloadHandler> handler(m_cefHandler.get());
    if (handler)
        handler->SendToBrowserExtension(reinterpret_cast<void *>(option));
}
