// The URL-to-path rules of a file mapping: the published examples, the
// refusals of everything that would leave the mapped folder, and links.
#include "base/vcomobject.h"
#include "resources/vceflocalfileresources.h"
#include "tests/resources/resources_support.h"
#include "tests/support/engine_fixture.h"

#include "hostsim/testing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// One URL and the path it must give. The name becomes part of the test's name, so it has to be
// unique and made of letters and digits.
struct PathCase {
    const char *name;
    const char *prefix;
    const char *directory;
    const char *url;
    const char *path;  // empty: refused
};

const PathCase kPathCases[] = {
    {"PlainRule", "app://res/", "C:/site", "app://res/a/b.js", "C:/site/a/b.js"},
    {"PrefixWithoutSlash", "app://res", "C:/site", "app://res/a/b.js", "C:/site/a/b.js"},
    {"PlainTextPrefixOvermatch", "app://res", "C:/site", "app://resources/x.js", "C:/site/urces/x.js"},
    {"QueryStaysInTheName", "app://res/", "C:/site", "app://res/a/b.js?v=2", "C:/site/a/b.js?v=2"},
    {"CorsProxyTakesTheFileName", "app://res/", "C:/site", "app://res/x/page.html?corsproxyParams=1",
     "C:/site/page.html"},
    {"HybridWithType", "app://res/", "C:/site", "app://res/any?openEnv=HYBRID&rezeroType=7", "C:/site/index-7.html"},
    {"HybridWithoutType", "app://res/", "C:/site", "app://res/any?openEnv=hybrid", "C:/site/index-.html"},
    {"EscapesStayUnderThePlainRule", "app://res/", "C:/site", "app://res/a%20b.html", "C:/site/a%20b.html"},
    {"EscapesDecodedUnderCorsProxy", "app://res/", "C:/site", "app://res/a%20b.html?corsproxyParams", "C:/site/a b.html"},
    {"BackslashDirectoryGetsASlash", "app://res/", "C:\\site\\", "app://res/a.js", "C:\\site\\/a.js"},
    {"UrlEqualToUnslashedPrefix", "app://res", "C:/site", "app://res", ""},
    {"ParentSegment", "app://res/", "C:/site", "app://res/../secret.txt", ""},
    {"NestedParentSegment", "app://res/", "C:/site", "app://res/a/../../secret.txt", ""},
    {"BackslashParent", "app://res/", "C:/site", "app://res/..\\secret.txt", ""},
    {"EncodedBackslashParent", "app://res/", "C:/site", "app://res/..%5Csecret.txt", ""},
    {"EncodedDots", "app://res/", "C:/site", "app://res/%2e%2e/secret.txt", ""},
    {"EncodedBackslashUnderCorsProxy", "app://res/", "C:/site", "app://res/..%5C..%5Cwin.ini?corsproxyParams", ""},
    {"HybridTypeClimbs", "app://res/", "C:/site", "app://res/x?openEnv=hybrid&rezeroType=../..", ""},
    {"EncodedNul", "app://res/", "C:/site", "app://res/a.html%00.png", ""},
    {"DriveLetter", "app://res/", "C:/site", "app://res/C:/Windows/win.ini", ""},
    {"UncPath", "app://res/", "C:/site", "app://res/\\\\server\\share\\x", ""},
    {"AbsolutePath", "app://res/", "C:/site", "app://res//etc/passwd", ""},
};

// These cases are pure string work: no engine is started and no file is touched, so Windows
// folders can be tested on any platform.
class PathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTable, ResolvesOrRefuses)
{
    const PathCase &c = GetParam();
    const VDirectoryProviderWrapper provider(c.prefix, c.directory);
    // A refusal is an empty result, so the empty path in the table compares directly and needs no
    // branch.
    EXPECT_EQ(provider.ResolveFilePath(c.url), std::string(c.path));
}

