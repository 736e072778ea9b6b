#pragma once
// The simulated host's side of the stand-in cloud dialog library: the
// library records into the host's state so tests can read it, and the
// application object reaches the plug-in manager here.

#include "hostapi/cloud_file_dialog.h"
#include "base/export.h"

#include <optional>

namespace hostsim {
namespace cloud {

// The id of a new dialog object's record.
VHOST_API int dialogCreated();
VHOST_API void dialogDestroyed(int id);
VHOST_API void recordInit(int id, int kind, int flags, const ICfdInputBoxProxy::Options &options,
                          const ICfdInputBoxProxy::Options &extra, int reserved);
VHOST_API void recordExec(int id, quintptr parent, bool execFlag, bool completionGiven);
VHOST_API void recordChosen(int id, const QStringList &chosen);
VHOST_API std::optional<QStringList> scriptedAnswer();

// Null while the test has switched it off.
VPluginManager *pluginManager();

} // namespace cloud
} // namespace hostsim
