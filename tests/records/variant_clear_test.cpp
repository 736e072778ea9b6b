/*
 * Checks that VxJsValueElement and VxJsVariant release what their type code says they hold,
 * exactly once. The element tests set the code and payload by hand, then clear, move or destroy
 * the element; the simulated OLE layer counts VariantClear calls, array creations and
 * destructions, and live objects. Those counters are shared by the whole process, so a test that
 * reads them resets them first. The last test checks the simulated layer itself, on whose refusal
 * of a double destroy the others' counts rest.
 */
#include "hostapi/cef_records.h"
#include "hostapi/zaduzid.h"
#include "hostsim/testing_host.h"
#include "base/vcomobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Which resource clear() is expected to release itself or through VariantClear; the string owner
// and the array are observed separately, by a weak pointer and by the OLE counters.
enum class Freed { Nothing, StringOwner, Array };

struct ClearCase {
    VARTYPE type;
    Freed freed;
    bool variantClearCalled;
    // VT_EMPTY here also makes the test require a zeroed payload; another code means that the
    // clear was refused and the type kept.
    VARTYPE typeAfter;
    HRESULT result;
};

void PrintTo(const ClearCase &c, std::ostream *os) { *os << "type 0x" << std::hex << c.type; }

class VariantClearTable : public ::testing::TestWithParam<ClearCase> {};

TEST_P(VariantClearTable, ClearsByTypeCode)
{
    const ClearCase c = GetParam();
    vplatform::resetOleCounters();

    VxJsValueElement e;
    auto owner = std::make_shared<QString>(QStringLiteral("text"));
    // The weak pointer does not keep the string alive. Once the owner is moved into the element,
    // that is the sole reference, so expired() tells whether clear() dropped it.
    std::weak_ptr<QString> watch = owner;
    e.stringOwner = std::move(owner);
    e.value.vt = c.type;
    SAFEARRAY *array = nullptr;
    if (c.freed == Freed::Array) {
        array = SafeArrayCreateVector(VT_I4, 0, 3);
        e.value.parray = array;
    } else {
        // A nonzero payload makes the later check for zero meaningful. In the string rows it is no
        // real string pointer, so code that tried to free it as one would be using a bogus
        // address.
        e.value.llVal = 0x1122334455667788LL;
    }

    const HRESULT hr = e.clear();

    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(e.value.vt, c.typeAfter);
    if (c.typeAfter == VT_EMPTY) {
        EXPECT_EQ(e.value.llVal, 0);
    }
    // This works both ways: rows of other types must leave the owner alive, even though the
    // element holds one in each row.
    EXPECT_EQ(watch.expired(), c.freed == Freed::StringOwner);
    const vplatform::OleCounters n = vplatform::oleCounters();
    EXPECT_EQ(n.variantClearCalls, c.variantClearCalled ? 1 : 0);
    EXPECT_EQ(n.safeArraysDestroyed, c.freed == Freed::Array ? 1 : 0);
    EXPECT_EQ(n.badSafeArrayDestroys, 0);
    EXPECT_EQ(vplatform::liveSafeArrays(), 0);

    // The element's own destruction frees nothing a second time.
    if (c.typeAfter != VT_EMPTY)
        e.value.vt = VT_EMPTY;
}

// The rows cover three routes: codes handled without VariantClear, codes passed on to it, and one
// that it refuses. Plain VT_SAFEARRAY takes the first route and VT_ARRAY | VT_I4 the second, yet
// both must end with one array destroyed.
INSTANTIATE_TEST_SUITE_P(
    TypeCodes, VariantClearTable,
    ::testing::Values(
        // Strings point into the shared data: only the owner goes.
        ClearCase{VT_BSTR, Freed::StringOwner, false, VT_EMPTY, S_OK},
        ClearCase{0x8002, Freed::StringOwner, false, VT_EMPTY, S_OK},
        ClearCase{0x8003, Freed::StringOwner, false, VT_EMPTY, S_OK},
        ClearCase{0x800D, Freed::StringOwner, false, VT_EMPTY, S_OK},
        ClearCase{0x800E, Freed::StringOwner, false, VT_EMPTY, S_OK},
        ClearCase{VT_SAFEARRAY, Freed::Array, false, VT_EMPTY, S_OK},
        ClearCase{0x8001, Freed::Nothing, false, VT_EMPTY, S_OK},
        ClearCase{0x8004, Freed::Nothing, false, VT_EMPTY, S_OK},
        ClearCase{0x8007, Freed::Nothing, false, VT_EMPTY, S_OK},
        ClearCase{0x8008, Freed::Nothing, true, VT_EMPTY, S_OK},
        ClearCase{0x800C, Freed::Nothing, true, VT_EMPTY, S_OK},
        ClearCase{0x800F, Freed::Nothing, true, VT_EMPTY, S_OK},
        ClearCase{VT_I4, Freed::Nothing, true, VT_EMPTY, S_OK},
        ClearCase{VT_EMPTY, Freed::Nothing, true, VT_EMPTY, S_OK},
        ClearCase{VT_ARRAY | VT_I4, Freed::Array, true, VT_EMPTY, S_OK},
        // Not a code the system knows: VariantClear's refusal is the answer.
        ClearCase{0x8010, Freed::Nothing, true, 0x8010, DISP_E_BADVARTYPE}));

