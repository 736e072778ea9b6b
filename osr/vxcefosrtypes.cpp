// Type names of the off-screen notices.
#include "osr/vxcefosrtypes.h"

#include <QList>
#include <QMetaType>
#include <QMimeData>

#include <mutex>

// Puts these names in Qt's type registry under a once flag, so queued signals and invocations can
// carry the types.
void vxRegisterOsrMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<QList<QRect>>("QList<QRect>");
        qRegisterMetaType<QMimeData *>("QMimeData*");
        qRegisterMetaType<Qt::DropActions>("Qt::DropActions");
    });
}
