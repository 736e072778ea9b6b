/*
 * Builds add-on folder paths from a numeric kind. getPluginPath picks the root and subPath the
 * part below it, so a new kind has to be added to both switches: known to subPath alone it gives
 * an empty path, known to getPluginPath alone it gives the bare root.
 */
#include "browserhost/plugin_path.h"

#include "hostapi/vrt.h"

#include <QDir>

namespace {

const QString kPlatform = QStringLiteral("win-arm64ec");

const QString &productName()
{
    // Looked up once, on the first call; a value changed later is not seen in this process.
    static const QString name = [] {
        const QString value = vrt::vcmc::value(QStringLiteral("PluginPlatformProductName"),
                                               QStringLiteral("value"));
        return value.isEmpty() ? QStringLiteral("orv") : value;
    }();
    return name;
}

// Null for kinds that have no folder.
QString subPath(int32_t kind, const QString &name)
{
    const QString version = vrt::info::version();
    switch (kind) {
    case 0:
        // Version 1.2 and name foo give /addons/list/win-arm64ec/1.2/foo.
        return QStringLiteral("/addons/list/") + kPlatform + QLatin1Char('/') + version + QLatin1Char('/')
             + (name.isEmpty() ? vrt::appName() : name);
    case 1:
        return QStringLiteral("/addons/list/") + kPlatform + QLatin1Char('/') + version;
    case 2:
        return QStringLiteral("/addons/pool/") + kPlatform;
    case 3:
        return QStringLiteral("/addons/data/") + kPlatform;
    case 4:
        return vrt::dirs::getPathFlattening(QStringLiteral("/addons"));
    case 8:
        return QStringLiteral("/addons/list/") + kPlatform + QLatin1Char('/') + version
             + QStringLiteral("/zizeradiz");
    case 9:
        return QStringLiteral("/addons/listV2/") + kPlatform + QLatin1Char('/') + version;
    case 10:
        return QStringLiteral("/addons/listV3/") + kPlatform + QLatin1Char('/') + version;
    default:
        return QString();
    }
}

} // namespace

QString getPluginPath(int32_t kind, bool makePath, const QString &name)
{
    QString path;
    switch (kind) {
    case 0: case 1: case 2: case 3: case 8: case 9: case 10:
        path = vrt::dirs::tessarinHome() + QLatin1Char('/') + productName() + subPath(kind, name);
        break;
    case 4:
        // Unlike the other kinds, this one leaves out the product name.
        path = vrt::dirs::frameworks() + subPath(kind, name);
        break;
    default:
        return QString();
    }
    // mkpath also creates missing parents. The path is returned whether or not that worked.
    if (makePath && !QDir(path).exists())
        QDir().mkpath(path);  // a failure shows later, where the folder is used
    return path;
}
