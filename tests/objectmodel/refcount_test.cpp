/*
 * Tests reference counting with two small COM-style objects: how a count moves through AddRef,
 * Release and QueryInterface, what the smart pointer adds or takes over, and that counting holds
 * across threads. An object is born with a count of 1, which the test must release or hand to a
 * qz_comptr through attach. The destructors raise g_destroyed, so a test reads there when the last
 * reference went; the fixture sets it back to 0 first.
 */
#include "base/vcomobject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct IAlpha : IUnknown {
    virtual HRESULT alpha(int *out) = 0;
};
struct IBeta : IUnknown {
    virtual HRESULT beta(int *out) = 0;
};
struct IGamma : IUnknown {
    virtual HRESULT gamma() = 0;
};

} // namespace

VX_DECLARE_IID(IAlpha, "11111111-0000-0000-0000-000000000001")
VX_DECLARE_IID(IBeta, "11111111-0000-0000-0000-000000000002")
VX_DECLARE_IID(IGamma, "11111111-0000-0000-0000-000000000003")

namespace {

int g_destroyed = 0;
int g_finalReleased = 0;

// Two interface bases; IUnknown answers through the primary one.
class TwoFaces : public IAlpha, public IBeta {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IAlpha>,
                                               vbase::InterfaceEntry<IUnknown, IAlpha>,
                                               vbase::InterfaceEntry<IBeta>>;
    virtual ~TwoFaces() { ++g_destroyed; }
    HRESULT alpha(int *out) override { *out = 1; return S_OK; }
    HRESULT beta(int *out) override { *out = 2; return S_OK; }
};
using TwoFacesObject = vbase::VComObject<TwoFaces>;

class Light : public IAlpha {
public:
    using InterfaceList = vbase::InterfaceList<vbase::InterfaceEntry<IAlpha>, vbase::InterfaceEntry<IUnknown, IAlpha>>;
    virtual ~Light() { ++g_destroyed; }
    // Light answers QueryInterface itself, while TwoFaces leaves that to VComObject. AddRef and
    // Release come from the wrapper in both cases.
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        return vbase::queryInterfaceByList<InterfaceList>(this, iid, out);
    }
    HRESULT alpha(int *out) override { *out = 3; return S_OK; }
};
using LightObject = vbase::VJCQZ_RefCountWarp<Light>;

// AddRef followed by Release returns the count as it stood before the call: with 2 references it
// goes to 3 and Release answers 2.
int32_t countOf(IUnknown *p)
{
    p->AddRef();
    return int32_t(p->Release());
}

class RefCountTest : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed = 0; g_finalReleased = 0; }
};

TEST_F(RefCountTest, CountsStartAtOneAndReachZeroOnce)
{
    TwoFacesObject *obj = TwoFacesObject::CreateInstance();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->refCountForTesting(), 1);
    EXPECT_EQ(obj->AddRef(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);

    auto *light = new LightObject();
    EXPECT_EQ(light->refCountForTesting(), 1);
    EXPECT_EQ(light->Release(), 0u);
    EXPECT_EQ(g_destroyed, 2);

}

