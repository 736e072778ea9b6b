#pragma once
// Controls of the simulated host for tests and the demo. The module never
// includes this file.

#include "base/export.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace hostsim {

enum class LogLevel { Info, Warning, Error, Fatal };

struct LogLine {
    LogLevel level;
    QString tag;
    QString message;
};

// The logger lines since the process started (or since clearLog), the
// newest 100,000 at most.
VHOST_API QVector<LogLine> logLines();
VHOST_API void clearLog();
// Lines whose tag or message contains the text.
VHOST_API QVector<LogLine> findLog(const QString &text);
VHOST_API bool logContains(const QString &text);
// Lines are echoed to stderr unless turned off.
VHOST_API void setLogEcho(bool on);
// Every line from now on is also appended to the file, as the host's log
// file would hold it, whatever the echo (empty: no file). Processes may
// share the file.
VHOST_API void setLogCaptureFile(const QString &path);

} // namespace hostsim

namespace hostsim {

// Module names reported through VPluginInfoCollector, in call order; the
// newest 1,000.
VHOST_API QStringList runInfoReports();
// What the next reports answer (default true).
VHOST_API void setRunInfoResult(bool ok);

} // namespace hostsim
