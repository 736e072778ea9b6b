/*
 * Answers what the program asks of the host runtime: names, folders, version, scaling, theme
 * colours, plug-in paths, product features and configuration. The functions in vrt read one
 * mutex-guarded state, and the setters in hostsim write it. Application name, version and folder
 * settings get their defaults at the moment of reading, so setting one back to empty restores its
 * default. Feature queries and product value reads also leave a record, which a test can read
 * back.
 */
#include "hostapi/vrt.h"
#include "hostsim/testing_container.h"
#include "hostsim/locked.h"
#include "hostsim/testing_host.h"
#include "platform/bounded_records.h"

#include <QDir>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QStandardPaths>

#include <mutex>

namespace {

using hostsim::putOrRemove;
using hostsim::storeLocked;
using hostsim::withLock;

using GroupKey = QPair<QString, QString>;

struct RuntimeState {
    std::mutex mutex;
    QSet<QString> features;
    QStringList featureQueries;
    QHash<QString, QString> pluginPaths;
    // Checked before pluginPaths: a plug-in listed in both maps is unknown, and its path comes
    // back empty.
    QSet<QString> unknownPlugins;
    QHash<GroupKey, QString> productValues;
    // Counts each read of a group and key, including reads that find no value.
    QHash<GroupKey, int> productReads;
    QHash<QString, QVariant> configValues;
    // Handed out as it stands: unlike the folders below, an empty prefix has no fallback.
    QString pluginPrefix = QStringLiteral("plugins/");
    QString tessarinHome;
    QString frameworks;
    QString installRoot;
    QString version;
    QString appName;
    std::function<QString(const QString &)> flattening;
    double dpiScale = 1.0;
    QHash<QString, QColor> backgrounds;
};

// Built on the first call, so static initialisers elsewhere can already use it. The language
// guarantees that concurrent first calls build it once.
RuntimeState &runtime()
{
    static RuntimeState s;
    return s;
}

// The user config folder; tests isolate it per process.
QString suiteRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Qt answers an empty string when it can't determine the location; without this fallback the
    // result would be the root-level path /Tessarin.
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/vhostsim");
    return base + QStringLiteral("/Tessarin");
}

