#pragma once
// The simulated engine's downloads (controls in hostsim/testing_download.h).

#include "hostapi/cef_objects.h"
#include "hostsim/page_model.h"

#include <QString>

#include <memory>

namespace hostsim {
namespace engine {

// Offers a download of url to the page's client on thread 0 (posted from
// any thread). contentDisposition empty: the scripted page's.
void startDownload(IJSApiCefBrowser *browser, const std::shared_ptr<PageState> &page, const QString &url,
                   const QString &contentDisposition = QString());

// Whether a response with this Content-Disposition is a download.
bool isAttachment(const QString &contentDisposition);

} // namespace engine
} // namespace hostsim
