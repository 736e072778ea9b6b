/*
 * Exercises the host's entry points against a simulated host: hostsim setters put a state in
 * place, the zaduzid and vrt calls read it, and the hostsim recorders show which calls arrived and
 * with what arguments. The simulated state lies outside the tests, and exact counts and call lists
 * are compared, so each case depends on starting from the defaults with empty records. Most cases
 * check the default answer first, then change the state and ask again.
 */
#include "hostapi/plugin_info.h"
#include "hostapi/vrt.h"
#include "hostapi/zaduzid.h"
#include "hostsim/testing_host.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptCore, SecondDestroyIsAcceptedAndTheCoreIsGone)
{
    ASSERT_NE(zaduzid::GetLUMJSCore(), nullptr);
    zaduzid::DestroyLUMJSCore();
    // The second call finds no core left, yet it is accepted and counted like the first, which
    // gives the total of 2.
    zaduzid::DestroyLUMJSCore();
    EXPECT_EQ(hostsim::destroyLumJsCoreCount(), 2);
    EXPECT_EQ(zaduzid::GetLUMJSCore(), nullptr);

    // Destroying the core is not final in the simulation: marking it present makes the getter
    // return one again.
    hostsim::setLumJsCorePresent(true);
    EXPECT_NE(zaduzid::GetLUMJSCore(), nullptr);
}

TEST(ScriptCore, SwitchesAnswerThroughTheInterfaceAndCallsAreRecorded)
{
    hostsim::setLumJsCorePresent(false);
    EXPECT_EQ(zaduzid::GetLUMJSCore(), nullptr);
    hostsim::setLumJsCorePresent(true);

    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    ASSERT_NE(core, nullptr);
    EXPECT_FALSE(core->IsGlobalCacheEnabled());
    hostsim::setGlobalCacheEnabled(true);
    EXPECT_TRUE(core->IsGlobalCacheEnabled());
    // No context is known for this id, so the answer is null. The argument 4 is looked up again in
    // the call log below.
    EXPECT_EQ(core->GetBrowserContext(4), nullptr);

    // The filler runs on the caller's record when GetApiRootInfo is called, so the string and the
    // single added element must show up in root.
    hostsim::setApiRootInfoFiller([](ApiRootInfo &info) {
        info.hostString0 = QStringLiteral("filled");
        info.values.emplace_back();
    });
    ApiRootInfo root;
    EXPECT_EQ(core->GetApiRootInfo(root, 0), S_OK);
    EXPECT_EQ(root.hostString0, QStringLiteral("filled"));
    EXPECT_EQ(root.values.size(), 1u);

    // The pointer starts as a non-null dummy that is only compared, never dereferenced. Finding
    // null afterwards proves that the failing call itself cleared the output.
    IJSApiCefResourceRequestHandlerChain *chain = reinterpret_cast<IJSApiCefResourceRequestHandlerChain *>(1);
    EXPECT_EQ(core->CreateResourceRequestHandler(&chain), E_FAIL);
    EXPECT_EQ(chain, nullptr);

    const auto calls = hostsim::lumJsCoreCalls();
    QStringList ops;
    for (const auto &c : calls)
        ops << c.op;
    // Calls are logged in order, one entry per call: the cache switch was asked twice, before and
    // after it was turned on. Fetching the core and the hostsim setters leave no entry, so index 2
    // is the GetBrowserContext call.
    EXPECT_EQ(ops, (QStringList{"IsGlobalCacheEnabled", "IsGlobalCacheEnabled", "GetBrowserContext",
                                "GetApiRootInfo", "CreateResourceRequestHandler"}));
    EXPECT_EQ(calls[2].args, QVariantList{4});
}

TEST(BrowserCreation, CallIsRecordedWithItsArguments)
{
    JSApiWindowInfo w;
    w.SetAsPopup(nullptr, QStringLiteral("DevTool"));
    JSApiBrowserSettings s;
    s.windowlessFrameRate = 15;
    // Made-up addresses that serve only as identities: the test compares them with the recorded
    // pointers and does not look behind them.
    auto *client = reinterpret_cast<IJSApiCefClient *>(0x100);
    auto *context = reinterpret_cast<IJSApiCefRequestContext *>(0x200);
    hostsim::setCreateBrowserResult(7);

    const int32_t rc = zaduzid::CreateWebBrowserWithJSApi(w, client, QStringLiteral("https://example.com/"), s,
                                                          ApiRootInfo(), context, nullptr, true, nullptr,
                                                          nullptr, 3);
    EXPECT_EQ(rc, 7);
    const auto calls = hostsim::createBrowserCalls();
    // Must stop the test on a mismatch, since the checks below index calls[0].
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].windowInfo.windowName, QStringLiteral("DevTool"));
    // This style was not set here directly; it comes from SetAsPopup above, so the window record
    // has to reach the host complete.
    EXPECT_EQ(calls[0].windowInfo.style, 0x16CF0000u);
    EXPECT_EQ(calls[0].client, client);
    EXPECT_EQ(calls[0].url, QStringLiteral("https://example.com/"));
    EXPECT_EQ(calls[0].settings.windowlessFrameRate, 15);
    EXPECT_EQ(calls[0].requestContext, context);
    // The true passed as eighth argument and the 3 passed as eleventh. Checking both guards
    // against arguments changing places in the long parameter list.
    EXPECT_TRUE(calls[0].jsApiClientMode);
    EXPECT_EQ(calls[0].clientMode, 3);
}

