#pragma once
// The host's web-view trace: event reports of browser creation, web states
// and performance. Handed out by zaduzid::GetWebviewTrace without a
// reference; the host keeps it alive for the process.

#include "base/unknown.h"

#include <QString>
#include <QVariantMap>

struct IVJSWebviewTrace : IUnknown {
    virtual void ReportEvent(const QString &event, const QVariantMap &data) = 0;          // 3
    virtual void ReportStageEvent(const QString &event, const QString &stage,
                                  const QVariantMap &data) = 0;                           // 4
    VX_RESERVED_SLOT(5)
    VX_RESERVED_SLOT(6)
    VX_RESERVED_SLOT(7)
    VX_RESERVED_SLOT(8)
    virtual void EndEvent(const QString &event, const QString &stage) = 0;                 // 9
    // Reports a web-state event of one web view; the host may answer
    // "webState", "eventType" and "errorType" in answer.
    virtual void QueryEvent(const QString &event, const QString &traceId, const QVariantMap &data,
                            QVariantMap &answer) = 0;                                     // 10
    virtual void ReportPerf(const QString &event, const QVariantMap &data) = 0;            // 11

protected:
    ~IVJSWebviewTrace() = default;
};
