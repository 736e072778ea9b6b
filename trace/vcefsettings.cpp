/*
 * Turns the "vcef" settings into switches and sampling rates, where a rate of 100 stands for one
 * report in a hundred. The load-URL rate comes from two app lists and then a default; the
 * reliability rates come from switches per app and host and then their own defaults. The low-level
 * readers open the settings anew on each call, and the functions above them keep results in
 * function-local statics that are filled at first use and not refreshed.
 */
#include "trace/vcefsettings.h"

#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"

#include <QHash>
#include <QUrl>

namespace vcefsettings {

namespace {

QVariant readValue(const QString &key, const QVariant &defaultValue)
{
    vrt::VPluginsSettings settings;
    settings.beginGroup(QStringLiteral("vcef"));
    const QVariant value = settings.value(key, defaultValue);
    settings.endGroup();
    return value;
}

void logInfo(const QString &message)
{
    VxLoggerLite::writeInfo(L"vcefwebview", message.toStdWString());
}

// Every key of the group with its value as a switch.
QHash<QString, bool> readSwitchMap()
{
    vrt::VPluginsSettings settings;
    settings.beginGroup(QStringLiteral("vcef"));
    QHash<QString, bool> map;
    // childKeys lists only keys directly in the group. toBool gives false for an empty text, "0"
    // and "false" and true for other texts, so a stored "100" counts as on.
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        map.insert(key, settings.value(key).toBool());
    settings.endGroup();
    return map;
}

} // namespace

const QLatin1String kKeyPostLoadUrlTraceRate1("keyPostLoadUrlTraceRate1");
const QLatin1String kKeyPostLoadUrlTraceRate100("keyPostLoadUrlTraceRate100");
const QLatin1String kUrlTraceRate1("UrlTraceRate1");
const QLatin1String kUrlTraceRate100("UrlTraceRate100");
const QLatin1String kUrlFailTraceRate1("UrlFailTraceRate1");
const QLatin1String kUrlFailTraceRate100("UrlFailTraceRate100");

QStringList readAppRateList(QLatin1String listKey)
{
    if (listKey.isEmpty())
        return QStringList();
    const QString apps = readValue(QString(listKey), QString()).toString();
    logInfo(QStringLiteral("%1, key=%2, apps=%3")
                .arg(QStringLiteral("getPostLoadUrlTraceAppRateList"), QString(listKey), vlog::text(apps)));
    // Without this test split would turn an empty setting into a list with one empty entry.
    if (apps.isEmpty())
        return QStringList();
    return apps.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

int appReportRate(QLatin1String listKey, const QString &appId)
{
    if (appId.isEmpty() || listKey.isEmpty())
        return 0;
    int rate = 0;
    if (listKey == kKeyPostLoadUrlTraceRate1) {
        // Each branch needs its own static; a shared one would keep whichever list was read first.
        static const QStringList apps = readAppRateList(kKeyPostLoadUrlTraceRate1);
        rate = apps.contains(appId, Qt::CaseSensitive) ? 1 : 0;
    } else if (listKey == kKeyPostLoadUrlTraceRate100) {
        static const QStringList apps = readAppRateList(kKeyPostLoadUrlTraceRate100);
        rate = apps.contains(appId, Qt::CaseSensitive) ? 100 : 0;
    }
    logInfo(QStringLiteral("%1, appId=%2, regKey=%3, rate=%4")
                .arg(QStringLiteral("getPostLoadUrlTraceAppReportRate"), vlog::text(appId), QString(listKey),
                     QString::number(rate)));
    return rate;
}

int loadUrlTraceRateOf(const QString &appId)
{
    int rate = appReportRate(kKeyPostLoadUrlTraceRate1, appId);
    // The lists win in this order: an app in both gets 1, one in the second alone 100, and one in
    // neither the default, which can be 0.
    if (rate < 1)
        rate = appReportRate(kKeyPostLoadUrlTraceRate100, appId);
    if (rate < 1)
        rate = postLoadUrlTraceRate();
    return rate;
}

bool isTraceRateKeySet(QLatin1String key, const QString &appId, const QString &url)
{
    static const QHash<QString, bool> switches = readSwitchMap();
    if (appId.isEmpty() || key.isEmpty())
        return false;
    const QString host = QUrl(url, QUrl::TolerantMode).host(QUrl::FullyDecoded);
    // Key UrlTraceRate1, app "42" and host "shop.example" give "UrlTraceRate1_42_shop.example".
    // The three-argument arg fills all places in one pass, so a percent sign in the app id is not
    // taken for a place marker.
    const QString name = QStringLiteral("%1_%2_%3").arg(QString(key), appId, host);
    return switches.value(name, false);
}

int reliabilitySuccessRate(const QString &appId, const QString &url)
{
    // Read before the switches, so the first call loads and logs the default even when a switch
    // decides.
    const int kept = loadUrlTraceRate();
    if (isTraceRateKeySet(kUrlTraceRate1, appId, url))
        return 1;
    if (isTraceRateKeySet(kUrlTraceRate100, appId, url))
        return 100;
    return kept;
}

int reliabilityFailRate(const QString &appId, const QString &url)
{
    if (isTraceRateKeySet(kUrlFailTraceRate1, appId, url))
        return 1;
    if (isTraceRateKeySet(kUrlFailTraceRate100, appId, url))
        return 100;
    return loadUrlTraceFailRate();
}

ReportSample sampleOf(int rate)
{
    if (rate == 1)
        return {QStringLiteral("1"), 1};
    if (rate == 100)
        return {QStringLiteral("0.01"), 100};
    // A rate of 0 ends up here too, so a caller that wants 0 to mean no report must test for it
    // first.
    return {QStringLiteral("0.001"), 1000};
}

int correctReportRate(int value)
{
    if (value <= 0)
        return 0;
    if (value == 1 || value == 100 || value == 1000)
        return value;
    return 1000;
}

int getReportRate(const QString &key)
{
    const int value = readValue(key, 1000).toInt();
    VxLoggerLite::writeInfo(L"vcefwebview", QStringLiteral("%1, rate=%2")
                                                .arg(QStringLiteral("getPostLoadUrlTraceRate::getReportRate"))
                                                .arg(value)
                                                .toStdWString());
    // The log line above holds the raw value: a stored 50 is logged as 50 and returned as 1000.
    return correctReportRate(value);
}

int postLoadUrlTraceRate()
{
    static const int rate = getReportRate(QStringLiteral("PostLoadUrlTraceRate"));
    return rate;
}

int loadUrlTraceRate()
{
    static const int rate = getReportRate(QStringLiteral("LoadUrlTraceRate"));
    return rate;
}

int loadUrlTraceFailRate()
{
    static const int rate = getReportRate(QStringLiteral("LoadUrlTraceFailRate"));
    return rate;
}

bool readBool(const QString &key, bool defaultValue)
{
    return readValue(key, defaultValue).toBool();
}

bool isAsyncSetWindowPos()
{
    static const bool value = readBool(QStringLiteral("AsyncSetWindowPos"), true);
    return value;
}

bool isOsrEnable()
{
    static const bool value = readBool(QStringLiteral("OsrEnable"), true);
    return value;
}

bool isQOsrWidgetEnable()
{
    // This key starts with "is", unlike the two above; under a name that is not stored the switch
    // would just read as true.
    static const bool value = readBool(QStringLiteral("isQOsrWidgetEnable"), true);
    return value;
}

} // namespace vcefsettings
