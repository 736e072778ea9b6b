#pragma once
// Small Qt helpers of the web view.

#include <QUrl>

namespace vqttools {

// Opens url with the desktop services on Qt's global thread pool, without
// waiting for it; always true.
bool openUrlEx(const QUrl &url);

} // namespace vqttools
