#pragma once
// Texts of the page's file requests: the filter texts the dialogs get from
// the page's accepted types, and the check that a page's folder path names
// a plain local folder before anything opens it.

#include <QString>
#include <QStringList>

namespace vxcef {

// Each accepted type as a dialog filter, each followed by ";;": ".png"
// becomes "*.png", anything else stays as it is.
QString fileDialogFilters(const QStringList &acceptFilters);

// The save dialog's whole filter text. A MIME type ("image/png",
// "image/*") matches no file name, so it becomes its glob patterns ("*.png")
// and is left out when it has none.
QString saveDialogFilters(const QStringList &acceptFilters);

// Why a page's folder path is refused before the file system is asked
// (a URL scheme, a network share, "..", not absolute), or null when it may
// name a local folder.
const char *pageFolderRefusal(const QString &path);

// The canonical local folder a page's path names, or empty when it is
// refused or not an existing folder; why in refusal.
QString pageFolder(const QString &path, QString *refusal);

} // namespace vxcef
