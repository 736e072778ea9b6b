#pragma once
// Test controls of the simulated engine's downloads. The module never
// includes this file.
//
// IJSApiCefBrowserHost::StartDownload(url), or a load of a scripted page
// whose contentDisposition starts with "attachment", starts a download of
// the scripted page's body (an unscripted URL: no bytes): OnBeforeDownload
// on thread 0 with a fresh item (unique id, URL, MIME type, size, the
// suggested name from the disposition's filename* or filename, else the
// URL's last segment, else "download") and a before-download callback.
// Continue(path, showDialog) writes on thread 5, chunk by chunk, into
// "<target>.part" and renames it to the target after the last byte; each
// chunk and each change is followed by OnDownloadUpdated on thread 0 with a
// fresh item (valid during the call only) and a fresh item callback. An
// empty path means the download folder plus the suggested name. An
// existing file is never overwritten: the download lands at "name (1).ext"
// (or the first free number) and the item's full path says so. Cancel, a
// scripted failure, the engine stopping, or the release of a before-download
// callback never continued removes the partial file and reports canceled.
// Pause stops the writing until Resume.

#include "hostapi/cef_records.h"
#include "base/export.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace hostsim {

// How the downloads started from now on are written.
struct DownloadScript {
    int chunkSize = 16 * 1024;
    int chunkDelayMs = 0;          // between chunks
    int64_t failAfterBytes = -1;   // >= 0: fails once that many bytes are written
    int64_t stallAfterBytes = -1;  // >= 0: pauses itself there, as if paused, until Resume
    bool sizeKnown = true;         // false: total 0, percentage -1 until complete
};
VHOST_API void setDownloadScript(const DownloadScript &script);
// Where a download continued with an empty path goes (default: the system's
// temporary folder).
VHOST_API void setDownloadFolder(const QString &folder);

enum class DownloadState { Offered, Running, Paused, Complete, Canceled };

// One download, in start order; the newest 1,000.
struct DownloadRecord {
    uint32_t id = 0;
    int browserId = 0;
    QString url;
    QString suggestedName;   // as the engine offered it
    QString mimeType;
    int64_t totalBytes = 0;
    DownloadState state = DownloadState::Offered;
    bool failed = false;           // the scripted failure ended it
    QString requestedPath;         // as Continue got it
    bool showDialog = false;
    QString fullPath;              // where it is written
    int continueCalls = 0;
    bool secondContinue = false;   // Continue came again after the first
    int64_t receivedBytes = 0;
    int updates = 0;               // OnDownloadUpdated calls made
    QStringList controls;          // "Cancel", "Pause", "Resume" in call order
};
VHOST_API QVector<DownloadRecord> downloadRecords();
VHOST_API DownloadRecord downloadRecord(uint32_t id);
VHOST_API void clearDownloadRecords();
// Before-download and item callbacks alive.
VHOST_API int liveDownloadCallbacks();

// The host's download manager, as it drives a browser's client on engine
// thread 0 through IJSApiCefDownloadHandler: a download request and a status
// report. False when the browser or the interface is missing.
VHOST_API bool hostRequestsDownload(int browserId, const QString &url);
VHOST_API bool hostReportsDownloadStatus(int browserId, const JSApiDownloadStatus &status);

// Back to the defaults above; records stay.
VHOST_API void resetDownloadControls();

} // namespace hostsim
