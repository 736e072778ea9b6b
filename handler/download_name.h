#pragma once
// Names a page gives a download (a Content-Disposition file name, a URL's
// last segment) reach the host only as a bare file name it can use as is in
// any folder: no path, nothing the file system treats specially.

#include <QString>

namespace vxcef {

// The longest name a file system entry takes, in UTF-16 units.
constexpr int kMaxFileNameLength = 255;

// The last path component of name, with control characters and
// <>:"/\|?* replaced by '_', no leading or trailing dots or spaces, no
// reserved device name (CON, NUL, COM1, ... prefixed by '_'), at most
// kMaxFileNameLength units with its extension kept; "download" when
// nothing is left. Applying it twice changes nothing.
QString safeDownloadFileName(const QString &name);

// Whether a path the host continues a download to is acceptable: empty
// (the engine's own folder) or absolute without a ".." component.
bool acceptableDownloadPath(const QString &path);

} // namespace vxcef
