#pragma once
// Reference-counted implementations of host interfaces.
//
// An implementation class T lists the interfaces it answers:
//
//   using InterfaceList = vbase::InterfaceList<
//       vbase::InterfaceEntry<IJSApiCefClient>,             // answers with its IJSApiCefClient base
//       vbase::InterfaceEntry<IUnknown, IJSApiCefClient>,   // IUnknown through the primary base
//       vbase::InterfaceEntry<IClientHandler>>;
//
// Entries are compared in order; the first equal IID wins.

#include "base/qz_comptr.h"

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace vbase {

template <class Iface, class Via = Iface>
struct InterfaceEntry {};

template <class... Entries>
struct InterfaceList {};

namespace detail {
template <class Self>
HRESULT queryEntries(Self *, REFIID, void **out, InterfaceList<>)
{
    *out = nullptr;
    return E_NOINTERFACE;
}

template <class Self, class Iface, class Via, class... Rest>
HRESULT queryEntries(Self *self, REFIID iid, void **out,
                     InterfaceList<InterfaceEntry<Iface, Via>, Rest...>)
{
    if (iid == uuidOf<Iface>()) {
        Iface &p = static_cast<Via &>(*self);
        *out = &p;
        p.AddRef();
        return S_OK;
    }
    return queryEntries(self, iid, out, InterfaceList<Rest...>{});
}

// T::destroyOnLastRelease(), when T has one, replaces the plain delete of
// the last release (objects that must die on a thread of their own).
template <class T, class = void>
struct HasDestroyHook : std::false_type {};
template <class T>
struct HasDestroyHook<T, std::void_t<decltype(std::declval<T &>().destroyOnLastRelease())>> : std::true_type {};
} // namespace detail

// QueryInterface by a class's InterfaceList.
template <class List, class Self>
HRESULT queryInterfaceByList(Self *self, REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    return detail::queryEntries(self, iid, out, List{});
}

struct VMultiThreadModel {
    using Count = std::atomic<int32_t>;
};

// Makes T a live object: count starts at 1 (the creator's reference); the
// last Release parks the count at a guard value, runs FinalRelease and
// deletes (or hands the object to T's destroy hook). QueryInterface, AddRef and Release override every interface
// table of T at once, so all of T's interface pointers share one count.
template <class T, class ThreadModel = VMultiThreadModel>
class VComObject final : public T {
public:
    template <class... Args>
    explicit VComObject(Args &&...args) : T(std::forward<Args>(args)...)
    {
        m_count.store(1, std::memory_order_relaxed);
    }

    ~VComObject() = default;

    static VComObject *CreateInstance()
    {
        auto *obj = new (std::nothrow) VComObject();
        if (obj)
            obj->FinalConstruct();
        return obj;
    }

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        return queryInterfaceByList<typename T::InterfaceList>(static_cast<T *>(this), iid, out);
    }

    uint32_t AddRef() override { return uint32_t(m_count.fetch_add(1, std::memory_order_relaxed) + 1); }

    uint32_t Release() override
    {
        const int32_t n = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) {
            // Reference pairs taken during destruction can't bring it to 0 again.
            m_count.store(kDestroying, std::memory_order_relaxed);
            FinalRelease();
            if constexpr (detail::HasDestroyHook<T>::value)
                this->destroyOnLastRelease();
            else
                delete this;
            return 0;
        }
        return uint32_t(n);
    }

    int32_t refCountForTesting() const { return m_count.load(); }

    static constexpr int32_t kDestroying = 0x7FFFFFFF;

private:
    typename ThreadModel::Count m_count{1};
};

// Lighter wrapper without hooks or guard value. T has a virtual destructor
// and its own QueryInterface.
template <class T>
class VJCQZ_RefCountWarp : public T {
public:
    template <class... Args>
    explicit VJCQZ_RefCountWarp(Args &&...args) : T(std::forward<Args>(args)...)
    {
    }

    uint32_t AddRef() override { return uint32_t(m_count.fetch_add(1, std::memory_order_relaxed) + 1); }

    uint32_t Release() override
    {
        const int32_t n = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0)
            delete this;
        return uint32_t(n);
    }

    int32_t refCountForTesting() const { return m_count.load(); }

private:
    std::atomic<int32_t> m_count{1};
};

// Wraps a freshly created object (one reference) into a smart pointer
// without a further AddRef.
template <class I, class Obj>
qz_comptr<I> adoptRef(Obj *obj)
{
    qz_comptr<I> p;
    p.attach(obj ? static_cast<I *>(obj) : nullptr);
    return p;
}

} // namespace vbase
