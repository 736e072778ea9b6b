#pragma once
// The host's runtime library: plug-in settings, product configuration and
// feature switches, and the host's folders and names.

#include "base/export.h"

#include <QColor>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

struct HWND__;

namespace vrt {

// The host's plug-in settings (user scope); the module reads group "vcef".
class VHOST_API VPluginsSettings : public QSettings {
public:
    VPluginsSettings();
};

// Application name of the host suite.
VHOST_API QString appName();
// Whether the host runs with its leak detector switched on.
VHOST_API bool isVldTurnedOn();

namespace info {
// Product version text, as it appears in add-on folder names.
VHOST_API QString version();
} // namespace info

namespace dirs {
// The installation folder of the host suite.
VHOST_API QString rezeroInstallRoot();
// The per-user home folder of the host suite.
VHOST_API QString tessarinHome();
// The installation's frameworks folder; with a name, that framework's folder.
VHOST_API QString frameworks(const QString &name = QString(), const QString &subPath = QString());
// The path the host actually uses for a relative add-on path (the host may
// flatten nested folders on some layouts).
VHOST_API QString getPathFlattening(const QString &path);
} // namespace dirs

// The host's display scale applied to a length: value times the scale
// factor (1.0 at 100 %, 1.5 at 150 %).
VHOST_API double dpiScaled(double value);

// Properties of the host's theme lookup.
enum ThemeProperty { Prop_Background = 0 };
// Colour of a property of a themed class, or defaultColor when the theme
// does not name it.
VHOST_API QColor getColorFromTheme(const QString &className, ThemeProperty property, const QColor &defaultColor,
                                   bool inherit);

// The platform file name of a library: "name.dll" on Windows, "libname.so"
// elsewhere.
VHOST_API QString getLibFileName(const QString &name);

namespace pluginconfig {
// The installed folder of a plug-in; with a sub-path, that folder inside it.
VHOST_API QString getPluginPath(const QString &pluginName, const QString &subPath);
} // namespace pluginconfig

namespace vcmc {
// Product feature switch; false when the product does not name it.
VHOST_API bool support(const QString &feature);
// Product configuration value; empty when unset. ok tells set from unset.
VHOST_API QString value(const QString &group, const QString &key, bool *ok = nullptr);
} // namespace vcmc

namespace vcc {

// Options of a host configuration read.
struct ReadOptions {
    int32_t hostValue1 = 0;
    int32_t hostValue2 = 0;
    QString hostText;
};

// Prefix of the plug-in keys in the host configuration.
VHOST_API QString pluginPerfix();
// Host configuration value of key, or defaultValue when unset.
VHOST_API QVariant value(const QString &key, const QVariant &defaultValue = QVariant(),
                         const ReadOptions &options = ReadOptions());

} // namespace vcc

namespace vsafe {
// The host's URL safety check before anything is handed to the shell.
class VHOST_API VProcess {
public:
    // True when the host lets the shell open url.
    static bool checkUrl(const QString &url);
};
} // namespace vsafe

namespace vunsafe {
// The host's wrapper of the shell's ShellExecuteW; answers the shell's
// result (above 32 on success).
VHOST_API intptr_t VShellExecuteW(HWND__ *window, const std::wstring &operation, const std::wstring &file,
                                  const std::wstring &parameters, const std::wstring &directory,
                                  int showCommand);
} // namespace vunsafe

namespace uwp {
// True on the host's store (UWP) builds.
VHOST_API bool isUwpVersion();
} // namespace uwp

} // namespace vrt

// The same configuration, under the name some host headers give it.
namespace vpluginconfig = vrt::pluginconfig;
