#pragma once
// Basic COM-style types shared by the host and the module: result codes,
// 128-bit interface IDs and the IUnknown base of every interface.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// The system's own definitions; the stand-ins below would collide with them.
#  include <windows.h>
#  include <unknwn.h>
#else
using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID &;

constexpr bool operator==(const GUID &a, const GUID &b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
constexpr bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }
#endif

namespace vbase {

namespace detail {
constexpr uint32_t hexDigit(char c)
{
    return (c >= '0' && c <= '9') ? uint32_t(c - '0')
         : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
         : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
         : throw "bad hex digit in interface id";
}
constexpr uint32_t hexAt(const char *s, std::size_t pos, std::size_t n)
{
    uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 4) | hexDigit(s[pos + i]);
    return v;
}
} // namespace detail

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" at compile time.
template <std::size_t N>
constexpr GUID makeGuid(const char (&s)[N])
{
    static_assert(N == 37, "interface id must be 36 characters");
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "bad interface id layout";
    return GUID{detail::hexAt(s, 0, 8),
                uint16_t(detail::hexAt(s, 9, 4)),
                uint16_t(detail::hexAt(s, 14, 4)),
                {uint8_t(detail::hexAt(s, 19, 2)), uint8_t(detail::hexAt(s, 21, 2)),
                 uint8_t(detail::hexAt(s, 24, 2)), uint8_t(detail::hexAt(s, 26, 2)),
                 uint8_t(detail::hexAt(s, 28, 2)), uint8_t(detail::hexAt(s, 30, 2)),
                 uint8_t(detail::hexAt(s, 32, 2)), uint8_t(detail::hexAt(s, 34, 2))}};
}

// The IID of an interface type. Only interfaces declared with VX_DECLARE_IID
// have one, so asking for an undeclared IID fails to compile.
template <class I>
struct IIDOf;

template <class I>
constexpr const IID &uuidOf() { return IIDOf<I>::value; }

} // namespace vbase

#define VX_DECLARE_IID(Interface, text)                                   \
    namespace vbase {                                                     \
    template <>                                                           \
    struct IIDOf<Interface> {                                             \
        static constexpr IID value = makeGuid(text);                      \
    };                                                                    \
    }

#if !defined(_WIN32)
// Slots 0-2 of every interface. No virtual destructor here: an interface
// is released, never deleted through its own pointer.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void **out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};
#endif

VX_DECLARE_IID(IUnknown, "00000000-0000-0000-c000-000000000046")

// Fills gaps in an interface table so later operations keep their slot.
#define VX_RESERVED_SLOT(n) virtual HRESULT reservedSlot##n() { return E_NOTIMPL; }