struct IProbe : IUnknown {};
} // namespace
VX_DECLARE_IID(IProbe, "22222222-0000-0000-0000-000000000001")
namespace {

// Kept outside the object, because it is read after the probe is gone.
int g_probeDestroyed = 0;
struct Probe : IProbe {
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IProbe>, vbase::InterfaceEntry<IUnknown, IProbe>>;
    virtual ~Probe() { ++g_probeDestroyed; }
};

TEST(VariantClear, OtherTypesGoThroughVariantClearWhichReleasesAnInterface)
{
    auto *probe = vbase::VComObject<Probe>::CreateInstance();
    {
        VxJsValueElement e;
        e.value.vt = VT_UNKNOWN;
        e.value.punkVal = static_cast<IProbe *>(probe);  // the element owns this reference
    }
    // The element took over the reference from CreateInstance without adding one, so the single
    // release in its destructor is the last and destroys the probe.
    EXPECT_EQ(g_probeDestroyed, 1);
}

TEST(VariantClear, SafeArrayIsDestroyedOnceAcrossMovesAndDestruction)
{
    vplatform::resetOleCounters();
    {
        std::vector<VxJsValueElement> values;
        for (int i = 0; i < 3; ++i) {
            VxJsValueElement e;
            e.value.vt = VT_SAFEARRAY;
            e.value.parray = SafeArrayCreateVector(VT_I4, 0, 2);
            values.push_back(std::move(e));  // the moved-from element is left empty
        }
        values.reserve(64);  // reallocation moves every element again
        // Three arrays exist here. Clearing the one moved into taken leaves two, and the end of
        // the block destroys those with the vector, which makes three in all; the emptied
        // values[0] must add nothing.
        VxJsValueElement taken = std::move(values[0]);
        EXPECT_EQ(values[0].value.vt, VT_EMPTY);
        EXPECT_EQ(taken.clear(), S_OK);
        EXPECT_EQ(taken.value.vt, VT_EMPTY);
        EXPECT_EQ(vplatform::liveSafeArrays(), 2);
    }
    const vplatform::OleCounters n = vplatform::oleCounters();
    EXPECT_EQ(n.safeArraysCreated, 3);
    EXPECT_EQ(n.safeArraysDestroyed, 3);
    EXPECT_EQ(n.badSafeArrayDestroys, 0);
    EXPECT_EQ(vplatform::liveSafeArrays(), 0);
}

TEST(VariantClear, RootInfoMovedIntoBrowserCreationFreesItsValuesOnce)
{
    vplatform::resetOleCounters();
    hostsim::clearCreateBrowserCalls();
    ApiRootInfo root;
    root.hostString0 = QStringLiteral("root");
    for (int i = 0; i < 2; ++i) {
        VxJsValueElement e;
        e.value.vt = VT_SAFEARRAY;
        e.value.parray = SafeArrayCreateVector(VT_I4, 0, 1);
        root.values.push_back(std::move(e));
    }

    zaduzid::CreateWebBrowserWithJSApi(JSApiWindowInfo(), nullptr, QStringLiteral("about:blank"),
                                       JSApiBrowserSettings(), std::move(root), nullptr, nullptr,
                                       false, nullptr, nullptr, -1);

    // root is still in scope during these checks, so the two destructions counted below happened
    // through the moved-to record and not through root's own destructor.
    EXPECT_TRUE(root.values.empty());
    const auto calls = hostsim::createBrowserCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].rootInfoValueCount, 2);
    EXPECT_EQ(calls[0].rootInfoFirstString, QStringLiteral("root"));
    EXPECT_EQ(vplatform::oleCounters().safeArraysDestroyed, 2);
    EXPECT_EQ(vplatform::liveSafeArrays(), 0);
}

TEST(VariantClear, TheRecordIsClearedAsTheSystemVariantWouldBe)
{
    vplatform::resetOleCounters();

    // A string is freed once and the record left empty.
    VxJsVariant text{};
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"abc");
    EXPECT_EQ(VxJsVariantClear(&text), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(text.llVal, 0);
    EXPECT_EQ(vplatform::liveStrings(), 0);
    EXPECT_EQ(vplatform::oleCounters().stringsFreed, 1);

    // A refused type leaves all sixteen bytes as they were.
    VxJsVariant odd{};
    odd.vt = 0x8010;
    // The reserved words get distinct nonzero values so that the byte comparison below notices if
    // a refused clear resets or swaps them.
    odd.wReserved1 = 1;
    odd.wReserved2 = 2;
    odd.wReserved3 = 3;
    odd.llVal = 0x1122334455667788LL;
    const VxJsVariant before = odd;
    EXPECT_EQ(VxJsVariantClear(&odd), DISP_E_BADVARTYPE);
    EXPECT_EQ(std::memcmp(&odd, &before, sizeof odd), 0);
    // The refused call counts too: one for the string and one for the unknown type.
    EXPECT_EQ(vplatform::oleCounters().variantClearCalls, 2);
}

TEST(OleModel, DestroyingAnArrayTwiceIsRefusedNotFreedTwice)
{
    vplatform::resetOleCounters();
    SAFEARRAY *a = SafeArrayCreateVector(VT_I4, 0, 4);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    // The simulated layer recognises an array that is already destroyed and reports it. The null
    // destroy after it succeeds and is not counted as bad, hence the total of one.
    EXPECT_EQ(SafeArrayDestroy(a), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(vplatform::oleCounters().badSafeArrayDestroys, 1);

    VARIANT v;
    // VariantClear acts on the type field, so a variant on the stack has to be initialised before
    // its first use.
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"abc");
    EXPECT_EQ(vplatform::liveStrings(), 1);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(vplatform::liveStrings(), 0);
}

} // namespace
