#pragma once
// The optional smart-network library of the client handler.

#include "platform/win32.h"

#include <QString>

#include <functional>

namespace smartnetwork {

// What the lookup needs of the host and the system; each piece may be left
// empty, which counts as "no".
struct Environment {
    std::function<bool()> switchOn;                     // product switch "SmartNetworkSwitch"
    std::function<QString()> pluginDirectory;           // plug-in folder of "vsmartnetwork"
    std::function<QString()> libraryFileName;           // platform file name of "vsmartnetwork"
    // Whether "vsmartnetwork" is already loaded; when it is, *proc gets its
    // export of that name (null when it has none).
    std::function<bool(const char *name, void **proc)> loadedExport;
};
// Must be set before the first lookup; the library is looked up once.
void setEnvironment(const Environment &environment);

// What the host and the system answer: the product switch, the plug-in
// folder and file name the host names, and a module already loaded in the
// process under that name.
Environment hostEnvironment();

// The library, loaded by full path from its plug-in folder once per process;
// null when the switch is off or the file is absent.
HMODULE library();
// An export: from an already loaded module when there is one (null when it
// lacks the export), else (when loadIfAbsent) from library().
void *resolveFunction(const char *name, bool loadIfAbsent);
// The library's interceptor ("GetSmartNetworkInterceptor" called without
// arguments), or null.
void *interceptor();

} // namespace smartnetwork
