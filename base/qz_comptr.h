/*
 * Holds one counted reference to a COM-style object, so the object's lifetime follows the scope of
 * the pointer. Copies and plain pointers add a reference, while moves, attach and detach change
 * the owner without touching the count. A pointer to another type goes through fromOther, which
 * chooses between upcast and QueryInterface at compile time. Wherever a held pointer is replaced,
 * the member is updated before the old object is released, because Release can run a destructor
 * that reaches this same smart pointer again.
 */
#pragma once
// One-pointer interface smart pointer. Copying adds a reference, destruction
// releases it, attach takes over a reference, and a copy from an unrelated
// interface obtains this interface of the same object through QueryInterface.

#include "base/unknown.h"

#include <type_traits>
#include <utility>

namespace vbase {

// Tag changes no behaviour but makes a distinct type; pointers that differ only in Tag convert
// through the templated constructor and assignment.
template <class T, int Tag = 0>
class qz_comptr {
public:
    using element_type = T;

    qz_comptr() noexcept = default;
    qz_comptr(std::nullptr_t) noexcept {}

    qz_comptr(T *p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }

    qz_comptr(const qz_comptr &other) noexcept : qz_comptr(other.m_p) {}

    qz_comptr(qz_comptr &&other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }

    // Derived class: take its T base. Unrelated interface: ask the object.
    template <class U, std::enable_if_t<!std::is_same<U, T>::value, int> = 0>
    qz_comptr(U *p) noexcept
    {
        fromOther(p);
    }

    template <class U, int UTag,
              std::enable_if_t<!std::is_same<qz_comptr<U, UTag>, qz_comptr>::value, int> = 0>
    qz_comptr(const qz_comptr<U, UTag> &other) noexcept
    {
        fromOther(other.get());
    }

    ~qz_comptr()
    {
        if (m_p)
            m_p->Release();
    }

    qz_comptr &operator=(T *p) noexcept
    {
        if (p == m_p)
            return *this;
        // The new object is referenced first: if the old one owns the last reference to p,
        // releasing it earlier would destroy p.
        if (p)
            p->AddRef();
        T *old = m_p;
        m_p = p;
        if (old)
            old->Release();
        return *this;
    }

    template <class U, std::enable_if_t<std::is_base_of<T, U>::value && !std::is_same<U, T>::value, int> = 0>
    qz_comptr &operator=(U *p) noexcept
    {
        return *this = static_cast<T *>(p);
    }

    qz_comptr &operator=(const qz_comptr &other) noexcept { return *this = other.m_p; }

    qz_comptr &operator=(qz_comptr &&other) noexcept
    {
        if (this != &other) {
            T *old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    template <class U, int UTag,
              std::enable_if_t<!std::is_same<qz_comptr<U, UTag>, qz_comptr>::value, int> = 0>
    qz_comptr &operator=(const qz_comptr<U, UTag> &other) noexcept
    {
        // tmp takes the old pointer in the swap and releases it on return. If QueryInterface
        // fails, tmp is null, so this pointer becomes null instead of keeping its former object.
        qz_comptr tmp(other);
        std::swap(m_p, tmp.m_p);
        return *this;
    }

    qz_comptr &operator=(std::nullptr_t) noexcept
    {
        clear();
        return *this;
    }

    // Takes over the caller's reference.
    void attach(T *p) noexcept
    {
        T *old = m_p;
        m_p = p;
        if (old)
            old->Release();
    }

    // Hands the held reference to the caller.
    T *detach() noexcept
    {
        T *p = m_p;
        m_p = nullptr;
        return p;
    }

    void clear() noexcept
    {
        if (m_p) {
            T *old = m_p;
            m_p = nullptr;
            old->Release();
        }
    }

    // For out-parameters that hand over one reference.
    T **receive() noexcept
    {
        // The callee overwrites the slot without looking at it, so a reference still held there
        // would leak.
        clear();
        return &m_p;
    }

    T *get() const noexcept { return m_p; }
    T *operator->() const noexcept { return m_p; }
    T &operator*() const noexcept { return *m_p; }
    operator T *() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator!() const noexcept { return m_p == nullptr; }

private:
    template <class U>
    void fromOther(U *p) noexcept
    {
        if constexpr (std::is_base_of<T, U>::value) {
            m_p = p;  // implicit upcast keeps null as null
            if (m_p)
                m_p->AddRef();
        } else {
            if (p) {
                void *out = nullptr;
                // A successful QueryInterface has already added the reference, so none is added
                // here; on failure m_p stays null.
                if (p->QueryInterface(uuidOf<T>(), &out) == S_OK)
                    m_p = static_cast<T *>(out);
            }
        }
    }

    T *m_p = nullptr;
};

static_assert(sizeof(qz_comptr<IUnknown>) == sizeof(void *), "one pointer wide");

} // namespace vbase

template <class T>
using qz_stdptr = vbase::qz_comptr<T, 0>;
