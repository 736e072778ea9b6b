#pragma once
// Readers of the "vcef" plug-in settings that decide the load-trace report
// rate and a few switches. Each kept value is read once per process; a
// change of the setting takes effect at the next start.

#include <QString>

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

// Kept switches, each default true: "AsyncSetWindowPos", "OsrEnable" and
// "isQOsrWidgetEnable".
bool isAsyncSetWindowPos();
bool isOsrEnable();
bool isQOsrWidgetEnable();

// Uncached bool read of a "vcef" key with a default.
bool readBool(const QString &key, bool defaultValue);

} // namespace vcefsettings
