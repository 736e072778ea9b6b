#pragma once
// Host-owned objects live for the process: the counts are fixed, and they
// answer their interface and IUnknown only.

#include "base/unknown.h"

namespace hostsim {

template <class Iface>
class HostOwned : public Iface {
public:
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == vbase::uuidOf<IUnknown>()) {
            *out = static_cast<IUnknown *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

} // namespace hostsim
