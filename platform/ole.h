#pragma once
// OLE automation values as the module meets them: VARIANT, BSTR and safe
// arrays with the oleaut32 calls that free them. Off Windows these are an
// in-process model that counts what it frees, so tests can check ownership.
// Included by platform/win32.h; on Windows <windows.h> supplies all of it.

#if defined(_WIN32)
#  include <windows.h>
#  include <oleauto.h>
#else

#include "base/export.h"
#include "base/unknown.h"

#include <cstdint>

using VARTYPE = uint16_t;
using BSTR = wchar_t *;
using VARIANT_BOOL = int16_t;
using DATE = double;
using SCODE = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void *pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct IDispatch;

// 16 bytes off Windows: the record members the module touches are the type
// code, the reserved words and one 64-bit value.
struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        int32_t lVal;
        uint32_t ulVal;
        int16_t iVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        SAFEARRAY *parray;
        void *byref;
    };
};
using VARIANTARG = VARIANT;

static_assert(sizeof(VARIANT) == 16, "VARIANT model layout");

extern "C" {
VPLATFORM_API void VariantInit(VARIANT *v);
// Frees what the variant owns (string, interface reference, array) and
// leaves it empty; an unknown type is refused with DISP_E_BADVARTYPE and the
// variant is left as it was.
VPLATFORM_API HRESULT VariantClear(VARIANT *v);

VPLATFORM_API BSTR SysAllocString(const wchar_t *text);
VPLATFORM_API void SysFreeString(BSTR s);

VPLATFORM_API SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t count);
// Null is accepted; an array that is not alive (already destroyed, never
// made here) is refused with E_INVALIDARG and counted as a bad destroy.
VPLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY *array);
}

namespace vplatform {

// What the OLE model has done since the process started (or the last reset).
struct OleCounters {
    int variantClearCalls = 0;
    int safeArraysCreated = 0;
    int safeArrayDestroyCalls = 0;
    int safeArraysDestroyed = 0;
    int badSafeArrayDestroys = 0;
    int stringsAllocated = 0;
    int stringsFreed = 0;
};

VPLATFORM_API OleCounters oleCounters();
VPLATFORM_API void resetOleCounters();
// Arrays made by SafeArrayCreateVector and not yet destroyed.
VPLATFORM_API int liveSafeArrays();
VPLATFORM_API int liveStrings();

} // namespace vplatform

#endif