// The fallback is an argument, so it is worked out even when value is set.
QString orDefault(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

namespace vrt {

QString appName()
{
    return withLock(runtime(), [&](RuntimeState &s) { return orDefault(s.appName, QStringLiteral("tessarin")); });
}

namespace info {
QString version()
{
    return withLock(runtime(), [&](RuntimeState &s) { return orDefault(s.version, QStringLiteral("12.1.0.1")); });
}
} // namespace info

namespace dirs {

// suiteRoot() runs under the lock here, so it must not call anything that locks this state:
// std::mutex is not recursive.
QString rezeroInstallRoot()
{
    return withLock(runtime(),
        [&](RuntimeState &s) { return orDefault(s.installRoot, suiteRoot() + QStringLiteral("/install")); });
}

QString tessarinHome()
{
    return withLock(runtime(), 
        [&](RuntimeState &s) { return orDefault(s.tessarinHome, suiteRoot() + QStringLiteral("/home")); });
}

// Empty parts are skipped, so no doubled or trailing slash appears. With the default root, name
// "plugins" and subPath "abc" give <config>/Tessarin/frameworks/plugins/abc. Nothing checks that
// the folder exists.
QString frameworks(const QString &name, const QString &subPath)
{
    QString path = withLock(runtime(), 
        [](RuntimeState &s) { return orDefault(s.frameworks, suiteRoot() + QStringLiteral("/frameworks")); });
    if (!name.isEmpty())
        path += QLatin1Char('/') + name;
    if (!subPath.isEmpty())
        path += QLatin1Char('/') + subPath;
    return path;
}

QString getPathFlattening(const QString &path)
{
    // Run without the lock: a mapping may call back in here.
    const auto map = withLock(runtime(), [](RuntimeState &s) { return s.flattening; });
    // An empty std::function must not be called, as it would throw; without a mapping the path
    // comes back unchanged.
    return map ? map(path) : path;
}

} // namespace dirs

// Not rounded: 5 at a factor of 1.5 gives 7.5.
double dpiScaled(double value)
{
    return withLock(runtime(), [&](RuntimeState &s) { return value * s.dpiScale; });
}

// Only Prop_Background is looked up, by class name; another property, or a class without an entry,
// gets the caller's default. The last argument has no effect.
QColor getColorFromTheme(const QString &className, ThemeProperty property, const QColor &defaultColor, bool)
{
    return withLock(runtime(), [&](RuntimeState &s) {
        if (property == Prop_Background) {
            const auto it = s.backgrounds.constFind(className);
            if (it != s.backgrounds.constEnd())
                return it.value();
        }
        return defaultColor;
    });
}

QString getLibFileName(const QString &name)
{
    // The host runs on Windows; the window model loads by that name.
    return name + QStringLiteral(".dll");
}

namespace pluginconfig {
QString getPluginPath(const QString &pluginName, const QString &subPath)
{
    // Set inside the lambda, so that this flag and the path come from the same moment under the
    // lock.
    bool unknown = false;
    QString path = withLock(runtime(), [&](RuntimeState &s) {
        unknown = s.unknownPlugins.contains(pluginName);
        return s.pluginPaths.value(pluginName);
    });
    if (unknown)
        return QString();
    // dirs::frameworks takes the lock itself, so this has to come after withLock has returned. For
    // plug-in "abc" and subPath "bin" the result is <frameworks>/plugins/abc/bin.
    if (path.isEmpty())
        path = dirs::frameworks(QStringLiteral("plugins"), pluginName);
    if (!subPath.isEmpty())
        path += QLatin1Char('/') + subPath;
    return path;
}
} // namespace pluginconfig

namespace vcmc {

// The query is recorded whatever the answer, so a test also sees questions about features that are
// off.
bool support(const QString &feature)
{
    return withLock(runtime(), [&](RuntimeState &s) {
        s.featureQueries.push_back(feature);
        records::keepNewest(s.featureQueries);
        return s.features.contains(feature);
    });
}

// Counts the read before the lookup. A missing value and a stored empty string both come back
// empty, and only ok tells them apart; ok may be null.
QString value(const QString &group, const QString &key, bool *ok)
{
    return withLock(runtime(), [&](RuntimeState &s) {
        const GroupKey k(group, key);
        ++s.productReads[k];
        const auto it = s.productValues.constFind(k);
        if (ok)
            *ok = it != s.productValues.constEnd();
        return it != s.productValues.constEnd() ? it.value() : QString();
    });
}

} // namespace vcmc

namespace vcc {

QString pluginPerfix()
{
    return withLock(runtime(), [&](RuntimeState &s) { return s.pluginPrefix; });
}

QVariant value(const QString &key, const QVariant &defaultValue, const ReadOptions &options)
{
    Q_UNUSED(options)
    return withLock(runtime(), [&](RuntimeState &s) { return s.configValues.value(key, defaultValue); });
}

} // namespace vcc

} // namespace vrt

namespace hostsim {

void setProductFeature(const QString &feature, bool on)
{
    withLock(runtime(), [&](RuntimeState &s) {
        if (on)
            s.features.insert(feature);
        else
            s.features.remove(feature);
    });
}

QStringList productFeatureQueries()
{
    return withLock(runtime(), [&](RuntimeState &s) { return s.featureQueries; });
}

// An empty path drops the override, and getPluginPath goes back to the frameworks folder.
void setPluginPath(const QString &pluginName, const QString &path)
{
    withLock(runtime(), [&](RuntimeState &s) { putOrRemove(s.pluginPaths, pluginName, path, !path.isEmpty()); });
}

void setPluginUnknown(const QString &pluginName, bool unknown)
{
    withLock(runtime(), [&](RuntimeState &s) {
        if (unknown)
            s.unknownPlugins.insert(pluginName);
        else
            s.unknownPlugins.remove(pluginName);
    });
}

// An empty value is still stored and reads as found; clearProductValue is the way to make it
// missing.
void setProductValue(const QString &group, const QString &key, const QString &value)
{
    withLock(runtime(), [&](RuntimeState &s) { s.productValues.insert(GroupKey(group, key), value); });
}

void clearProductValue(const QString &group, const QString &key)
{
    withLock(runtime(), [&](RuntimeState &s) { s.productValues.remove(GroupKey(group, key)); });
}

// The count outlives clearProductValue, and asking for it does not change it.
int productValueReads(const QString &group, const QString &key)
{
    return withLock(runtime(), [&](RuntimeState &s) { return s.productReads.value(GroupKey(group, key), 0); });
}

// An invalid QVariant removes the key, after which vcc::value answers the default its caller
// passes.
void setConfigValue(const QString &key, const QVariant &value)
{
    withLock(runtime(), [&](RuntimeState &s) { putOrRemove(s.configValues, key, value, value.isValid()); });
}

void setPluginPrefix(const QString &prefix) { storeLocked(runtime(), &RuntimeState::pluginPrefix, prefix); }

void setTessarinHome(const QString &path) { storeLocked(runtime(), &RuntimeState::tessarinHome, path); }

void setFrameworksDir(const QString &path) { storeLocked(runtime(), &RuntimeState::frameworks, path); }

void setInstallRoot(const QString &path) { storeLocked(runtime(), &RuntimeState::installRoot, path); }

void setVersion(const QString &version) { storeLocked(runtime(), &RuntimeState::version, version); }

void setAppName(const QString &name) { storeLocked(runtime(), &RuntimeState::appName, name); }

// An empty function switches the mapping off. A call already running goes on with the copy it
// took.
void setPathFlattening(std::function<QString(const QString &)> map)
{
    storeLocked(runtime(), &RuntimeState::flattening, std::move(map));
}

void setDpiScale(double factor) { storeLocked(runtime(), &RuntimeState::dpiScale, factor); }

// An invalid colour removes the entry, so the caller's default applies again.
void setThemeBackground(const QString &className, const QColor &colour)
{
    withLock(runtime(), [&](RuntimeState &s) { putOrRemove(s.backgrounds, className, colour, colour.isValid()); });
}

} // namespace hostsim
