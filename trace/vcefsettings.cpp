#include "trace/vcefsettings.h"

#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"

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

} // namespace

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
    static const bool value = readBool(QStringLiteral("isQOsrWidgetEnable"), true);
    return value;
}

} // namespace vcefsettings
