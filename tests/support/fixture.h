#pragma once
// Shared test support: the process-wide offscreen QApplication (made in
// main), an isolated settings folder, and small helpers.

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>

namespace vtest {

// The isolated XDG_CONFIG_HOME of this test process.
QString configHome();

// Writes a "vcef" plug-in setting before the module's first read of it.
void setPluginSetting(const QString &key, const QVariant &value);

// Runs the Qt event loop until pred() is true or the timeout passes. The
// default is long because a loaded sanitizer run is slow; a wait that is
// meant to time out names its own timeout.
bool waitUntil(const std::function<bool()> &pred,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

// Processes pending Qt events (including deferred deletes) a few times.
void pumpEvents();

// The Qt scale factor this run was started for: "--qt-scale=F" on the
// command line (the suite passes it to every scaled run), else
// QT_SCALE_FACTOR, else 1.
double namedQtScale();
void setNamedQtScale(double factor);

} // namespace vtest
