#pragma once
// Test controls of the host's URL check, shell wrapper and build flavour
// (vrt::vsafe, vrt::vunsafe, vrt::uwp). The shell wrapper hands its call to
// the window model's ShellExecuteW, which records it and runs nothing
// (win32model::shellExecuteRecords, hostsim/testing_win32.h). The module
// never includes this file.

#include "base/export.h"

#include <QString>
#include <QStringList>

namespace hostsim {

// URLs vrt::vsafe::VProcess::checkUrl refuses (default: none).
VHOST_API void setUrlCheckRefuses(const QString &url, bool refuses);
// Every URL checkUrl was asked about, in call order; the newest 1,000.
VHOST_API QStringList urlChecks();
VHOST_API void clearUrlChecks();
// What vrt::uwp::isUwpVersion answers (default false).
VHOST_API void setUwpVersion(bool uwp);
// VShellExecuteW calls and the engine thread each came on (-1: none).
VHOST_API QList<int> shellExecuteThreads();
// Forgets everything above.
VHOST_API void resetShellControls();

} // namespace hostsim
