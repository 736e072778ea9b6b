#pragma once
// Fake engine objects: real reference counts, a record of every call with
// the engine thread it came on, and a process-wide live count.

#include "hostapi/cef_service.h"
#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"
#include "platform/bounded_records.h"

#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>

namespace hostsim {
namespace engine {

void objectCreated();
void objectDestroyed();

// PostDelayedTask for the stand-in's own scripted delays: recorded, never
// scaled by setDelayedTaskScale.
HRESULT postScriptedTask(int32_t tid, IJSApiCefTask *task, int64_t delayMs);

// Hands p out with a reference of its own; S_FALSE for none.
template <class I>
HRESULT handOut(I *p, I **out)
{
    if (!out)
        return E_POINTER;
    *out = p;
    if (p)
        p->AddRef();
    return p ? S_OK : S_FALSE;
}

// A plain reference-counted object answering Iface and IUnknown; not a fake
// object (neither counted live nor recording calls).
template <class Iface>
class RefCounted : public Iface {
public:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        return vbase::queryInterfaceByList<
            vbase::InterfaceList<vbase::InterfaceEntry<Iface>, vbase::InterfaceEntry<IUnknown, Iface>>>(this, iid,
                                                                                                      out);
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override
    {
        const int32_t n = --m_refs;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<int32_t> m_refs{1};
};

// A task around a function, run once; what the function holds goes with it
// on the thread that ran it.
class FunctionTask final : public RefCounted<IJSApiCefTask> {
public:
    explicit FunctionTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    HRESULT Execute() override
    {
        std::function<void()> fn = std::move(m_fn);
        m_fn = nullptr;
        if (fn)
            fn();
        return S_OK;
    }

private:
    std::function<void()> m_fn;
};

// Counting, IUnknown and the call record for one engine interface.
template <class Iface>
class Fake : public Iface, public IHostsimFake {
public:
    Fake() { objectCreated(); }
    virtual ~Fake() { objectDestroyed(); }
    Fake(const Fake &) = delete;
    Fake &operator=(const Fake &) = delete;

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == vbase::uuidOf<Iface>() || iid == vbase::uuidOf<IUnknown>()) {
            *out = static_cast<Iface *>(this);
        } else if (iid == vbase::uuidOf<IHostsimFake>()) {
            *out = static_cast<IHostsimFake *>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return uint32_t(m_refs.fetch_add(1, std::memory_order_relaxed) + 1); }
    uint32_t Release() override
    {
        const int32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }

    QVector<FakeCall> fakeCalls() override
    {
        std::lock_guard<std::mutex> lock(m_callsMutex);
        return records::ownCopy(m_calls);
    }
    int32_t fakeRefCount() override { return m_refs.load(); }

protected:
    void record(const char *op, const QString &detail = QString())
    {
        FakeCall call{QString::fromLatin1(op), detail, currentEngineThread()};
        std::lock_guard<std::mutex> lock(m_callsMutex);
        m_calls.push_back(std::move(call));
        // Trimmed in steps of the whole cap, so each call moves at most one
        // earlier record on average.
        if (m_calls.size() > 2 * kCallCap)
            records::keepNewest(m_calls, kCallCap);
    }

private:
    // More than any test or benchmark reads back of one object.
    static constexpr int kCallCap = 100000;
    std::atomic<int32_t> m_refs{1};
    std::mutex m_callsMutex;
    QVector<FakeCall> m_calls;
};

// A fake with a header map (requests and responses): the header calls, with
// names compared without case. m guards the map and the subclass's fields.
template <class Iface>
class FakeWithHeaders : public Fake<Iface> {
public:
    void GetHeaderMap(JSApiHeaderMap &out) override
    {
        this->record("GetHeaderMap");
        std::lock_guard<std::mutex> l(m);
        out = headers;
    }
    void SetHeaderMap(const JSApiHeaderMap &value) override
    {
        this->record("SetHeaderMap");
        std::lock_guard<std::mutex> l(m);
        headers = value;
    }
    QString GetHeaderByName(const QString &name) override
    {
        this->record("GetHeaderByName", name);
        std::lock_guard<std::mutex> l(m);
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QString();
    }
    void SetHeaderByName(const QString &name, const QString &value, bool overwrite) override
    {
        this->record("SetHeaderByName", name);
        std::lock_guard<std::mutex> l(m);
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
                if (overwrite)
                    it->second = value;
                return;
            }
        }
        headers.emplace(name, value);
    }

protected:
    std::mutex m;
    JSApiHeaderMap headers;
};

// Factories of the service; each returns one reference.
IJSApiCefPostDataElement *newPostDataElement();
IJSApiCefPostData *newPostData();
IJSApiCefRequest *newRequest();
IJSApiCefRequest *newRequest(int32_t resourceType);
// What a fake request answers for its transition and resource types
// (default 1, explicit, and 0, main frame).
void setRequestTypes(IJSApiCefRequest *request, int32_t transitionType, int32_t resourceType);
IJSApiCefValue *newValue();
IJSApiCefDictionaryValue *newDictionaryValue();
IJSApiCefRequestContext *newRequestContext(const JSApiRequestContextSettings &settings);

} // namespace engine
} // namespace hostsim