// Names each run after its case, as in Examples/PathTable.ResolvesOrRefuses/PlainRule, so a
// failure names the rule and not an index.
INSTANTIATE_TEST_SUITE_P(Examples, PathTable, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

TEST(PathRules, LongUrlsNameNothing)
{
    const VDirectoryProviderWrapper provider("app://res/", "/site");
    // The prefix has 10 characters, so the URL is 65546 long. Apart from its length it is an
    // ordinary name, so length alone must cause the refusal.
    const QString url = QStringLiteral("app://res/") + QString(64 * 1024, QLatin1Char('a'));
    EXPECT_TRUE(provider.ResolveFilePath(url.toStdString()).empty());
}

// The handler on a real folder: files, directories, links in and out.
class FileHandlerOnDisk : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        // Two separate folders: the site that is mapped and one outside it. The three links made
        // below cover a link to a file inside, a link to a file outside, and a linked directory
        // whose files lie outside although the name under it looks plain.
        ASSERT_TRUE(m_site.isValid() && m_outside.isValid());
        vrestest::writeFile(m_site.filePath(QStringLiteral("a/b.js")), "js");
        vrestest::writeFile(m_site.filePath(QStringLiteral("inner.txt")), "inner");
        vrestest::writeFile(m_outside.filePath(QStringLiteral("secret.txt")), "secret");
        ASSERT_EQ(::symlink(m_site.filePath(QStringLiteral("inner.txt")).toUtf8().constData(),
                            m_site.filePath(QStringLiteral("link-in.txt")).toUtf8().constData()),
                  0);
        ASSERT_EQ(::symlink(m_outside.filePath(QStringLiteral("secret.txt")).toUtf8().constData(),
                            m_site.filePath(QStringLiteral("link-out.txt")).toUtf8().constData()),
                  0);
        ASSERT_EQ(::symlink(m_outside.path().toUtf8().constData(),
                            m_site.filePath(QStringLiteral("dir-out")).toUtf8().constData()),
                  0);
    }

    // The handler's path for the URL, or empty when it refuses.
    QString resolve(const QString &url)
    {
        vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(url);
        auto *handler = new vbase::VJCQZ_RefCountWarp<VCefLocalFileResourceHandler>();
        // Init() does the check and its result is the verdict; the path is asked for only when it
        // succeeded. The path is taken before Release(), which gives up the one reference made
        // here.
        const bool ok = handler->Init(QStringLiteral("app://res/"), m_site.path(), nullptr, nullptr, r.get());
        const QString path = ok ? handler->GetFilePath() : QString();
        handler->Release();
        return path;
    }

    QTemporaryDir m_site;
    QTemporaryDir m_outside;
};

TEST_P(FileHandlerOnDisk, NamesTheCanonicalPathInsideTheFolder)
{
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // its canonical form. For link-in.txt the handler must name inner.txt, the target, and not the
    // link.
    const QString site = QFileInfo(m_site.path()).canonicalFilePath();
    EXPECT_EQ(resolve(QStringLiteral("app://res/a/b.js")), site + QStringLiteral("/a/b.js"));
    EXPECT_EQ(resolve(QStringLiteral("app://res/link-in.txt")), site + QStringLiteral("/inner.txt"));
    // A directory counts as found.
    EXPECT_EQ(resolve(QStringLiteral("app://res/a")), site + QStringLiteral("/a"));
}

TEST_P(FileHandlerOnDisk, RefusesWhatLeavesTheFolderWithOneLineEach)
{
    hostsim::clearLog();
    EXPECT_TRUE(resolve(QStringLiteral("app://res/link-out.txt")).isEmpty());
    EXPECT_TRUE(resolve(QStringLiteral("app://res/dir-out/secret.txt")).isEmpty());
    // Both temporary folders are made in the same parent, so this URL leads to a file that really
    // exists. The refusal is therefore about leaving the folder and not about a missing file.
    EXPECT_TRUE(resolve(QStringLiteral("app://res/../") + QFileInfo(m_outside.path()).fileName()
                        + QStringLiteral("/secret.txt"))
                    .isEmpty());
    EXPECT_EQ(hostsim::findLog(QStringLiteral("refused app://res/")).size(), 3);
    // A file that is not there is no refusal, just not found.
    EXPECT_TRUE(resolve(QStringLiteral("app://res/missing.js")).isEmpty());
    // The count stays at the three refusals above, which keeps the log line meaningful: an
    // ordinary miss must not look like an attempt to leave the folder.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("refused app://res/")).size(), 3);
}

// The engine opens the path the handler gives after the check; a link
// turned outwards in between must not take it there.
TEST_P(FileHandlerOnDisk, ALinkTurnedOutwardsAfterTheCheckStillGivesTheCheckedFile)
{
    const QString link = m_site.filePath(QStringLiteral("link-turned.txt"));
    ASSERT_EQ(::symlink(m_site.filePath(QStringLiteral("inner.txt")).toUtf8().constData(), link.toUtf8().constData()),
              0);
    vbase::qz_comptr<IJSApiCefRequest> r = vrestest::request(QStringLiteral("app://res/link-turned.txt"));
    auto *handler = new vbase::VJCQZ_RefCountWarp<VCefLocalFileResourceHandler>();
    // The check happens here, while the link still leads to inner.txt. What follows changes the
    // disk under a handler that has already accepted the URL.
    ASSERT_TRUE(handler->Init(QStringLiteral("app://res/"), m_site.path(), nullptr, nullptr, r.get()));
    // The old link has to go first, since symlink() fails when the name already exists.
    ASSERT_EQ(::unlink(link.toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(m_outside.filePath(QStringLiteral("secret.txt")).toUtf8().constData(),
                        link.toUtf8().constData()),
              0);
    // Opens what the handler gives now, as the engine would. A stored link name would read
    // "secret"; the path settled during Init() names inner.txt itself, so the turned link has no
    // effect on it.
    QFile opened(handler->GetFilePath());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray("inner"));
    handler->Release();
}

// Supplies the parameter of the disk tests, the engine thread layout. The path table above has its
// own instantiation and the long-URL test takes no parameter.
VTEST_ENGINE_LAYOUTS(FileHandlerOnDisk);

} // namespace