TEST(WebviewTrace, NullSwitchAndAnswers)
{
    IVJSWebviewTrace *trace = zaduzid::GetWebviewTrace(QString());
    ASSERT_NE(trace, nullptr);
    hostsim::setWebviewTraceAnswer({{QStringLiteral("webState"), 3}});
    // Output parameter: QueryEvent fills the caller's map with the answer set above.
    QVariantMap answer;
    trace->QueryEvent(QStringLiteral("InitBrowser"), QStringLiteral("id-1"), {}, answer);
    EXPECT_EQ(answer.value(QStringLiteral("webState")).toInt(), 3);
    EXPECT_EQ(hostsim::webviewTraceCalls().last().traceId, QStringLiteral("id-1"));

    // The getter can return null, so callers have to test the pointer before using it.
    hostsim::setWebviewTracePresent(false);
    EXPECT_EQ(zaduzid::GetWebviewTrace(QString()), nullptr);
}

TEST(FeatureBits, SupportedOnlyWhenEveryBitIsOn)
{
    EXPECT_FALSE(zaduzid::isSupported(8));
    hostsim::setSupportedFeatures(8 | 0x40000);
    struct Row { uint64_t bits; bool supported; };
    // With 8 and 0x40000 on, each alone and both together are supported. 8 | 4 is refused because
    // 4 is off, even though 8 is on. An empty mask also counts as unsupported, although it has no
    // bit that is off.
    for (const Row r : {Row{8, true}, Row{0x40000, true}, Row{8 | 0x40000, true}, Row{4, false},
                        Row{8 | 4, false}, Row{0, false}})
        EXPECT_EQ(zaduzid::isSupported(r.bits), r.supported) << std::hex << r.bits;
}

TEST(Runtime, ProductValuesAndFeatures)
{
    // Starts as true so that the false below must have been written by the failed read.
    bool ok = true;
    EXPECT_TRUE(vrt::vcmc::value(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value"), &ok)
                    .isEmpty());
    EXPECT_FALSE(ok);
    hostsim::setProductValue(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value"),
                             QStringLiteral("suite"));
    EXPECT_EQ(vrt::vcmc::value(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value"), &ok),
              QStringLiteral("suite"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(vrt::vcmc::value(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value")),
              QStringLiteral("suite"));
    // The three reads are the failed one, the one with the ok flag and the one without it, so a
    // read that finds nothing is counted too.
    EXPECT_EQ(hostsim::productValueReads(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value")), 3);

    EXPECT_FALSE(vrt::vcmc::support(QStringLiteral("EmbedderStandardFontFamily")));
    hostsim::setProductFeature(QStringLiteral("EmbedderStandardFontFamily"), true);
    EXPECT_TRUE(vrt::vcmc::support(QStringLiteral("EmbedderStandardFontFamily")));

    const QString key = vrt::vcc::pluginPerfix() + QStringLiteral("cef/enableDevMode");
    // An unset key gives back the default passed in, here an invalid QVariant, which tells a
    // missing value from one stored as false.
    EXPECT_FALSE(vrt::vcc::value(key, QVariant(), vrt::vcc::ReadOptions()).isValid());
    hostsim::setConfigValue(key, true);
    EXPECT_TRUE(vrt::vcc::value(key).toBool());
}

TEST(Runtime, FoldersDefaultUnderTheConfigFolderAndCanBeSet)
{
    const QString config = vtest::configHome();
    // Needed for the checks below to mean anything: startsWith is true for every string when the
    // prefix is empty.
    ASSERT_FALSE(config.isEmpty());
    EXPECT_TRUE(vrt::dirs::tessarinHome().startsWith(config));
    EXPECT_TRUE(vrt::dirs::frameworks().startsWith(config));
    EXPECT_TRUE(vrt::dirs::frameworks(QStringLiteral("fw")).endsWith(QStringLiteral("/fw")));
    // Without a flattening function the path comes back unchanged; with the one installed below,
    // /addons becomes /flat/addons.
    EXPECT_EQ(vrt::dirs::getPathFlattening(QStringLiteral("/addons")), QStringLiteral("/addons"));
    EXPECT_FALSE(vrt::info::version().isEmpty());
    EXPECT_FALSE(vrt::appName().isEmpty());

    hostsim::setTessarinHome(QStringLiteral("/h"));
    hostsim::setFrameworksDir(QStringLiteral("/f"));
    hostsim::setVersion(QStringLiteral("1.2"));
    hostsim::setAppName(QStringLiteral("app"));
    hostsim::setPathFlattening([](const QString &p) { return QStringLiteral("/flat") + p; });
    EXPECT_EQ(vrt::dirs::tessarinHome(), QStringLiteral("/h"));
    EXPECT_EQ(vrt::dirs::frameworks(), QStringLiteral("/f"));
    EXPECT_EQ(vrt::info::version(), QStringLiteral("1.2"));
    EXPECT_EQ(vrt::appName(), QStringLiteral("app"));
    EXPECT_EQ(vrt::dirs::getPathFlattening(QStringLiteral("/addons")), QStringLiteral("/flat/addons"));

    // A null string removes the override, and the default under the config folder applies again.
    hostsim::setTessarinHome(QString());
    EXPECT_TRUE(vrt::dirs::tessarinHome().startsWith(config));
}

} // namespace
