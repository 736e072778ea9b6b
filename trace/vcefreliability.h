#pragma once
// Network reliability reports: which finished resource loads are reported,
// the block list and its refresh, and the version texts the reports carry.
// Everything here runs on the Qt thread.

#include "trace/vcefloadurltrace.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>

namespace vcefreliability {

// Not failed, and either aborted without a response or a 2xx answer with
// no network error. Everything else, redirects included, is a failure.
bool isSuccess(int status, int httpCode, int netError);
// Failures that are logged but not reported: connection failures, and
// names that do not resolve for a sub-resource.
bool isIgnoredReliabilityFailure(int httpCode, int netError, int resourceType);

// "ENM" off, a block list naming "all", or this app (" " for one without
// an id). The list is read again once its interval has passed.
bool isReliabilityReportBlocked(const QString &appId);
// "ReliabiliyBlockList" split at ";" with empty parts kept.
QSet<QString> readReliabilityBlockList();
// "ReliabiliyBlockListUpdateInterval" in ms, read once.
int getBlockListUpdateInterval();
// The kept tick mark against the current tick count; moves the mark when due.
bool isBlockListUpdateDue();
// The rule behind it: the distance from mark to now (across a wrap one
// short of the true one) against the interval as an unsigned number.
bool isUpdateDue(uint32_t &mark, uint32_t now, int interval);

// The platform "firebase" takes no reliability reports; read once.
bool isFirebasePlatform();
// "<engine library version>|<module version>", each read once.
QString pluginVersion();
// The file version "a.b.c.d" of a loaded module; empty when the module is
// not loaded or has no usable version.
QString getModuleFileVersion(const QString &moduleName);
QString getFileVersion(const QString &path);

// The fields of one "monitorcenter_network_web" event. The URI without
// user-info, query and fragment.
QHash<QString, QString> reliabilityFields(bool success, const QString &url, const QString &host, const QString &ip,
                                          const QString &appId, int netError, const QString &method, int httpCode,
                                          int durationMs, const QString &sampleText, const QString &pluginVer,
                                          const VCefLoadUrlTrace::TraceIds &ids);

} // namespace vcefreliability
