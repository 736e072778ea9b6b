#pragma once
// The host's handles on a download: each holds one counted reference to the
// engine's callback, forwards every call at once on the caller's thread, and
// releases the reference with its last shared-pointer copy.

#include "hostapi/cef_objects.h"
#include "base/qz_comptr.h"
#include "hostapi/webview_values.h"

#include <atomic>
#include <string>

class VxWebViewBeforeDownloadCallbackImpl final : public VxWebViewBeforeDownloadCallback {
public:
    VxWebViewBeforeDownloadCallbackImpl(IJSApiCefBeforeDownloadCallback *callback, std::wstring logTag);
    ~VxWebViewBeforeDownloadCallbackImpl() override;

    // Continues once, to an absolute path without "..", or to the engine's
    // own folder for an empty path; any other call is refused and logged.
    void continueDownload(const QString &path, bool showDialog) override;

private:
    vbase::qz_comptr<IJSApiCefBeforeDownloadCallback> m_callback;
    std::wstring m_logTag;
    std::atomic<bool> m_continued{false};
};

class VxWebViewDownloadItemCallbackImpl final : public VxWebViewDownloadItemCallback {
public:
    explicit VxWebViewDownloadItemCallbackImpl(IJSApiCefDownloadItemCallback *callback);
    ~VxWebViewDownloadItemCallbackImpl() override;

    void cancel() override;
    void pause() override;
    void resume() override;

private:
    vbase::qz_comptr<IJSApiCefDownloadItemCallback> m_callback;
};

// The host's record of an engine download item, as the engine reports it
// but for the page-given file name, which is reduced to a bare one.
VxWebViewDownloadItem toDownloadItem(IJSApiCefDownloadItem *item);
