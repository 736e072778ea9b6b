#pragma once
// Test controls of the host's display scale and theme colours. The module
// never includes this file.

#include "base/export.h"

#include <QColor>
#include <QString>

namespace hostsim {

// The factor vrt::dpiScaled multiplies by (default 1.0).
VHOST_API void setDpiScale(double factor);
// The background colour the theme answers for a class; an invalid colour
// removes it (the caller's default is answered then).
VHOST_API void setThemeBackground(const QString &className, const QColor &colour);

} // namespace hostsim
