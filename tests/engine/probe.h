/*
 * Gives engine tests a reference-counted object whose calls and destruction can be checked
 * afterwards. A test owns a ProbeLog and gets a Probe bound to it from makeProbe; calls may then
 * come from different threads, and each is written to the log under its mutex. The Probe keeps a
 * bare pointer to the log, so the log must outlive it.
 */
#pragma once
// A counted test target that records each call with the engine thread it ran on.

#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"
#include "tests/support/helpers.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace enginetest {

struct IProbe : IUnknown {
    virtual HRESULT hit(int value) = 0;
    virtual void note(const QString &text, int line) = 0;
};

} // namespace enginetest

VX_DECLARE_IID(enginetest::IProbe, "7a000000-0000-0000-0000-0000000000a1")

namespace enginetest {

struct ProbeLog {
    std::mutex mutex;
    std::vector<std::pair<int, int>> hits;  // value, engine thread
    std::vector<QString> notes;
    std::atomic<int> destroyedOn{-2};       // -2: alive
    std::atomic<int> count{0};

    // Copies under the lock, so a test can look through the hits while calls still arrive.
    std::vector<std::pair<int, int>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return hits;
    }
};

class Probe : public IProbe {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IProbe>,
                                               vbase::InterfaceEntry<IUnknown, IProbe>>;
    explicit Probe(ProbeLog *log = nullptr) : m_log(log) {}
    virtual ~Probe()
    {
        // Written at the last release, so a test can tell which thread dropped the final
        // reference.
        if (m_log)
            m_log->destroyedOn = hostsim::currentEngineThread();
    }
    void setLog(ProbeLog *log) { m_log = log; }

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        return vbase::queryInterfaceByList<InterfaceList>(this, iid, out);
    }

    HRESULT hit(int value) override
    {
        if (!m_log)
            return S_OK;
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->hits.emplace_back(value, hostsim::currentEngineThread());
        // Raised only after the entry is in, so whoever sees a count of n finds n entries in hits
        // and notes together.
        m_log->count.fetch_add(1);
        return S_OK;
    }
    void note(const QString &text, int line) override
    {
        if (!m_log)
            return;
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->notes.push_back(text + QLatin1Char(':') + QString::number(line));
        m_log->count.fetch_add(1);
    }

private:
    ProbeLog *m_log;
};

using ProbeObject = vbase::VComObject<Probe>;

inline qz_stdptr<IProbe> makeProbe(ProbeLog *log)
{
    ProbeObject *p = ProbeObject::CreateInstance();
    // CreateInstance takes no arguments, so the log is set before the object is handed out; calls
    // without a log record nothing.
    p->setLog(log);
    return vbase::adoptRef<IProbe>(p);
}

using vtest::refCount;

} // namespace enginetest
