// The simulated engine service itself: slot layout, time conversion,
// factories, locks and the switches tests rely on.

#include "hostapi/jsapicef_service.h"
#include "tests/support/helpers.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "objectmodel/jsapicef_scopedlock.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using vtest::slotOf;

// Slots are positions in the interface's virtual table. QueryInterface, AddRef and Release take 0
// to 2, so an interface's own first method sits at 3. Adding, removing or moving a virtual method
// shifts those behind it and breaks callers built against the old layout.
TEST(EngineServiceSlots, OperationsSitAtTheHostsSlots)
{
    EXPECT_EQ(slotOf(&IJSApiCefService::CreateBrowser), 3);
    EXPECT_EQ(slotOf(&IJSApiCefService::CurrentlyOn), 34);
    EXPECT_EQ(slotOf(&IJSApiCefService::PostTask), 35);
    EXPECT_EQ(slotOf(&IJSApiCefService::PostDelayedTask), 36);
    EXPECT_EQ(slotOf(&IJSApiCefService::CreatePostDataElement), 44);
    EXPECT_EQ(slotOf(&IJSApiCefService::CreatePostData), 45);
    EXPECT_EQ(slotOf(&IJSApiCefService::CreateRequest), 46);
    EXPECT_EQ(slotOf(&IJSApiCefService::CreateDictionaryValue), 49);
    EXPECT_EQ(slotOf(&IJSApiCefService::CreateValue), 50);
    EXPECT_EQ(slotOf(&IJSApiCefService::CreateRequestContext), 57);
    EXPECT_EQ(slotOf(&IJSApiCefService::TimeToTimeT), 58);
    EXPECT_EQ(slotOf(&IJSApiCefService::CreateLock), 70);
    EXPECT_EQ(slotOf(&IJSApiCefService::DeleteOnThread), 72);
    EXPECT_EQ(slotOf(&IJSApiCefService::RequireUIThread), 73);
    EXPECT_EQ(slotOf(&IJSApiCefService::RequireIOThread), 74);
    EXPECT_EQ(slotOf(&IJSApiCefTask::Execute), 3);
    EXPECT_EQ(slotOf(&IJSApiCefLock::Lock), 3);
    EXPECT_EQ(slotOf(&IJSApiCefLock::AssertLocked), 4);
    EXPECT_EQ(slotOf(&IJSApiCefLock::Unlock), 5);
}

// The accessor has to follow the engine through two runs, so a service pointer must be fetched
// again after a restart and not kept across a stop.
TEST(EngineServiceLifetime, NullWhileTheEngineIsStopped)
{
    EXPECT_EQ(GetJSApiCefService(), nullptr);
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    EXPECT_NE(GetJSApiCefService(), nullptr);
    hostsim::stopEngine();
    EXPECT_EQ(GetJSApiCefService(), nullptr);
    hostsim::startEngine(hostsim::EngineLayout::Qt);  // restartable in another layout
    ASSERT_NE(GetJSApiCefService(), nullptr);
    EXPECT_TRUE(GetJSApiCefService()->CurrentlyOn(0));  // the Qt thread is thread 0 now
    hostsim::stopEngine();
    EXPECT_EQ(GetJSApiCefService(), nullptr);
}

struct TimeCase {
    JSApiTime time;
    bool ok;
    // Also compared when the conversion fails; the failing cases expect 0.
    int64_t expected;
};

