// The auth strings of a handler: registered with the host's account
// extension before creation, bound to the browser when it arrives, and in
// script-API client mode tracked when it closes; never in a log line or a
// trace.
#include "handler/vxcefhandler.h"
#include "hostsim/testing_host.h"
#include "tests/lifespan/lifespan_fixture.h"

#include <gtest/gtest.h>

using namespace lifespantest;

namespace {

// Drives a handler through registration, browser creation and close, then reads back what the
// simulated host recorded of its extension calls. The recordings and the host's answer sit behind
// free functions in hostsim, outside the fixture, so the fixture clears the recordings before each
// test and resets the answer after it. Its tear-down also searches the log lines and traces for
// the two strings, which puts every test here under that check whatever else it asserts.
const QString kFirst = QStringLiteral("first-8c1d-secret");
const QString kSecond = QStringLiteral("second-77ab-secret");
const QString kPage = QStringLiteral("https://auth.test/page?ticket=1");

class AuthInfo : public FakeEngineTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so calls it may cause are wiped by the two clears below.
        FakeEngineTest::SetUp();
        hostsim::clearOrvExtensionCalls();
        hostsim::clearWebviewTraceCalls();
    }
    void TearDown() override
    {
        expectNoAuthStringOutside();
        // The registration test leaves the answer at false; without this reset it would carry over
        // into later tests.
        hostsim::setOrvExtensionAnswer(true);
        FakeEngineTest::TearDown();
    }
    // Neither string in any log line or trace of the test.
    void expectNoAuthStringOutside()
    {
        for (const hostsim::LogLine &line : hostsim::logLines())
            for (const QString &secret : {kFirst, kSecond})
                EXPECT_FALSE(line.message.contains(secret) || line.tag.contains(secret)) << line.message.toStdString();
        for (const hostsim::TraceCall &call : hostsim::webviewTraceCalls())
            for (const QString &secret : {kFirst, kSecond})
                for (const QVariant &value : call.data)
                    EXPECT_FALSE(value.toString().contains(secret));
    }
};

// Reduces the calls to their names in order, so that one comparison covers count, order and kind.
QStringList ops(const QVector<hostsim::HostCall> &calls)
{
    QStringList out;
    for (const hostsim::HostCall &c : calls)
        out << c.op;
    return out;
}

TEST_P(AuthInfo, RegisterCallsTheHostOnlyWithAFirstString)
{
    auto handler = makeHandler();
    EXPECT_EQ(handler->registerAuthInfo(), S_OK);
    // A second string alone must not trigger the call: the first one decides.
    handler->setAuthInfo(QString(), kSecond);
    EXPECT_EQ(handler->registerAuthInfo(), S_OK);
    EXPECT_TRUE(hostsim::orvExtensionCalls().isEmpty());

    handler->setAuthInfo(kFirst, kSecond);
    hostsim::setOrvExtensionAnswer(false);
    EXPECT_EQ(handler->registerAuthInfo(), S_OK) << "the host's answer is not used";
    const QVector<hostsim::HostCall> calls = hostsim::orvExtensionCalls();
    // Stops the test here on a mismatch, since the lines below index the list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].op, QStringLiteral("registerAuthInfo"));
    EXPECT_EQ(calls[0].args, (QVariantList{kFirst, kSecond, QVariant::fromValue<quintptr>(0)}));
}

struct ModeCase {
    int mode;
    bool tracked;
};

TEST_P(AuthInfo, TheBrowserIsBoundWhenItArrivesAndTrackedAtCloseInScriptApiModes)
{
    for (const ModeCase c : {ModeCase{1, false}, ModeCase{2, true}, ModeCase{3, true}}) {
        // Each round needs an empty recording: mode 1 leaves one call, so mode 2 would otherwise
        // see three names instead of two.
        hostsim::clearOrvExtensionCalls();
        BrowserSet set(11);
        vbase::qz_comptr<vtest::RecordingFrame> frame = vtest::makeFake<vtest::RecordingFrame>(1, true, kPage);
        set.browser->setMainFrame(frame.get());
        auto handler = makeHandler(c.mode);
        handler->setAuthInfo(kFirst, kSecond);
        runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
        runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });

        const QVector<hostsim::HostCall> calls = hostsim::orvExtensionCalls();
        QStringList expected{QStringLiteral("associateAuthInfoId")};
        if (c.tracked)
            expected << QStringLiteral("reportTrackAuthInfo");
        ASSERT_EQ(ops(calls), expected) << c.mode;
        EXPECT_EQ(calls[0].args, (QVariantList{11, kFirst, kSecond}));
        EXPECT_EQ(calls[0].thread, 0);
        if (c.tracked) {
            // The query of kPage must survive here, although the auth strings may not show up in
            // logs.
            EXPECT_EQ(calls[1].args, (QVariantList{11, kPage})) << "the host gets the URL as it is";
        }
        handler.clear();
        set.unlink();
    }
}

TEST_P(AuthInfo, ABrowserWithoutMainFrameIsTrackedWithAnEmptyUrl)
{
    BrowserSet set(12);
    // No auth strings are set, yet the bind call is still expected below.
    auto handler = makeHandler(2);
    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
    runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });
    const QVector<hostsim::HostCall> calls = hostsim::orvExtensionCalls();
    ASSERT_EQ(ops(calls), (QStringList{QStringLiteral("associateAuthInfoId"), QStringLiteral("reportTrackAuthInfo")}));
    // QString compares null and empty as equal, so either form passes.
    EXPECT_EQ(calls[1].args, (QVariantList{12, QString()}));
    handler.clear();
    set.unlink();
}

// The TEST_P bodies run only through this instantiation, once per engine layout.
VTEST_ENGINE_LAYOUTS(AuthInfo);

} // namespace
