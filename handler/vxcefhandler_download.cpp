// Downloads: notices of new and running downloads go to the web view with
// the host's handles on them; notices that come while no web view is
// attached are held, at most kMaxHeldDownloads, until SetQtCefProxy. The
// host's own download manager reaches the browser and the web view's
// status function through IJSApiCefDownloadHandler.
#include "browserhost/vxqtcefproxy.h"
#include "handler/download_name.h"
#include "handler/vxcefdownloadcallbacks.h"
#include "handler/vxcefhandler.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/host_extension.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_assert.h"
#include "objectmodel/engine_call.h"
#include "objectmodel/log_redact.h"

#include <QDateTime>

#include <utility>

namespace {

// A page that starts downloads faster than a web view attaches gets no
// more than this many held for it.
constexpr int kMaxHeldDownloads = 64;

// An engine time as the host's date: invalid when the engine has none
// (an unset record converts to 0 or fails), never "now".
QDateTime toDateTime(const JSApiTime &time)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return QDateTime();
    int64_t seconds = 0;
    if (FAILED(service->TimeToTimeT(time, &seconds)) || seconds == 0)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(seconds);
}

QSharedPointer<VxWebViewBeforeDownloadCallback> beforeDownloadHandle(IJSApiCefBeforeDownloadCallback *callback,
                                                                    const std::wstring &tag)
{
    return QSharedPointer<VxWebViewBeforeDownloadCallback>(new VxWebViewBeforeDownloadCallbackImpl(callback, tag));
}

} // namespace

// ---- the host's handles ----

VxWebViewBeforeDownloadCallbackImpl::VxWebViewBeforeDownloadCallbackImpl(IJSApiCefBeforeDownloadCallback *callback,
                                                                         std::wstring logTag)
    : m_callback(callback), m_logTag(std::move(logTag))
{
}

VxWebViewBeforeDownloadCallbackImpl::~VxWebViewBeforeDownloadCallbackImpl() = default;

void VxWebViewBeforeDownloadCallbackImpl::continueDownload(const QString &path, bool showDialog)
{
    if (!m_callback)
        return;
    // A relative path lands wherever the process's working folder is, and
    // ".." climbs out of the folder the host chose.
    if (!vxcef::acceptableDownloadPath(path)) {
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("continueDownload refused: path %1 is not absolute or "
                                                            "climbs out of its folder")
                                                 .arg(vlog::text(path))
                                                 .toStdWString());
        return;
    }
    // The engine's callback takes one answer: a second one from the host is
    // refused here, not passed on as a misuse of the engine's callback.
    if (m_continued.exchange(true, std::memory_order_acq_rel)) {
        VxLoggerLite::writeWarning(m_logTag, L"continueDownload refused: the download was already continued");
        return;
    }
    m_callback->Continue(path, showDialog);
}

VxWebViewDownloadItemCallbackImpl::VxWebViewDownloadItemCallbackImpl(IJSApiCefDownloadItemCallback *callback)
    : m_callback(callback)
{
}

VxWebViewDownloadItemCallbackImpl::~VxWebViewDownloadItemCallbackImpl() = default;

void VxWebViewDownloadItemCallbackImpl::cancel()
{
    if (m_callback)
        m_callback->Cancel();
}

void VxWebViewDownloadItemCallbackImpl::pause()
{
    if (m_callback)
        m_callback->Pause();
}

void VxWebViewDownloadItemCallbackImpl::resume()
{
    if (m_callback)
        m_callback->Resume();
}

VxWebViewDownloadItem toDownloadItem(IJSApiCefDownloadItem *item)
{
    VxWebViewDownloadItem record;
    if (!item)
        return record;
    record.isValid = item->IsValid();
    record.isInProgress = item->IsInProgress();
    record.isComplete = item->IsComplete();
    record.isCanceled = item->IsCanceled();
    record.percentComplete = int64_t(item->GetPercentComplete());
    record.currentSpeed = item->GetCurrentSpeed();
    record.totalBytes = item->GetTotalBytes();
    record.receivedBytes = item->GetReceivedBytes();
    record.startTime = toDateTime(item->GetStartTime());
    record.endTime = toDateTime(item->GetEndTime());
    record.fullPath = item->GetFullPath();
    record.id = item->GetId();
    record.url = item->GetURL();
    record.originalUrl = item->GetOriginalUrl();
    record.suggestedFileName = vxcef::safeDownloadFileName(item->GetSuggestedFileName());
    record.contentDisposition = item->GetContentDisposition();
    record.mimeType = item->GetMimeType();
    return record;
}

// ---- engine callbacks ----

