#pragma once
// Types the off-screen path hands to the Qt side.

#include <QImage>
#include <QRect>

#include <utility>
#include <vector>

// Parts of a frame: where each image belongs in the view, and an image
// that owns its pixels. Applied in order, later parts over earlier ones.
using VxOsrFrameList = std::vector<std::pair<QRect, QImage>>;

// Registers the type names the off-screen notices travel under
// ("QList<QRect>", "QMimeData*", "Qt::DropActions"); Qt registers none of
// them. Safe from any thread, does the work once.
void vxRegisterOsrMetaTypes();
