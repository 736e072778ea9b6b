/*
 * Models BSTR, SAFEARRAY and VARIANT ownership off Windows: strings and arrays come from the heap,
 * and their pointers are registered in sets that the matching free calls consult before releasing
 * memory. VariantClear picks the release by type code and hands strings and arrays to those same
 * calls. The sets and the counters share one mutex, which is not recursive, so a function must let
 * go of it before calling another one that locks.
 */
#include "platform/ole.h"

#if !defined(_WIN32)

#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

struct OleState {
    std::mutex mutex;
    vplatform::OleCounters counters;
    std::unordered_set<const SAFEARRAY *> arrays;
    std::unordered_set<const wchar_t *> strings;
};

OleState &state()
{
    static OleState s;
    return s;
}

bool isPlainType(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_DECIMAL: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_HRESULT:
        return true;
    default:
        return false;
    }
}

void setEmpty(VARIANT *v)
{
    // The 64-bit member spans the union, so no stale pointer survives; the reserved words keep
    // their values.
    v->vt = VT_EMPTY;
    v->llVal = 0;
}

} // namespace

extern "C" {

void VariantInit(VARIANT *v)
{
    if (!v)
        return;
    std::memset(v, 0, sizeof(*v));
}

HRESULT VariantClear(VARIANT *v)
{
    {
        // This scope ends before the switch below, since SysFreeString and SafeArrayDestroy lock
        // the same mutex. The call is counted even for a null variant.
        OleState &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.counters.variantClearCalls;
    }
    if (!v)
        return E_INVALIDARG;
    const VARTYPE vt = v->vt;
    // Tested before VT_ARRAY because a by-reference array (0x6000 plus the element type) carries
    // both flags and belongs to someone else: it is emptied, not destroyed.
    if (vt & VT_BYREF) {
        setEmpty(v);
        return S_OK;
    }
    if (vt & VT_ARRAY) {
        const HRESULT hr = SafeArrayDestroy(v->parray);
        // A locked or unregistered array leaves the variant unchanged, so the caller still has the
        // pointer.
        if (FAILED(hr))
            return hr;
        setEmpty(v);
        return S_OK;
    }
    switch (vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        setEmpty(v);
        return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // An IDispatch starts with the IUnknown table.
        if (v->punkVal)
            v->punkVal->Release();
        setEmpty(v);
        return S_OK;
    default:
        break;
    }
    if (isPlainType(vt)) {
        setEmpty(v);
        return S_OK;
    }
    return DISP_E_BADVARTYPE;
}

BSTR SysAllocString(const wchar_t *text)
{
    if (!text)
        return nullptr;
    const std::size_t n = std::wcslen(text);
    auto *s = new (std::nothrow) wchar_t[n + 1];
    if (!s)
        return nullptr;
    // Copies the terminator too: L"ab" has n = 2 and takes three characters.
    std::wmemcpy(s, text, n + 1);
    OleState &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.strings.insert(s);
    ++st.counters.stringsAllocated;
    return s;
}

void SysFreeString(BSTR s)
{
    if (!s)
        return;
    OleState &st = state();
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        // Freeing a string twice, or one not made here, is a caller fault;
        // the model refuses it instead of corrupting the heap.
        if (st.strings.erase(s) == 0)
            return;
        ++st.counters.stringsFreed;
    }
    delete[] s;
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count)
{
    (void)vt;
    auto *a = new (std::nothrow) SAFEARRAY{};
    if (!a)
        return nullptr;
    a->cDims = 1;
    // Elements take 8 bytes whatever vt says, so a count of 3 allocates 24 bytes; a count of 0
    // leaves pvData null.
    a->cbElements = 8;
    a->rgsabound[0].cElements = count;
    a->rgsabound[0].lLbound = lowerBound;
    a->pvData = count ? ::operator new(std::size_t(count) * 8, std::nothrow) : nullptr;
    OleState &st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.arrays.insert(a);
    ++st.counters.safeArraysCreated;
    return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY *array)
{
    OleState &st = state();
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        ++st.counters.safeArrayDestroyCalls;
        if (!array)
            return S_OK;
        // Membership is checked before cLocks is read, so a pointer to an array already destroyed
        // is never dereferenced.
        if (st.arrays.find(array) == st.arrays.end()) {
            ++st.counters.badSafeArrayDestroys;
            return E_INVALIDARG;
        }
        if (array->cLocks != 0)
            return DISP_E_ARRAYISLOCKED;
        // Unregistering under the lock lets just one of two competing destroys reach the deletes
        // below.
        st.arrays.erase(array);
        ++st.counters.safeArraysDestroyed;
    }
    ::operator delete(array->pvData);
    delete array;
    return S_OK;
}

} // extern "C"

namespace vplatform {

OleCounters oleCounters()
{
    OleState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.counters;
}

void resetOleCounters()
{
    OleState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The live sets stay as they are, so after a reset more strings can be counted as freed than
    // as allocated.
    s.counters = OleCounters{};
}

int liveSafeArrays()
{
    OleState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return int(s.arrays.size());
}

int liveStrings()
{
    OleState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return int(s.strings.size());
}

} // namespace vplatform

#endif
