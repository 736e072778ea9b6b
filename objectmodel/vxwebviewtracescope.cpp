/*
 * Tells the web-view trace, from its destructor, how one step went. The constructors just store
 * the trace, the event and an optional stage, and setError, called before the scope ends, turns
 * the outcome into a failure. At the end the event is closed first and reported second.
 */
#include "objectmodel/vxwebviewtracescope.h"

#include "hostapi/webview_trace.h"

#include <QVariantMap>

VxWebviewTraceScope::VxWebviewTraceScope(IVJSWebviewTrace *trace, const QString &event,
                                         bool reportOnSuccess)
    : m_trace(trace), m_reportOnSuccess(reportOnSuccess), m_event(event)
{
}

VxWebviewTraceScope::VxWebviewTraceScope(IVJSWebviewTrace *trace, const QString &stage,
                                         const QString &event, bool reportOnSuccess)
    : m_trace(trace), m_reportOnSuccess(reportOnSuccess), m_stage(stage), m_event(event)
{
}

VxWebviewTraceScope::~VxWebviewTraceScope()
{
    if (!m_trace)
        return;
    m_trace->EndEvent(m_event, m_stage);

    QVariantMap data;
    if (m_errorType != kNoError) {
        data.insert(QStringLiteral("status"), false);
        data.insert(QStringLiteral("errorType"), m_errorType);
        data.insert(QStringLiteral("errorMsg"), m_errorMsg);
    } else {
        if (!m_reportOnSuccess)
            return;
        data.insert(QStringLiteral("status"), true);
    }

    if (m_stage.isEmpty())
        m_trace->ReportEvent(m_event, data);
    else
        m_trace->ReportStageEvent(m_event, m_stage, data);
}

void VxWebviewTraceScope::setError(int32_t errorType, const QString &errorMsg)
{
    // A second call replaces the first, so the last error is the one reported; passing kNoError
    // makes the step count as a success again.
    m_errorType = errorType;
    m_errorMsg = errorMsg;
}
