#include "webview/vqttools.h"

#include <QDesktopServices>
#include <QtConcurrent/QtConcurrentRun>

namespace vqttools {

bool openUrlEx(const QUrl &url)
{
    // The opener may block on the desktop; nobody waits for it.
    QtConcurrent::run([url] { QDesktopServices::openUrl(url); });
    return true;
}

} // namespace vqttools