// Runs valid and impossible dates through the service, then checks the switch that makes it fail
// without touching its output.
TEST(EngineServiceTime, ConvertsCalendarFieldsAsUtc)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    IJSApiCefService *service = GetJSApiCefService();
    ASSERT_NE(service, nullptr);
    auto t = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        JSApiTime r;
        r.year = y; r.month = mo; r.dayOfMonth = d; r.hour = h; r.minute = mi; r.second = s; r.millisecond = ms;
        return r;
    };
    // The 999 milliseconds of the second case are dropped, not rounded: the result is the value of
    // 12:34:56 sharp. February 29 exists in 2000 but not in 1900, as a century year is a leap year
    // only when 400 divides it. The second before 1970 gives -1, so -1 is a valid time and only
    // the HRESULT tells failure.
    const TimeCase cases[] = {
        {t(1970, 1, 1, 0, 0, 0), true, 0},
        {t(2000, 2, 29, 12, 34, 56, 999), true, 951827696},
        {t(2038, 1, 19, 3, 14, 8), true, 2147483648LL},  // past 32 bits
        {t(1969, 12, 31, 23, 59, 59), true, -1},
        {t(2024, 2, 29, 0, 0, 0), true, 1709164800},
        {t(1601, 1, 1, 0, 0, 0), true, -11644473600LL},
        {JSApiTime(), false, 0},  // all zero: unspecified
        {t(2023, 2, 29, 0, 0, 0), false, 0},
        {t(1900, 2, 29, 0, 0, 0), false, 0},
        {t(2023, 13, 1, 0, 0, 0), false, 0},
        {t(2023, 4, 31, 0, 0, 0), false, 0},
        {t(2023, 1, 1, 24, 0, 0), false, 0},
    };
    for (const TimeCase &c : cases) {
        // Starts at a value no case expects, so a failing call has to write the 0 itself to pass.
        int64_t out = 12345;
        const HRESULT hr = service->TimeToTimeT(c.time, &out);
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.time.year << "-" << c.time.month << "-" << c.time.dayOfMonth;
        EXPECT_EQ(out, c.expected) << c.time.year << "-" << c.time.month << "-" << c.time.dayOfMonth;
    }

    hostsim::setTimeToTimeTLeavesOutput(true);
    int64_t untouched = 777;
    // The date is valid, so the failure comes from the switch alone, and the output keeps the 777.
    EXPECT_TRUE(FAILED(service->TimeToTimeT(t(2000, 1, 1, 0, 0, 0), &untouched)));
    EXPECT_EQ(untouched, 777);
    // Switched back here so that the setting does not reach tests that run later.
    hostsim::setTimeToTimeTLeavesOutput(false);
    hostsim::stopEngine();
}

