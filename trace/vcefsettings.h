#pragma once
// Readers of the "vcef" plug-in settings that decide the load-trace report
// rate and a few switches. Each kept value is read once per process; a
// change of the setting takes effect at the next start.

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace vcefsettings {

// 0 or less: 0 (no report); 1, 100 and 1000 as they are; anything else 1000.
int correctReportRate(int value);

// Reads a rate key (default 1000; a text that is no number reads as 0), logs
// the value read and returns it corrected. Not kept: every call reads.
int getReportRate(const QString &key = QStringLiteral("PostLoadUrlTraceRate"));

// Kept rates: "PostLoadUrlTraceRate" (load-URL trace of apps that no app list
// names), "LoadUrlTraceRate" and "LoadUrlTraceFailRate" (reliability).
int postLoadUrlTraceRate();
int loadUrlTraceRate();
int loadUrlTraceFailRate();

// Names of the app lists and of the per-app-and-host switch keys; compared
// exactly, case-sensitively.
extern const QLatin1String kKeyPostLoadUrlTraceRate1;
extern const QLatin1String kKeyPostLoadUrlTraceRate100;
extern const QLatin1String kUrlTraceRate1;
extern const QLatin1String kUrlTraceRate100;
extern const QLatin1String kUrlFailTraceRate1;
extern const QLatin1String kUrlFailTraceRate100;

// The app ids a list key names, split at ";" with empty parts kept; empty
// for an empty key or setting. Reads and logs on every call.
QStringList readAppRateList(QLatin1String listKey);
// 1 or 100 when the kept list of that key names the app id exactly, else
// 0; 0 without reading for an empty app id or key.
int appReportRate(QLatin1String listKey, const QString &appId);
// The load-URL trace rate of an app: its list, else the kept default.
int loadUrlTraceRateOf(const QString &appId);

// The switch "<key>_<appId>_<host of url>" in the kept map of every "vcef"
// key (read once); false for an empty app id or key, or an absent switch.
bool isTraceRateKeySet(QLatin1String key, const QString &appId, const QString &url);
// Reliability rates of an app and URL: a switch, else the kept default.
int reliabilitySuccessRate(const QString &appId, const QString &url);
int reliabilityFailRate(const QString &appId, const QString &url);

// What a report rate sends: the "sample_rate" text and the probability the
// host samples with. 1 and 100 as they are; any other rate as 1000.
struct ReportSample {
    QString text;
    int probability;
};
ReportSample sampleOf(int rate);

// Kept switches, each default true: "AsyncSetWindowPos", "OsrEnable" and
// "isQOsrWidgetEnable".
bool isAsyncSetWindowPos();
bool isOsrEnable();
bool isQOsrWidgetEnable();

// Uncached bool read of a "vcef" key with a default.
bool readBool(const QString &key, bool defaultValue);

} // namespace vcefsettings
