#pragma once
// Reports one traced step of browser creation to the host's web-view trace
// when the scope ends: the event is always ended; a failure set with
// setError is always reported, a success only when asked for.

#include <QString>

#include <cstdint>

struct IVJSWebviewTrace;

class VxWebviewTraceScope {
public:
    // trace may be null: then the scope reports nothing.
    VxWebviewTraceScope(IVJSWebviewTrace *trace, const QString &event, bool reportOnSuccess);
    VxWebviewTraceScope(IVJSWebviewTrace *trace, const QString &stage, const QString &event,
                        bool reportOnSuccess);
    ~VxWebviewTraceScope();

    VxWebviewTraceScope(const VxWebviewTraceScope &) = delete;
    VxWebviewTraceScope &operator=(const VxWebviewTraceScope &) = delete;

    void setError(int32_t errorType, const QString &errorMsg);

    static constexpr int32_t kNoError = -1;

private:
    IVJSWebviewTrace *m_trace;  // the host's, not counted
    bool m_reportOnSuccess;
    QString m_stage;
    QString m_event;
    int32_t m_errorType = kNoError;
    QString m_errorMsg;
};