TEST(EngineServiceFactories, ObjectsAreCountedAndRecordTheirCalls)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    IJSApiCefService *service = GetJSApiCefService();
    ASSERT_NE(service, nullptr);
    // A baseline rather than zero, since objects may already be live once the engine has started.
    const int64_t liveBefore = hostsim::liveFakeObjects();
    {
        // The inner block makes the smart pointers let go before the live count is compared with
        // the baseline again.
        qz_stdptr<IJSApiCefRequest> request;
        qz_stdptr<IJSApiCefPostData> postData;
        qz_stdptr<IJSApiCefPostDataElement> element;
        ASSERT_EQ(service->CreateRequest(request.receive()), S_OK);
        ASSERT_EQ(service->CreatePostData(postData.receive()), S_OK);
        ASSERT_EQ(service->CreatePostDataElement(element.receive()), S_OK);
        EXPECT_EQ(hostsim::fakeRefCountOf(request), 1);  // the caller's reference only
        EXPECT_EQ(hostsim::liveFakeObjects(), liveBefore + 3);

        request->SetURL(QStringLiteral("https://example.test/login"));
        request->SetMethod(QStringLiteral("POST"));
        const char body[] = "a=1";
        // The array has four bytes with its terminator; only the three characters are passed.
        element->SetToBytes(3, body);
        postData->AddElement(element);
        request->SetPostData(postData);
        EXPECT_EQ(request->GetURL(), QStringLiteral("https://example.test/login"));
        EXPECT_EQ(request->GetMethod(), QStringLiteral("POST"));
        // Zero-filled, so the three bytes read back end in a terminator and can be compared as a
        // string. The call returns the 3 bytes copied, not the 8 offered.
        char back[8] = {};
        EXPECT_EQ(element->GetBytes(sizeof back, back), 3u);
        EXPECT_STREQ(back, "a=1");
        EXPECT_EQ(hostsim::fakeRefCountOf(postData), 2);  // ours and the request's

        const auto calls = hostsim::fakeCallsOf(request);
        // Guards the index below. SetURL was the first call made on the request, so it has to be
        // the first recorded.
        ASSERT_GE(calls.size(), 2);
        EXPECT_EQ(calls[0].op, QStringLiteral("SetURL"));
        EXPECT_EQ(calls[0].detail, QStringLiteral("https://example.test/login"));
        EXPECT_EQ(calls[0].thread, -1);  // made on the test's thread, which is no engine thread

        // Calls made on an engine thread are recorded with it.
        std::atomic<bool> done{false};
        // The task holds a bare pointer; the smart pointer outside keeps the request alive until
        // the task has run.
        IJSApiCefRequest *raw = request.get();
        // Lives on the stack, so its AddRef and Release return fixed numbers and never delete it.
        // The price is that the test has to wait for the task before this block ends.
        struct Call : IJSApiCefTask {
            IJSApiCefRequest *request;
            std::atomic<bool> *done;
            HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
            uint32_t AddRef() override { return 2; }
            uint32_t Release() override { return 1; }
            HRESULT Execute() override
            {
                request->SetFlags(7);
                *done = true;
                return S_OK;
            }
        } call;
        call.request = raw;
        call.done = &done;
        ASSERT_EQ(service->PostTask(5, &call), S_OK);
        // Without this wait the engine could still use the task after it has left the stack.
        ASSERT_TRUE(hostsim::waitEngineIdle());
        ASSERT_TRUE(done);
        // SetFlags is still the last entry after the log has been read, so reading the call log
        // adds nothing to it.
        EXPECT_EQ(hostsim::fakeCallsOf(request).last().op, QStringLiteral("SetFlags"));
        EXPECT_EQ(hostsim::fakeCallsOf(request).last().thread, 5);
    }
    {
        // Follows a setting all the way: the dictionary goes into a value, the value into the
        // context as a preference, and the same mode string has to come back out through a second
        // value and dictionary.
        qz_stdptr<IJSApiCefDictionaryValue> dict;
        qz_stdptr<IJSApiCefValue> value;
        ASSERT_EQ(service->CreateDictionaryValue(dict.receive()), S_OK);
        ASSERT_EQ(service->CreateValue(value.receive()), S_OK);
        dict->SetString(QStringLiteral("mode"), QStringLiteral("fixed_servers"));
        EXPECT_TRUE(value->SetDictionary(dict));
        EXPECT_EQ(value->GetType(), JSApiCef::VTYPE_DICTIONARY);

        JSApiRequestContextSettings settings;
        settings.cachePath = QStringLiteral("/tmp/cache");
        qz_stdptr<IJSApiCefRequestContext> context;
        ASSERT_EQ(service->CreateRequestContext(settings, nullptr, context.receive()), S_OK);
        ASSERT_TRUE(context);
        EXPECT_EQ(context->GetCachePath(), QStringLiteral("/tmp/cache"));
        QString error;
        EXPECT_TRUE(context->SetPreference(QStringLiteral("proxy"), value, error));
        qz_stdptr<IJSApiCefValue> stored;
        ASSERT_EQ(context->GetPreference(QStringLiteral("proxy"), stored.receive()), S_OK);
        qz_stdptr<IJSApiCefDictionaryValue> storedDict;
        ASSERT_EQ(stored->GetDictionary(storedDict.receive()), S_OK);
        EXPECT_EQ(storedDict->GetString(QStringLiteral("mode")), QStringLiteral("fixed_servers"));

        // From here on a request context cannot be created; the call has to report failure and
        // leave the receiving pointer empty.
        hostsim::setCreateRequestContextFails(true);
        qz_stdptr<IJSApiCefRequestContext> none;
        EXPECT_TRUE(FAILED(service->CreateRequestContext(settings, nullptr, none.receive())));
        EXPECT_FALSE(none);
        hostsim::setCreateRequestContextFails(false);
    }
    // Holds only if references between the objects are dropped too: the request held the post
    // data, which was given the element.
    EXPECT_EQ(hostsim::liveFakeObjects(), liveBefore);
    hostsim::stopEngine();
    EXPECT_EQ(hostsim::liveFakeObjects(), 0);
}

TEST(EngineServiceLock, AssertLockedFailsLoudlyWhenNotHeld)
{
    // The failures provoked below are written to the log on purpose, so they are not echoed.
    hostsim::setLogEcho(false);
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    IJSApiCefService *service = GetJSApiCefService();
    qz_stdptr<IJSApiCefLock> lock;
    ASSERT_EQ(service->CreateLock(lock.receive()), S_OK);

    EXPECT_EQ(lock->Lock(), S_OK);
    EXPECT_EQ(lock->AssertLocked(), S_OK);
    EXPECT_EQ(hostsim::lockAssertionFailures(), 0);

    // Held by this thread, asserted from another.
    std::thread([&] { EXPECT_TRUE(FAILED(lock->AssertLocked())); }).join();
    // The lock was held, but by another thread, so holding counts per thread and not for the lock
    // as a whole.
    EXPECT_EQ(hostsim::lockAssertionFailures(), 1);
    EXPECT_EQ(lock->Unlock(), S_OK);

    EXPECT_TRUE(FAILED(lock->AssertLocked()));
    EXPECT_TRUE(FAILED(lock->Unlock()));  // refused, not undefined
    // One failure from the other thread, one from asserting after the unlock and one from
    // unlocking again: 1 + 1 + 1 = 3.
    EXPECT_EQ(hostsim::lockAssertionFailures(), 3);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("AssertLocked without holding the lock")));

    // Released before the stop, as the lock itself would count as a live object in the check
    // below.
    lock.clear();
    hostsim::stopEngine();
    EXPECT_EQ(hostsim::liveFakeObjects(), 0);
}

