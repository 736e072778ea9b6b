#include "hostapi/vrt.h"
#include "hostsim/testing_container.h"
#include "hostsim/testing_host.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QSet>
#include <QStandardPaths>

namespace {

using GroupKey = QPair<QString, QString>;

struct RuntimeState {
    QMutex mutex;
    QSet<QString> features;
    QHash<GroupKey, QString> productValues;
    QHash<GroupKey, int> productReads;
    QHash<QString, QVariant> configValues;
    QString pluginPrefix = QStringLiteral("plugins/");
    QString tessarinHome;
    QString frameworks;
    QString version;
    QString appName;
    std::function<QString(const QString &)> flattening;
    double dpiScale = 1.0;
    QHash<QString, QColor> backgrounds;
};

RuntimeState &runtime()
{
    static RuntimeState s;
    return s;
}

// The user config folder; tests isolate it per process.
QString suiteRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/vhostsim");
    return base + QStringLiteral("/Tessarin");
}

QString orDefault(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

namespace vrt {

QString appName()
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return orDefault(s.appName, QStringLiteral("tessarin"));
}

namespace info {
QString version()
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return orDefault(s.version, QStringLiteral("12.1.0.1"));
}
} // namespace info

namespace dirs {

QString tessarinHome()
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return orDefault(s.tessarinHome, suiteRoot() + QStringLiteral("/home"));
}

QString frameworks(const QString &name, const QString &subPath)
{
    QString path;
    {
        RuntimeState &s = runtime();
        QMutexLocker lock(&s.mutex);
        path = orDefault(s.frameworks, suiteRoot() + QStringLiteral("/frameworks"));
    }
    if (!name.isEmpty())
        path += QLatin1Char('/') + name;
    if (!subPath.isEmpty())
        path += QLatin1Char('/') + subPath;
    return path;
}

QString getPathFlattening(const QString &path)
{
    std::function<QString(const QString &)> map;
    {
        RuntimeState &s = runtime();
        QMutexLocker lock(&s.mutex);
        map = s.flattening;
    }
    return map ? map(path) : path;
}

} // namespace dirs

double dpiScaled(double value)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return value * s.dpiScale;
}

QColor getColorFromTheme(const QString &className, ThemeProperty property, const QColor &defaultColor, bool)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    if (property == Prop_Background) {
        const auto it = s.backgrounds.constFind(className);
        if (it != s.backgrounds.constEnd())
            return it.value();
    }
    return defaultColor;
}

namespace vcmc {

bool support(const QString &feature)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return s.features.contains(feature);
}

QString value(const QString &group, const QString &key, bool *ok)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    const GroupKey k(group, key);
    ++s.productReads[k];
    const auto it = s.productValues.constFind(k);
    if (ok)
        *ok = it != s.productValues.constEnd();
    return it != s.productValues.constEnd() ? it.value() : QString();
}

} // namespace vcmc

namespace vcc {

QString pluginPerfix()
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return s.pluginPrefix;
}

QVariant value(const QString &key, const QVariant &defaultValue, const ReadOptions &options)
{
    Q_UNUSED(options)
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return s.configValues.value(key, defaultValue);
}

} // namespace vcc

} // namespace vrt

namespace hostsim {

void setProductFeature(const QString &feature, bool on)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    if (on)
        s.features.insert(feature);
    else
        s.features.remove(feature);
}

void setProductValue(const QString &group, const QString &key, const QString &value)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.productValues.insert(GroupKey(group, key), value);
}

void clearProductValue(const QString &group, const QString &key)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.productValues.remove(GroupKey(group, key));
}

int productValueReads(const QString &group, const QString &key)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    return s.productReads.value(GroupKey(group, key), 0);
}

void setConfigValue(const QString &key, const QVariant &value)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    if (value.isValid())
        s.configValues.insert(key, value);
    else
        s.configValues.remove(key);
}

void setPluginPrefix(const QString &prefix)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.pluginPrefix = prefix;
}

void setTessarinHome(const QString &path)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.tessarinHome = path;
}

void setFrameworksDir(const QString &path)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.frameworks = path;
}

void setVersion(const QString &version)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.version = version;
}

void setAppName(const QString &name)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.appName = name;
}

void setPathFlattening(std::function<QString(const QString &)> map)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.flattening = std::move(map);
}

void setDpiScale(double factor)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    s.dpiScale = factor;
}

void setThemeBackground(const QString &className, const QColor &colour)
{
    RuntimeState &s = runtime();
    QMutexLocker lock(&s.mutex);
    if (colour.isValid())
        s.backgrounds.insert(className, colour);
    else
        s.backgrounds.remove(className);
}

} // namespace hostsim
