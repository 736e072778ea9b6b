#pragma once
// One call log shared by the test's fake engine objects, so that a test can
// check the order of calls across objects and the engine thread each came on.

#include "hostsim/testing_engine.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

namespace lifespantest {

struct LoggedCall {
    QString op;
    int thread;  // engine thread (-1: none)
};

class CallLog {
public:
    static CallLog &instance()
    {
        static CallLog log;
        return log;
    }
    void add(const QString &op)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({op, hostsim::currentEngineThread()});
    }
    std::vector<LoggedCall> calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The operations whose name starts with one of the prefixes, in order.
    QStringList ops(const QStringList &prefixes = {})
    {
        QStringList out;
        for (const LoggedCall &c : calls()) {
            bool keep = prefixes.isEmpty();
            for (const QString &p : prefixes)
                keep = keep || c.op.startsWith(p);
            if (keep)
                out << c.op;
        }
        return out;
    }
    int count(const QString &op) { return ops().count(op); }
    int threadOf(const QString &op)
    {
        for (const LoggedCall &c : calls())
            if (c.op == op)
                return c.thread;
        return -2;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<LoggedCall> m_calls;
};

inline void note(const QString &op) { CallLog::instance().add(op); }

// Counts the test's live fake objects.
class Counted {
public:
    Counted() { ++live(); }
    Counted(const Counted &) { ++live(); }
    ~Counted() { --live(); }
    static std::atomic<int> &live()
    {
        static std::atomic<int> n{0};
        return n;
    }
};

} // namespace lifespantest