HRESULT VxCefHandler::OnBeforeDownload(IJSApiCefBrowser *browser, IJSApiCefDownloadItem *item,
                                       const QString &suggestedName, IJSApiCefBeforeDownloadCallback *callback)
{
    vxRequireUIThread();
    if (!item || !callback) {
        VxLoggerLite::writeWarning(m_logTag, L"OnBeforeDownload without item or callback: dropped");
        return S_OK;
    }
    PendingDownload download;
    download.browser = browser;
    download.item = toDownloadItem(item);
    download.suggestedName = vxcef::safeDownloadFileName(suggestedName);
    download.callback = callback;

    // Whether the web view is attached is decided under the same lock that
    // SetQtCefProxy holds while it attaches and takes the held list, so a
    // notice is either held and replayed or sent now, never both or neither.
    std::unique_lock<std::mutex> lock(m_pendingMutex);
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive)) {
        if (!download.item.isValid)
            return S_OK;
        vxcef::queueToProxy(target, vxcef::ProxyNeed::Alive, "OnBeforeDownload", m_logTag,
                            Q_ARG(VxWebViewDownloadItem, download.item), Q_ARG(QString, download.suggestedName),
                            Q_ARG(QSharedPointer<VxWebViewBeforeDownloadCallback>,
                                  beforeDownloadHandle(callback, m_logTag)));
        return S_OK;
    }
    if (m_pendingDownloads.size() >= kMaxHeldDownloads) {
        lock.unlock();
        VxLoggerLite::writeWarning(m_logTag, QStringLiteral("OnBeforeDownload: %1 downloads held already, %2 refused")
                                                 .arg(kMaxHeldDownloads)
                                                 .arg(vlog::url(download.item.url))
                                                 .toStdWString());
        return S_OK;  // the callback goes with download, and the engine cancels
    }
    m_pendingDownloads.append(std::move(download));
    return S_OK;
}

HRESULT VxCefHandler::OnDownloadUpdated(IJSApiCefBrowser *, IJSApiCefDownloadItem *item,
                                        IJSApiCefDownloadItemCallback *callback)
{
    vxRequireUIThread();
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive))
        return S_OK;
    if (!item) {
        VxLoggerLite::writeWarning(m_logTag, L"OnDownloadUpdated without item: dropped");
        return S_OK;
    }
    vxcef::queueToProxy(target, vxcef::ProxyNeed::Alive, "OnDownloadUpdated", m_logTag,
                        Q_ARG(VxWebViewDownloadItem, toDownloadItem(item)),
                        Q_ARG(QSharedPointer<VxWebViewDownloadItemCallback>,
                              QSharedPointer<VxWebViewDownloadItemCallback>(
                                  new VxWebViewDownloadItemCallbackImpl(callback))));
    return S_OK;
}

void VxCefHandler::postBeforeDownload(const PendingDownload &download)
{
    if (!download.item.isValid || !download.callback)
        return;
    vxcef::queueToProxy(proxy(), vxcef::ProxyNeed::Alive, "OnBeforeDownload", m_logTag,
                        Q_ARG(VxWebViewDownloadItem, download.item), Q_ARG(QString, download.suggestedName),
                        Q_ARG(QSharedPointer<VxWebViewBeforeDownloadCallback>,
                              beforeDownloadHandle(download.callback.get(), m_logTag)));
}

// ---- the host's download manager ----

HRESULT VxCefHandler::StartDownload(const QString &url)
{
    if (!vxcef::proxyMeets(proxy(), vxcef::ProxyNeed::Alive))
        return S_OK;
    // The handler's own counted browser, driven on thread 0: the web view's
    // private belongs to the Qt thread and is not touched from here.
    const vbase::qz_comptr<IJSApiCefBrowser> b = browser();
    if (!b)
        return S_OK;
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    b->GetHost(host.receive());
    if (host)
        JSApiCef::callOrPost(0, &IJSApiCefBrowserHost::StartDownload, host, url);
    return S_OK;
}

HRESULT VxCefHandler::UpdateDownloadStatus(const JSApiDownloadStatus *status)
{
    if (!status) {
        VxLoggerLite::writeWarning(m_logTag, L"UpdateDownloadStatus without a status record: dropped");
        return S_OK;
    }
    const QSharedPointer<VxQtCefProxy> target = proxy();
    if (!vxcef::proxyMeets(target, vxcef::ProxyNeed::Alive))
        return S_OK;
    JSApiDownloadStatus copy;
    copy.id = status->id;
    copy.flag1 = status->flag1;
    copy.flag2 = status->flag2;
    copy.flag3 = status->flag3;
    // A copy of the web view's function, taken under the lock its detachment
    // takes, and called with no lock held.
    const VxWebViewDownloadStatusCallback function = target->downloadStatusCallback();
    if (function)
        function(copy);
    return S_OK;
}

HRESULT VxCefHandler::SendToBrowserExtension(void *value)
{
    const vbase::qz_comptr<IJSApiCefBrowser> b = browser();
    if (!b)
        return S_OK;
    const vbase::qz_comptr<IJSApiCefBrowserExt> extension(b.get());
    if (extension)
        extension->HandleExtensionCommand(value);
    return S_OK;
}
