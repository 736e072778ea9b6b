// Browsers the host asks the off-screen render target to create: made
// windowless through the engine service, heard by the client as any other
// browser; in both thread layouts.
#include "handler/vjscefclientdefault.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "base/vcomobject.h"
#include "objectmodel/vjsdeleteonthread.h"
#include "osr/vxcefosrhandler.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Holder = vbase::VComObject<VJSDeleteOnThread<VxCefOsrHandler, 0>>;

// Notes which browser it was told of and on which engine thread. The fields are atomic because the
// callback may run on an engine thread while the test polls them.
class CreatedClientBase : public VJSCefClientDefault {
public:
    HRESULT OnAfterCreated(IJSApiCefBrowser *browser) override
    {
        createdId = browser ? browser->GetIdentifier() : -1;
        createdOnThread = hostsim::currentEngineThread();
        // Raised last: a test that reads 1 here can rely on the id and thread stored above.
        ++created;
        return S_OK;
    }
    std::atomic<int> created{0};
    std::atomic<int> createdId{0};
    std::atomic<int> createdOnThread{-2};
};
using CreatedClient = vbase::VComObject<CreatedClientBase>;

class OsrCreate : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::clearServiceCreateBrowserCalls();
        holder.attach(Holder::CreateInstance());
        ASSERT_TRUE(holder->init());
        client.attach(CreatedClient::CreateInstance());
    }
    void TearDown() override
    {
        // The refusal switch is reset so that it does not reach the next test. The holder goes
        // while the engine still runs, since it is deleted on thread 0; the client goes after the
        // stop, so callbacks made until then still find it.
        hostsim::setServiceCreateBrowserRefuses(false);
        holder.clear();
        vtest::stopEngineExpectingClean();
        client.clear();
    }

    // A child-window record, as the host would hand it over.
    static JSApiWindowInfo childInfo()
    {
        JSApiWindowInfo info;
        // An ordinary child window with no windowless setting here, so the flag the tests find in
        // the service call was added on the way.
        info.SetAsChild(kParent, JSApiRect(0, 0, 320, 200));
        info.windowName = QStringLiteral("OsrCreated");
        return info;
    }

    void createOnEngine(const JSApiWindowInfo &info, const QString &url)
    {
        // The lambda takes its arguments by reference, which relies on runOnEngine returning only
        // once it has run.
        vtest::runOnEngine(0, [&] {
            holder->get()->CreateBrowser(client.get(), info, JSApiBrowserSettings(), url, nullptr, true, nullptr);
        });
    }

    // An invented value; the tests only compare it with the parent recorded later.
    static inline const HWND kParent = reinterpret_cast<HWND>(uintptr_t(0x4a10));
    vbase::qz_comptr<Holder> holder;
    vbase::qz_comptr<CreatedClient> client;
};

TEST_P(OsrCreate, MakesAWindowlessBrowserWithTheParentKeptThatTheClientHears)
{
    const QString url = QStringLiteral("https://pages.test/osr-created");
    createOnEngine(childInfo(), url);
    // OnAfterCreated can come after the call has returned, so the records are read only once it
    // was counted.
    ASSERT_TRUE(vtest::waitUntil([&] { return client->created.load() == 1; }));

    const auto calls = hostsim::serviceCreateBrowserCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].windowless);
    EXPECT_EQ(calls[0].parentWindow, kParent);
    EXPECT_EQ(calls[0].url, url);
    EXPECT_EQ(calls[0].client, static_cast<IJSApiCefClient *>(client.get()));
    EXPECT_EQ(calls[0].extraData, nullptr);
    EXPECT_EQ(calls[0].requestContext, nullptr);
    EXPECT_EQ(calls[0].fromThread, 0);
    ASSERT_NE(calls[0].browserId, 0);

    // One id ties the three views together: the service's call record, the client's callback and
    // the browser record.
    EXPECT_EQ(client->createdId.load(), calls[0].browserId);
    EXPECT_EQ(client->createdOnThread.load(), 0);
    const hostsim::BrowserRecord record = hostsim::browserRecord(calls[0].browserId);
    EXPECT_EQ(record.window, nullptr);  // off-screen: no native window
    EXPECT_EQ(record.parent, kParent);
    EXPECT_EQ(record.windowName, QStringLiteral("OsrCreated"));
    EXPECT_EQ(record.startUrl, url);
}

TEST_P(OsrCreate, ARefusedCreationMakesNothing)
{
    hostsim::setServiceCreateBrowserRefuses(true);
    const int before = hostsim::liveBrowsers();
    createOnEngine(childInfo(), QStringLiteral("https://pages.test/refused"));

    const auto calls = hostsim::serviceCreateBrowserCalls();
    // The request still reaches the service, already windowless; browser id 0 and the unchanged
    // number of live browsers show that nothing came of it.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].windowless);
    EXPECT_EQ(calls[0].browserId, 0);
    EXPECT_EQ(hostsim::liveBrowsers(), before);
    EXPECT_EQ(client->created.load(), 0);
}

VTEST_ENGINE_LAYOUTS(OsrCreate);

// Without an engine there is no service to ask: the call returns quietly.
TEST(OsrCreateNoEngine, ReturnsQuietlyWithoutTheEngineService)
{
    // An engine runs while the handler is made and initialised, then stops, so that
    // GetJSApiCefService gives null and only CreateBrowser meets the missing service.
    hostsim::startEngine(hostsim::EngineLayout::Qt);
    vbase::qz_comptr<Holder> holder;
    holder.attach(Holder::CreateInstance());
    ASSERT_TRUE(holder->init());
    hostsim::clearServiceCreateBrowserCalls();
    hostsim::stopEngine();
    ASSERT_EQ(GetJSApiCefService(), nullptr);

    vbase::qz_comptr<CreatedClient> client;
    client.attach(CreatedClient::CreateInstance());
    // Called directly, as no engine thread is left to run it on.
    holder->get()->CreateBrowser(client.get(), JSApiWindowInfo(), JSApiBrowserSettings(),
                                 QStringLiteral("https://pages.test/none"), nullptr, false, nullptr);
    EXPECT_TRUE(hostsim::serviceCreateBrowserCalls().isEmpty());
    EXPECT_EQ(client->created.load(), 0);

    // The handler goes on thread 0, so it needs an engine again.
    hostsim::startEngine(hostsim::EngineLayout::Qt);
    holder.clear();
    vtest::stopEngineExpectingClean();
}

} // namespace
