#pragma once
// Drag data between the engine and Qt, drag operations and drop actions,
// and the engine's cursor types as Qt cursor shapes. No state.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"

#include <Qt>
#include <QString>

class QMimeData;

// A new QMimeData the caller owns, filled from the engine's drag data
// (text, link as UTF-8 "text/x-moz-url", HTML clipboard text, local files).
QMimeData *dragDataToMimeData(IJSApiCefDragData *data);
Qt::DropActions dragOperationsToDropActions(JSApiCef::DragOperationsMask ops);
JSApiCef::DragOperationsMask dropActionToDragOperation(Qt::DropAction action);
Qt::CursorShape cursorTypeToShape(int engineCursorType);
Qt::CursorShape dragOperationToCursorShape(int engineDragOperation);

namespace vxosr {

// The HTML clipboard text of a fragment (header with offsets, optional
// source line, document around the fragment).
QString htmlClipboardText(const QString &fragment, const QString &baseUrl);

// What an HTML text from Qt yields: the fragment and its base URL, each
// empty when absent.
struct HtmlFragment {
    QString fragment;
    QString baseUrl;
};
HtmlFragment parseHtmlFragment(const QString &html);

// A "text/x-moz-url" value: link and title, ok false when it holds no link.
struct MozUrl {
    bool ok = false;
    QString url;
    QString title;
};
MozUrl parseMozUrl(const QByteArray &bytes);

// Whether an engine file name is an absolute local path the page may hand
// to Qt.
bool isAcceptableLocalPath(const QString &path);

} // namespace vxosr
