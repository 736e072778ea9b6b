/*
 * Pins the folder getPluginPath returns for each kind, against a simulated host whose home is a
 * fresh temporary directory. The fixture sets home, version and application name before each test,
 * and these reappear as path segments in the expected values. Tests that pass true as the second
 * argument also look at the disk, because that flag asks for the folder to be made.
 */
#include "browserhost/plugin_path.h"
#include "hostsim/testing_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class PluginPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        hostsim::setTessarinHome(m_home.path());
        hostsim::setVersion(QStringLiteral("6.2.0"));
        hostsim::setAppName(QStringLiteral("rezero"));
    }
    QTemporaryDir m_home;
};

TEST_F(PluginPathTest, PathsByKind)
{
    // Kind 0 ends in the given name, or in the application name when that is empty: "vcef" gives
    // .../6.2.0/vcef, an empty name .../6.2.0/rezero. Kind 3 gets a name to show that it has no
    // effect.
    const QString base = m_home.path() + QStringLiteral("/orv");
    struct Case {
        int kind;
        QString name;
        QString expected;
    } cases[] = {
        {0, QString(), base + "/addons/list/win-arm64ec/6.2.0/rezero"},
        {0, QStringLiteral("vcef"), base + "/addons/list/win-arm64ec/6.2.0/vcef"},
        {1, QString(), base + "/addons/list/win-arm64ec/6.2.0"},
        {2, QString(), base + "/addons/pool/win-arm64ec"},
        {3, QStringLiteral("ignored"), base + "/addons/data/win-arm64ec"},
        {8, QString(), base + "/addons/list/win-arm64ec/6.2.0/zizeradiz"},
        {9, QString(), base + "/addons/listV2/win-arm64ec/6.2.0"},
        {10, QString(), base + "/addons/listV3/win-arm64ec/6.2.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(getPluginPath(c.kind, false, c.name), c.expected);
    }
}

TEST_F(PluginPathTest, UnknownKindsAreEmptyAndCreateNothing)
{
    // Covers a negative kind, the gap between 4 and 8, and values past 10. Creation is requested,
    // so a folder made by mistake would show up in the directory listing below.
    for (int kind : {-1, 5, 6, 7, 11, 100}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(getPluginPath(kind, true, QStringLiteral("x")).isEmpty());
    }
    EXPECT_TRUE(QDir(m_home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(PluginPathTest, MakePathCreatesTheFolder)
{
    const QString path = getPluginPath(3, true, QString());
    EXPECT_TRUE(QDir(path).exists());
}

TEST_F(PluginPathTest, FrameworksKindUsesFlattening)
{
    hostsim::setFrameworksDir(m_home.path() + QStringLiteral("/fw"));
    hostsim::setPathFlattening([](const QString &p) { return p + QStringLiteral("_flat"); });
    // The suffix lands after "addons", which shows that flattening gets the complete path;
    // flattening the base alone would give /fw_flat/addons.
    EXPECT_EQ(getPluginPath(4, false, QStringLiteral("ignored")), m_home.path() + "/fw/addons_flat");
}

TEST_F(PluginPathTest, ProductNameReadOnce)
{
    hostsim::setProductValue(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value"),
                             QStringLiteral("zen"));
    // Holds only if no product name is remembered from an earlier call: a kept "orv" would fail
    // here.
    EXPECT_EQ(getPluginPath(2, false, QString()), m_home.path() + "/zen/addons/pool/win-arm64ec");
    hostsim::setProductValue(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value"),
                             QStringLiteral("other"));
    // Still "zen" after the host's value changed, and the read count of 1 confirms that the second
    // call did not ask again.
    EXPECT_EQ(getPluginPath(2, false, QString()), m_home.path() + "/zen/addons/pool/win-arm64ec");
    EXPECT_EQ(hostsim::productValueReads(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value")), 1);
}

} // namespace
