#pragma once
// The Qt-thread side of an off-screen web view. So far only its drag-data
// conversion from Qt (osr/vxcefosrdragdata.cpp) is here.

#include "hostapi/cef_objects.h"
#include "hostapi/vbase/qz_comptr.h"

#include <QString>

class QMimeData;

class VxCefOsrView {
public:
    // True for "text/plain", "text/html", "text/uri-list" and
    // "text/x-moz-url" (case-sensitive).
    static bool isAcceptedMimeFormat(const QString &format);
    // New drag data from the engine service into data, filled from mime;
    // true when mime holds at least one accepted format.
    static bool mimeDataToDragData(const QMimeData *mime, vbase::qz_comptr<IJSApiCefDragData> &data);
};