TEST(EngineServiceLock, ScopedGuardSerialisesThreads)
{
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    qz_stdptr<IJSApiCefLock> lock;
    ASSERT_EQ(GetJSApiCefService()->CreateLock(lock.receive()), S_OK);
    // A plain int, so that only the lock protects it: an update lost between threads leaves the
    // sum below 3 x 20000 = 60000.
    int shared = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            // Built and destroyed in each turn, so the lock is taken and given back 60000 times
            // and the threads can interleave.
            JSApiCefScopedLock guard(lock);
            ++shared;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(shared, 60000);
    // The guard asserts the lock after taking it, so this covers each of those turns as well.
    EXPECT_EQ(hostsim::lockAssertionFailures(), 0);
    lock.clear();
    hostsim::stopEngine();
}

TEST(EngineServiceLock, ScopedGuardCallsInOrderAndNothingWithoutALock)
{
    struct RecordingLock : IJSApiCefLock {
        std::vector<std::string> calls;
        HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
        // Reference calls are recorded as well, so the exact list below also proves that the guard
        // takes no reference. Whoever uses a guard has to keep the lock alive for as long as it
        // exists.
        uint32_t AddRef() override { calls.push_back("AddRef"); return 2; }
        uint32_t Release() override { calls.push_back("Release"); return 1; }
        HRESULT Lock() override { calls.push_back("Lock"); return S_OK; }
        HRESULT AssertLocked() override { calls.push_back("AssertLocked"); return S_OK; }
        HRESULT Unlock() override { calls.push_back("Unlock"); return S_OK; }
    } lock;
    { JSApiCefScopedLock guard(&lock); }
    EXPECT_EQ(lock.calls, (std::vector<std::string>{"Lock", "AssertLocked", "Unlock"}));
    { JSApiCefScopedLock guard(nullptr); }  // must not crash or call anything
}

// RequireUIThread / RequireIOThread count calls from the wrong thread.
class WrongThreadTest : public vtest::EngineLayoutTest {};

TEST_P(WrongThreadTest, CountsCallsOffTheRequiredThread)
{
    hostsim::setLogEcho(false);
    // The fixture has already started the engine in the layout under test, so the service must
    // exist here.
    IJSApiCefService *service = GetJSApiCefService();
    ASSERT_NE(service, nullptr);
    // One stack object is posted to both threads. Execute changes no member, so the two runs may
    // overlap, and waiting for the engine to go idle keeps the object alive until both are over.
    struct Require : IJSApiCefTask {
        IJSApiCefService *service;
        HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        HRESULT Execute() override
        {
            service->RequireUIThread();
            service->RequireIOThread();
            return S_OK;
        }
    } task;
    task.service = service;
    ASSERT_EQ(service->PostTask(0, &task), S_OK);
    ASSERT_EQ(service->PostTask(5, &task), S_OK);
    ASSERT_TRUE(hostsim::waitEngineIdle());
    // Each run makes both calls and one of them is right for its thread, so two runs leave one
    // fault per required thread.
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 1);  // from thread 5
    EXPECT_EQ(hostsim::wrongThreadCalls(5), 1);  // from thread 0

    std::thread([&] {
        service->RequireUIThread();
        service->RequireIOThread();
    }).join();
    // A thread that is not the engine's is wrong for both calls, so each counter goes from 1 to 2.
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 2);
    EXPECT_EQ(hostsim::wrongThreadCalls(5), 2);

    // The Qt thread is thread 0 only in the qt layout.
    service->RequireUIThread();
    // In the qt layout the call comes from thread 0 and the count stays at 2; in the separate
    // layout the Qt thread is foreign and it becomes 3.
    EXPECT_EQ(hostsim::wrongThreadCalls(0), qtLayout() ? 2 : 3);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("RequireIOThread called on thread")));
}

VTEST_ENGINE_LAYOUTS(WrongThreadTest);

} // namespace
