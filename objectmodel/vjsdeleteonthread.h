#pragma once
// Holder of an object that must be destroyed on one engine thread. init
// creates the object and hands it to the engine service's keeper; when the
// holder goes, the keeper goes and the service drops the object on tid.
// Always made as vbase::VComObject<VJSDeleteOnThread<T, tid>>.

#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "base/vcomobject.h"

#include <type_traits>
#include <utility>

template <class T, int32_t tid>
class VJSDeleteOnThread : public IUnknown {
public:
    using Object = vbase::VJCQZ_RefCountWarp<T>;
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IUnknown>>;

    VJSDeleteOnThread() = default;
    VJSDeleteOnThread(const VJSDeleteOnThread &) = delete;
    VJSDeleteOnThread &operator=(const VJSDeleteOnThread &) = delete;
    virtual ~VJSDeleteOnThread() { m_holder.clear(); }

    // Creates the object (arguments go to T's constructor). False, and no
    // object, without an engine service or when the service refuses.
    template <class... Args>
    bool init(Args &&...args)
    {
        if (m_object)
            return true;
        IJSApiCefService *service = GetJSApiCefService();
        if (!service) {
            VxLoggerLite::writeError(L"VJSDeleteOnThread", L"no engine service: object not created");
            return false;
        }
        auto *object = new Object(std::forward<Args>(args)...);
        IUnknown *unknown = asUnknown(object);
        IUnknown *holder = nullptr;
        const HRESULT hr = unknown ? service->DeleteOnThread(tid, unknown, &holder) : E_NOINTERFACE;
        if (unknown)
            releaseUnknown(unknown);
        if (FAILED(hr) || !holder) {
            object->Release();
            return false;
        }
        m_holder.attach(holder);
        m_object = object;
        object->Release();  // from now on the keeper decides the lifetime
        return true;
    }

    // The object; no count change. Valid while this holder lives.
    Object *get() const { return m_object; }

private:
    // IUnknown of the object; takes a reference only where it had to ask.
    static IUnknown *asUnknown(Object *object)
    {
        if constexpr (std::is_convertible<Object *, IUnknown *>::value) {
            return object;
        } else {
            void *out = nullptr;
            return object->QueryInterface(vbase::uuidOf<IUnknown>(), &out) == S_OK
                       ? static_cast<IUnknown *>(out)
                       : nullptr;
        }
    }
    static void releaseUnknown(IUnknown *unknown)
    {
        if constexpr (!std::is_convertible<Object *, IUnknown *>::value)
            unknown->Release();
        (void)unknown;
    }

    qz_stdptr<IUnknown> m_holder;
    Object *m_object = nullptr;
};