TEST_F(RefCountTest, QueryInterfaceAnswerList)
{
    TwoFacesObject *obj = TwoFacesObject::CreateInstance();
    IAlpha *alpha = obj;
    IBeta *beta = obj;

    struct Case {
        const char *name;
        IID iid;
        void *expected;
    } cases[] = {
        {"primary", vbase::uuidOf<IAlpha>(), alpha},
        {"unknown answers the primary base", vbase::uuidOf<IUnknown>(), alpha},
        {"second base", vbase::uuidOf<IBeta>(), beta},
        {"not listed", vbase::uuidOf<IGamma>(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two bases are separate subobjects at different addresses, so each id is asked
        // through both, and the answer must not depend on which one was asked.
        for (IUnknown *via : {static_cast<IUnknown *>(alpha), static_cast<IUnknown *>(beta)}) {
            // Starts non-null so that the refused case shows QueryInterface writing null itself.
            void *out = reinterpret_cast<void *>(0x1);
            const HRESULT hr = via->QueryInterface(c.iid, &out);
            EXPECT_EQ(out, c.expected);
            if (c.expected) {
                EXPECT_EQ(hr, S_OK);
                EXPECT_EQ(obj->refCountForTesting(), 2);
                static_cast<IUnknown *>(out)->Release();
            } else {
                EXPECT_EQ(hr, E_NOINTERFACE);
            }
            EXPECT_EQ(obj->refCountForTesting(), 1);
        }
    }
    // Both interface pointers share one count.
    beta->AddRef();
    EXPECT_EQ(countOf(alpha), 2);
    alpha->Release();
    beta->Release();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RefCountTest, SmartPointerTable)
{
    auto *obj = TwoFacesObject::CreateInstance();
    vbase::qz_comptr<IAlpha> owner;
    owner.attach(obj);  // takes over the creator's reference
    EXPECT_EQ(obj->refCountForTesting(), 1);

    {
        vbase::qz_comptr<IAlpha> copy(owner);
        EXPECT_EQ(obj->refCountForTesting(), 2);
        copy = copy;  // self-assignment
        copy = owner.get();  // the pointer already held
        EXPECT_EQ(obj->refCountForTesting(), 2);
        // Moving hands over the reference without counting: copy ends null, moved takes its place,
        // and the count stays 2.
        vbase::qz_comptr<IAlpha> moved(std::move(copy));
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(obj->refCountForTesting(), 2);
    }
    EXPECT_EQ(obj->refCountForTesting(), 1);

    {
        // Converting copy through QueryInterface: another interface, same count.
        vbase::qz_comptr<IBeta> beta(owner);
        ASSERT_TRUE(beta);
        EXPECT_EQ(beta.get(), static_cast<IBeta *>(obj));
        EXPECT_EQ(obj->refCountForTesting(), 2);
        // Refused: null, count unchanged.
        vbase::qz_comptr<IGamma> gamma(owner);
        EXPECT_FALSE(gamma);
        EXPECT_EQ(obj->refCountForTesting(), 2);
        // Converting from null stays null without asking.
        vbase::qz_comptr<IAlpha> none;
        vbase::qz_comptr<IBeta> fromNone(none);
        EXPECT_FALSE(fromNone);
        // Derived-class pointer: its base, one more reference.
        vbase::qz_comptr<IUnknown> unk(static_cast<IAlpha *>(obj));
        EXPECT_EQ(unk.get(), static_cast<IUnknown *>(static_cast<IAlpha *>(obj)));
        EXPECT_EQ(obj->refCountForTesting(), 3);
    }
    EXPECT_EQ(obj->refCountForTesting(), 1);

    vbase::qz_comptr<IAlpha> other;
    other = owner;
    EXPECT_EQ(obj->refCountForTesting(), 2);
    other.clear();
    EXPECT_FALSE(other);
    EXPECT_EQ(obj->refCountForTesting(), 1);

    // attach over a held pointer releases the old one.
    auto *second = TwoFacesObject::CreateInstance();
    // second arrives with its own count of 1, which attach takes without adding. obj loses its
    // last reference here, so g_destroyed reads 1 before owner is set to null.
    owner.attach(second);
    EXPECT_EQ(g_destroyed, 1);
    owner = nullptr;
    EXPECT_EQ(g_destroyed, 2);
    static_assert(sizeof(qz_stdptr<IAlpha>) == sizeof(void *), "one pointer wide");
}

TEST_F(RefCountTest, ReleasedOnAnotherThread)
{
    constexpr int kThreads = 8;
    constexpr int kPairs = 20000;
    auto *obj = TwoFacesObject::CreateInstance();
    vbase::qz_comptr<IAlpha> owner;
    owner.attach(obj);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // owner is shared by reference and only read, so it must stay unchanged until the joins.
        // Each round takes and drops two references, one through QueryInterface and one by copy: 8
        // x 20000 x 2 = 320000 pairs, and a lost update would leave the count off 1.
        threads.emplace_back([&owner] {
            for (int i = 0; i < kPairs; ++i) {
                vbase::qz_comptr<IBeta> beta(owner);
                vbase::qz_comptr<IAlpha> copy(owner);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(obj->refCountForTesting(), 1);

    // detach gives up the reference without releasing it, so the Release in the thread is the
    // last. The join comes before the read because g_destroyed is a plain int.
    std::thread last([p = owner.detach()] { p->Release(); });
    last.join();
    EXPECT_EQ(g_destroyed, 1);
}

} // namespace
