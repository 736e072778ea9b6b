// Favicons of a web view: local mappings, decoding of real image bytes,
// downloads from a loopback server, and what bad input leaves behind.

#include "hostsim/testing.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "tests/support/http_server.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

namespace {

using vtest::HttpResponse;

// ---- real bytes, made with Qt ----

QByteArray encoded(const QImage &image, const char *format)
{
    // The buffer writes straight into bytes, so the array is complete once write() returns. If Qt
    // has no writer for the format, the expectation prints the format and Qt's error.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

QImage square(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    // The remainder keeps the red part within 0 to 254, which QColor requires. A side of 16 gives
    // 320 % 255 = 65, and a side of 32 gives 640 % 255 = 130.
    image.fill(QColor(20 * side % 255, 100, 200));
    return image;
}

QByteArray png(int side) { return encoded(square(side), "png"); }

// One ICO with an image per side, from the single-image ICOs Qt writes:
// a directory of all their entries, then their image data.
QByteArray ico(const QList<int> &sides)
{
    QList<QByteArray> entries, images;
    for (int side : sides) {
        const QByteArray one = encoded(square(side), "ico");
        // An ICO has a 6 byte header followed by 16 byte entries, and an entry holds the offset of
        // its image data at byte 12. For the only entry that is byte 18 of the file.
        const quint32 offset = qFromLittleEndian<quint32>(one.constData() + 6 + 12);
        entries << one.mid(6, 16);
        // With a single image in the file, its data runs from the offset to the end.
        images << one.mid(int(offset));
    }
    // The header is three little-endian 16 bit values: a reserved zero, the type, which is 1 for
    // icons, and the number of images.
    QByteArray out(6, '\0');
    qToLittleEndian<quint16>(1, out.data() + 2);
    qToLittleEndian<quint16>(quint16(sides.size()), out.data() + 4);
    // Image data starts after the header and all the entries. For two sides that is 6 + 32 = 38.
    quint32 at = quint32(6 + 16 * sides.size());
    for (int i = 0; i < sides.size(); ++i) {
        QByteArray entry = entries[i];
        // Only the size at byte 8 and the offset at byte 12 are rewritten; width, height and depth
        // stay as Qt wrote them. The running offset grows by each image's length, so the images
        // must be appended below in the same order as their entries.
        qToLittleEndian<quint32>(quint32(images[i].size()), entry.data() + 8);
        qToLittleEndian<quint32>(at, entry.data() + 12);
        out += entry;
        at += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        out += image;
    return out;
}

// A 16 and a 32 pixel image; those broken have their data past the end.
QByteArray icoWithBrokenImages(bool firstToo = true)
{
    // The loop overwrites the offset field of an entry, at byte 18 for the first and 34 for the
    // second, with 16 MiB, far past the end of the file. With firstToo false it starts at the
    // second entry, and the 16 pixel image stays readable.
    QByteArray out = ico({16, 32});
    for (int i = firstToo ? 0 : 1; i < 2; ++i)
        qToLittleEndian<quint32>(0x1000000, out.data() + 6 + 16 * i + 12);
    return out;
}

const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                        "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
// The same picture, but its first bytes are no longer "<svg", which sends it down another decoding
// path. Building it from kSvg works because variables of one source file are initialised in the
// order they are defined.
const QByteArray kSvgWithDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kSvg;

QList<int> sidesOf(const QList<QIcon> &icons)
{
    // Flattens the sizes of all icons into one list, in the order Qt reports them. A null icon
    // adds nothing, so an empty result can mean no icons or only empty ones.
    QList<int> sides;
    for (const QIcon &icon : icons)
        for (const QSize &size : icon.availableSizes())
            sides << size.width();
    return sides;
}

// The lines the favicon code writes.
int faviconLogLines()
{
    // A line that matches both texts counts once, because the two checks are joined by an or.
    int n = 0;
    for (const hostsim::LogLine &line : hostsim::logLines())
        if (line.message.contains(QLatin1String("favicon"), Qt::CaseInsensitive)
            || line.message.contains(QLatin1String("icoToQicon")))
            ++n;
    return n;
}

// The receivers of a signal, read through QObject's protected counter.
struct ReceiverCount : QObject {
    static int of(const QObject *sender, const char *signal)
    {
        // receivers() is declared in QObject, so the member pointer has the type of a QObject
        // member and can be applied to any sender. Naming it through ReceiverCount is what passes
        // the protected access check.
        return (sender->*(&ReceiverCount::receivers))(signal);
    }
};

// Gives each test a web view of its own, a loopback server, a temporary folder to map, and a
// record of the faviconChange signals. The tests call the view's private object directly, so no
// engine browser is needed.
class FaviconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both flags are global to the simulated host, and some tests change them. Setting them
        // here, before the view is made, gives each test the same start.
        hostsim::setThreadTimingPresent(true);
        hostsim::setThreadTimingFinished(true);
        ASSERT_TRUE(m_root.isValid());
        m_dir = m_root.path() + QStringLiteral("/map/");
        ASSERT_TRUE(QDir().mkpath(m_dir));
        m_view = vtest::makeWebView();
        d = m_view->webViewPrivate();
        // The view's network manager is reached as a child object. Its replies are its children in
        // turn, and downloading() relies on that.
        m_manager = d->findChild<QNetworkAccessManager *>();
        ASSERT_NE(m_manager, nullptr);
        QObject::connect(m_view.get(), &VxCefWebView::faviconChange,
                         [this](const QList<QIcon> &icons) { m_signals << icons; });
    }

    void TearDown() override
    {
        // A test may have reset the view already, in which case this does nothing. The pump then
        // runs deletions the view left queued, while the server and the folder still exist.
        m_view.reset();
        vtest::pumpEvents();
    }

    void write(const QString &path, const QByteArray &bytes)
    {
        // QFile does not create missing folders, so the parent is made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    void report(const QString &url) { d->OnFaviconURLChange({url}); }

    // A reply remains a child of the manager until it is deleted, so this stays true after the
    // last byte has arrived and until the reply has been handled and destroyed.
    bool downloading() const { return !m_manager->findChildren<QNetworkReply *>().isEmpty(); }

    // Until every reply has been handled (and deleted).
    void waitForReplies()
    {
        // The 40 s limit lies well above the 15 s download deadline, so a download cut off by the
        // deadline still ends within the wait.
        ASSERT_TRUE(vtest::waitUntil([this] { return !downloading(); }, std::chrono::seconds(40)));
        vtest::pumpEvents();
    }

    // An icon from a mapping, so that "unchanged" means something.
    void seedFromDisk(int side)
    {
        write(m_root.path() + QStringLiteral("/seed/seed.png"), png(side));
        const QPair<QString, QString> seed(QStringLiteral("https://seed.test/"), m_root.path() + QStringLiteral("/seed/"));
        d->addLocalFaviconMapping({seed});
        report(QStringLiteral("https://seed.test/seed.png"));
        // The mapping is taken away again while the icon stays, so later reports in the test
        // cannot be answered from the seed folder. The recorded signal is dropped as well, which
        // lets tests count from zero.
        d->removeLocalFaviconMapping({seed});
        ASSERT_EQ(sidesOf(d->getFavicons()), QList<int>{side});
        m_signals.clear();
    }

    QTemporaryDir m_root;
    QString m_dir;  // the mapped folder, with its trailing slash
    vtest::LoopbackHttpServer m_server;
    std::unique_ptr<VxCefWebView> m_view;
    VxCefWebViewPrivate *d = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QList<QList<QIcon>> m_signals;
};

// ---- local mappings ----

constexpr int kDiskSide = 5;
// The two sides differ so that an icon's width tells where it came from: 5 for the mapped folder,
// 7 for the server.
constexpr int kNetworkSide = 7;

struct MappingCase {
    const char *name;
    const char *tail;        // the favicon URL after the mapped prefix; {prefix} stands for it
    const char *file;        // written below the mapped folder (PNG), or null
    const char *link;        // a symbolic link below the mapped folder, or null
    const char *linkTarget;  // relative to the test's root
    QByteArray (*content)(); // of file; null: a PNG of the disk side
    // True expects a 5 pixel icon and no request. False expects the mapping to be passed over and
    // the same URL to be downloaded, giving a 7 pixel icon and one request.
    bool fromDisk;
};

// The explicit length is that of the text without its terminator. The same bytes serve the
// mapping, decoding and bad input tables.
QByteArray garbage() { return QByteArray("not an image at all", 19); }
QByteArray aboveTheCap()
{
    // Starts with a complete PNG, so the size is the only thing that can rule the file out: 1 MiB
    // of padding puts it above the cap by the length of the PNG.
    QByteArray bytes = png(kDiskSide);
    bytes.append(QByteArray(1024 * 1024, '\0'));
    return bytes;
}

// In the first row the query is part of the file name, so the file on disk is really called
// "icon.png?v=2". In the second only the leading prefix is replaced, and its repetition inside the
// path stays as it is.
const MappingCase kMappingCases[] = {
    {"PrefixThenPathAndQuery", "img/icon.png?v=2", "img/icon.png?v=2", nullptr, nullptr, nullptr, true},
    {"PrefixTwice", "x/{prefix}y.png", "x/{prefix}y.png", nullptr, nullptr, nullptr, true},
    {"LinkInsideTheFolder", "alias.png", "real.png", "alias.png", "map/real.png", nullptr, true},
    {"TraversalOut", "../outside.png", nullptr, nullptr, nullptr, nullptr, false},
    {"LinkOut", "link.png", nullptr, "link.png", "outside.png", nullptr, false},
    {"MissingFile", "none.png", nullptr, nullptr, nullptr, nullptr, false},
    {"NotAnImage", "bad.png", "bad.png", nullptr, nullptr, &garbage, false},
    {"FileAboveTheCap", "big.png", "big.png", nullptr, nullptr, &aboveTheCap, false},
};

// googletest calls this to print a parameter, which puts the case's name into failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const MappingCase &c, std::ostream *os) { *os << c.name; }

class FaviconMapping : public FaviconTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(FaviconMapping, Table)
{
    const MappingCase &c = GetParam();
    // The mapped prefix is an address of the test server, so a mapping that does not apply shows
    // up as a request that can be counted.
    const QString prefix = m_server.url(QStringLiteral("/app/"));
    HttpResponse network;
    network.body = png(kNetworkSide);
    m_server.setFallback(network);
    // Written for every row with the disk side. If a path or link out of the folder were followed,
    // the icon would be 5 pixels wide and the rows expecting 7 would fail.
    write(m_root.path() + QStringLiteral("/outside.png"), png(kDiskSide));
    auto expand = [&](const char *text) { return QString::fromLatin1(text).replace(QStringLiteral("{prefix}"), prefix); };
    // An expanded {prefix} brings a double slash into the path. cleanPath folds it into one, so
    // the file is written under the tidy path.
    if (c.file)
        write(QDir::cleanPath(m_dir + expand(c.file)), c.content ? c.content() : png(kDiskSide));
    if (c.link) {
        ASSERT_TRUE(QFile::link(m_root.path() + QLatin1Char('/') + QLatin1String(c.linkTarget),
                                m_dir + QLatin1String(c.link)));
    }

    d->addLocalFaviconMapping({{prefix, m_dir}});
    report(prefix + expand(c.tail));
    waitForReplies();

    // One report gives one signal whichever source answers, and the stored icons are the ones that
    // were announced.
    ASSERT_EQ(m_signals.size(), 1);
    EXPECT_EQ(sidesOf(m_signals.first()), QList<int>{c.fromDisk ? kDiskSide : kNetworkSide});
    EXPECT_EQ(sidesOf(d->getFavicons()), sidesOf(m_signals.first()));
    EXPECT_EQ(m_server.requests().size(), c.fromDisk ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaviconMapping, ::testing::ValuesIn(kMappingCases),
                         [](const ::testing::TestParamInfo<MappingCase> &info) { return std::string(info.param.name); });

TEST_F(FaviconTest, AFailingMappingGivesWayToTheNextOne)
{
    const QString prefix = QStringLiteral("https://icons.test/");
    const QString second = m_root.path() + QStringLiteral("/second/");
    // Only the second folder gets the file. Both mappings share the prefix, so the first one
    // matches the URL, finds nothing and must hand over. The side of 9 appears in no other source
    // here.
    write(second + QStringLiteral("a.png"), png(9));
    d->addLocalFaviconMapping({{prefix, m_dir}, {prefix, second}});
    report(prefix + QStringLiteral("a.png"));
    EXPECT_EQ(sidesOf(d->getFavicons()), QList<int>{9});
    EXPECT_FALSE(downloading());
}

TEST_F(FaviconTest, TheSameMappingAddedTwiceAndRemovedOnceLeavesOne)
{
    const QPair<QString, QString> mapping(QStringLiteral("https://icons.test/"), m_dir);
    write(m_dir + QStringLiteral("a.png"), png(kDiskSide));
    // Mappings are kept as a list with duplicates. Two additions and one removal leave one entry,
    // which still answers the report below from disk; the second removal takes the last.
    d->addLocalFaviconMapping({mapping, mapping});
    d->removeLocalFaviconMapping({mapping});
    report(QStringLiteral("https://icons.test/a.png"));
    EXPECT_EQ(m_signals.size(), 1);
    EXPECT_FALSE(downloading());

    d->removeLocalFaviconMapping({mapping});
    report(m_server.url(QStringLiteral("/a.png")));  // unmapped now: downloaded
    EXPECT_TRUE(downloading());
    waitForReplies();
    EXPECT_EQ(m_server.requests(), QStringList{QStringLiteral("/a.png")});
}

TEST_F(FaviconTest, ClearedMappingsAreNotUsedAndLeaveTheIcons)
{
    const QPair<QString, QString> mapping(QStringLiteral("https://icons.test/"), m_dir);
    write(m_dir + QStringLiteral("a.png"), png(kDiskSide));
    d->addLocalFaviconMapping({mapping});
    report(QStringLiteral("https://icons.test/a.png"));
    d->clearLocalFaviconMapping();
    EXPECT_EQ(sidesOf(d->getFavicons()), QList<int>{kDiskSide});
    // The same URL as before the clearing. Without its mapping it now starts a download, which is
    // the proof that the mapping is gone.
    report(QStringLiteral("https://icons.test/a.png"));
    EXPECT_TRUE(downloading());
    // Read before the event loop has run, so only the first report's signal can be there.
    EXPECT_EQ(m_signals.size(), 1);
    m_view.reset();  // the download goes with the web view
}

TEST_F(FaviconTest, OnlyTheFirstUrlOfAReportCounts)
{
    write(m_dir + QStringLiteral("a.png"), png(kDiskSide));
    d->addLocalFaviconMapping({{QStringLiteral("https://icons.test/"), m_dir}});
    // The second URL is mapped and would decode, yet the empty first one ends the report. An empty
    // list is likewise accepted without any effect.
    d->OnFaviconURLChange({QString(), QStringLiteral("https://icons.test/a.png")});
    d->OnFaviconURLChange({});
    EXPECT_TRUE(m_signals.isEmpty());
    EXPECT_TRUE(d->getFavicons().isEmpty());
    EXPECT_FALSE(downloading());
}

// ---- decoding of downloaded bodies ----

struct DecodeCase {
    // One downloaded body and what must come of it. The body is a function, so images are encoded
    // when the case runs and not during static initialisation.
    const char *name;
    QByteArray (*body)();
    // Picks between two ways of decoding SVG. The same kSvg gives eight sizes from 12 to 48 when
    // the flag is true, and only its own 10 pixels when it is false. A PNG gives 20 either way.
    bool timingFinished;
    QList<int> sides;        // of the one icon; empty: no icon
    const char *logLine;     // a line that must be written, or null
};

// The SVG behind an XML declaration is not recognised by isSvgData. Its row expects the failure
// line of the ICO attempt and an icon of 10 pixels all the same, since a failed ICO attempt does
// not end the decoding.
const DecodeCase kDecodeCases[] = {
    {"Png", [] { return png(20); }, true, {20}, nullptr},
    {"PngBeforeTiming", [] { return png(20); }, false, {20}, nullptr},
    {"IcoWithTwoImages", [] { return ico({16, 32}); }, true, {16, 32}, "icoToQicon success, imageCount=2"},
    {"Svg", [] { return kSvg; }, true, {12, 14, 16, 18, 24, 32, 36, 48}, nullptr},
    {"SvgBeforeTiming", [] { return kSvg; }, false, {10}, nullptr},
    {"SvgAfterADeclaration", [] { return kSvgWithDeclaration; }, true, {10}, "icoToQicon failed"},
    {"ThreeBytesIco", [] { return QByteArray("ICO"); }, true, {}, "icoToQicon failed"},
    {"Garbage", &garbage, true, {}, "icoToQicon failed"},
    {"IcoWhoseImagesAllFail", [] { return icoWithBrokenImages(); }, true, {}, "icoToQicon failed"},
};

void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; }

class FaviconDecode : public FaviconTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(FaviconDecode, Table)
{
    const DecodeCase &c = GetParam();
    // Replaces what SetUp chose, after the view was made and before the report. The next test's
    // SetUp sets it back to true.
    hostsim::setThreadTimingFinished(c.timingFinished);
    HttpResponse response;
    response.body = c.body();
    m_server.route(QStringLiteral("/icon"), response);
    // Lines written while the fixture was set up must not enter the count at the end.
    hostsim::clearLog();

    report(m_server.url(QStringLiteral("/icon")));
    waitForReplies();

    if (c.sides.isEmpty()) {
        EXPECT_TRUE(m_signals.isEmpty());
        EXPECT_TRUE(d->getFavicons().isEmpty());
    } else {
        ASSERT_EQ(m_signals.size(), 1);
        // Several images in one body become one icon with several sizes, not several icons.
        ASSERT_EQ(m_signals.first().size(), 1);
        EXPECT_EQ(sidesOf(m_signals.first()), c.sides);
        EXPECT_EQ(sidesOf(d->getFavicons()), c.sides);
    }
    if (c.logLine) {
        EXPECT_TRUE(hostsim::logContains(QString::fromLatin1(c.logLine)));
    }
    // Holds for successes too. A decoded ICO writes its success line and nothing else about
    // favicons.
    EXPECT_LE(faviconLogLines(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaviconDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

TEST(FaviconIco, ImagesThatFailAreSkipped)
{
    for (bool firstToo : {false, true}) {
        const QByteArray data = icoWithBrokenImages(firstToo);
        QBuffer buffer;
        buffer.setData(data);
        // The directory must still list two images although their data is out of reach. Otherwise
        // the test would cover a shorter ICO and not images that fail to load.
        ASSERT_EQ(QImageReader(&buffer, "ico").imageCount(), 2);
        hostsim::clearLog();
        QIcon icon;
        // One readable image is enough for success. With only the second broken, the icon holds
        // the 16 pixel image; with both broken, the call returns false and the icon has no sizes.
        EXPECT_EQ(VxCefWebView::icoToQicon(data, icon), !firstToo);
        EXPECT_EQ(sidesOf({icon}), firstToo ? QList<int>{} : QList<int>{16});
        // The logged count is that of the directory, not of the images that loaded: it says 2 even
        // though one was skipped.
        EXPECT_TRUE(hostsim::logContains(firstToo ? QStringLiteral("icoToQicon failed")
                                                  : QStringLiteral("icoToQicon success, imageCount=2")));
    }
}

TEST(FaviconSvg, OnlyALessThanAndSvgAtTheStartIsSvg)
{
    // Letter case does not matter, but position and length do. The bare four characters are
    // refused, and so is a leading space or an XML declaration.
    EXPECT_TRUE(VxCefWebViewPrivate::isSvgData("<SvG >"));
    EXPECT_FALSE(VxCefWebViewPrivate::isSvgData("<svg"));
    EXPECT_FALSE(VxCefWebViewPrivate::isSvgData(" <svg>"));
    EXPECT_FALSE(VxCefWebViewPrivate::isSvgData(kSvgWithDeclaration));
    QIcon icon;
    // Looks like SVG by its first characters but cannot be parsed. The call must report failure
    // and leave the caller's icon null.
    EXPECT_FALSE(VxCefWebViewPrivate::makeFaviconIcon("<svg this is not svg", icon));
    EXPECT_TRUE(icon.isNull());
}

TEST(FaviconSvg, WithoutThreadTimingOnlyThePlainPathDecodes)
{
    // Set before the view is made. With no thread timing at all the SVG gives its own 10 pixels,
    // as it does when timing is present but unfinished.
    hostsim::setThreadTimingPresent(false);
    auto view = vtest::makeWebView();
    vtest::LoopbackHttpServer server;
    HttpResponse response;
    response.body = kSvg;
    server.route(QStringLiteral("/icon.svg"), response);
    view->webViewPrivate()->OnFaviconURLChange({server.url(QStringLiteral("/icon.svg"))});
    ASSERT_TRUE(vtest::waitUntil([&] { return !view->webViewPrivate()->getFavicons().isEmpty(); }));
    EXPECT_EQ(sidesOf(view->webViewPrivate()->getFavicons()), QList<int>{10});
    // This test has no fixture whose SetUp would restore the global flag, so it is put back by
    // hand for whatever runs next.
    hostsim::setThreadTimingPresent(true);
}

// ---- downloads ----

TEST_F(FaviconTest, OnlyTheNewestReportAppliesWhateverOrderTheRepliesFinishIn)
{
    for (int i = 0; i < 3; ++i) {
        HttpResponse r;
        r.body = png(10 + i);
        // The delays are 600, 300 and 0 ms for the sides 10, 11 and 12. The last report is
        // answered first, and the two older replies arrive after its icon was applied and must not
        // replace it.
        r.delayMs = (2 - i) * 300;  // the newest answers first
        m_server.route(QStringLiteral("/%1.png").arg(i), r);
    }
    EXPECT_EQ(ReceiverCount::of(m_manager, SIGNAL(finished(QNetworkReply *))), 0);
    for (int i = 0; i < 3; ++i)
        report(m_server.url(QStringLiteral("/%1.png").arg(i)));
    // The manager's finished signal is connected with the first download and not again. One more
    // connection for each report would handle every reply several times.
    EXPECT_EQ(ReceiverCount::of(m_manager, SIGNAL(finished(QNetworkReply *))), 1);
    waitForReplies();

    // Older downloads still reach the server; it is their results that are dropped.
    EXPECT_EQ(m_server.requests().size(), 3);
    ASSERT_EQ(m_signals.size(), 1);
    EXPECT_EQ(sidesOf(m_signals.first()), QList<int>{12});
    EXPECT_EQ(sidesOf(d->getFavicons()), QList<int>{12});
}

TEST_F(FaviconTest, AReportAnsweredByAMappingIsTheNewestToo)
{
    HttpResponse slow;
    slow.body = png(10);
    // Keeps the first download open while the second report is answered from disk at once. When
    // the old reply arrives it belongs to an outdated report, so the 5 pixel icon stays.
    slow.delayMs = 300;
    m_server.route(QStringLiteral("/old.png"), slow);
    write(m_dir + QStringLiteral("new.png"), png(kDiskSide));
    d->addLocalFaviconMapping({{QStringLiteral("https://icons.test/"), m_dir}});

    report(m_server.url(QStringLiteral("/old.png")));
    report(QStringLiteral("https://icons.test/new.png"));
    waitForReplies();

    EXPECT_EQ(m_server.requests().size(), 1);
    ASSERT_EQ(m_signals.size(), 1);
    EXPECT_EQ(sidesOf(d->getFavicons()), QList<int>{kDiskSide});
}

TEST_F(FaviconTest, RedirectsAreFollowed)
{
    HttpResponse moved;
    // The redirect has no image of its own, so an icon of 14 pixels can only come from the second
    // request.
    moved.status = 302;
    moved.location = m_server.url(QStringLiteral("/real.png")).toLatin1();
    m_server.route(QStringLiteral("/moved.png"), moved);
    HttpResponse real;
    real.body = png(14);
    m_server.route(QStringLiteral("/real.png"), real);
    report(m_server.url(QStringLiteral("/moved.png")));
    waitForReplies();
    EXPECT_EQ(sidesOf(d->getFavicons()), QList<int>{14});
}

// ---- bad input: no icon, no signal, icons unchanged, one line at most ----

struct BadCase {
    // A case is described in one of two ways: by arrange, which prepares files or routes and
    // returns the URL, or by path and served together. The test looks at arrange first and uses
    // the other two only when it is null.
    const char *name;
    // Sets the case up and answers the favicon URL to report; null: the
    // server answers `path` with `served`.
    QString (*arrange)(vtest::LoopbackHttpServer &server, const QString &dir, const QString &root);
    const char *path;
    HttpResponse (*served)();
    // Means that the refusal happens inside the report call: no reply object exists right after
    // it, and the server sees no request.
    bool requestsNothing;  // no reply is even made
    const char *logLine;   // the one line written, or null for none
    // The default lets most rows leave the field out. A struct with such a default can be filled
    // from a braced list since C++14.
    int deadlineMs = 0;    // the download's deadline for the case; 0: the product's 15 s
};

HttpResponse bodyOf(const QByteArray &body)
{
    HttpResponse r;
    r.body = body;
    return r;
}

// A free function because the arrange lambdas are stored as plain function pointers. They cannot
// capture the fixture and so cannot use its write().
void writePng(const QString &path)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png(kDiskSide));
}

// A total of -1 stands for a body without end. Chunk and interval slow the sending down: 1000
// bytes, one every 100 ms, would take 100 s.
HttpResponse repeatedPng(qint64 totalBytes, int chunkBytes = 0, int intervalMs = 0)
{
    HttpResponse r = bodyOf(png(kNetworkSide));
    r.totalBytes = totalBytes;
    r.chunkBytes = chunkBytes;
    r.intervalMs = intervalMs;
    return r;
}

// An arrange answering "MAP:<folder>|<tail>" has the server's /app/ mapped to folder.
const BadCase kBadCases[] = {
    {"TraversalOutOfAMappedFolder",
     [](vtest::LoopbackHttpServer &server, const QString &dir, const QString &root) {
         writePng(root + QStringLiteral("/outside.png"));
         // The refused mapping gives way to a download of the same URL. Its answer carries a valid
         // PNG, so it is the 404 status that must keep the body from becoming an icon.
         server.setFallback(HttpResponse{404, "image/png", {}, png(kNetworkSide)});
         return QStringLiteral("MAP:%1|%2").arg(dir, QStringLiteral("../outside.png"));
     },
     nullptr, nullptr, false, "outside the mapped folder"},
    {"LinkOutOfAMappedFolder",
     [](vtest::LoopbackHttpServer &, const QString &dir, const QString &root) {
         writePng(root + QStringLiteral("/outside.png"));
         QFile::link(root + QStringLiteral("/outside.png"), dir + QStringLiteral("link.png"));
         return QStringLiteral("MAP:%1|%2").arg(dir, QStringLiteral("link.png"));
     },
     nullptr, nullptr, false, "outside the mapped folder"},
    {"FileUrl",
     [](vtest::LoopbackHttpServer &, const QString &, const QString &root) {
         // The file exists and is a valid image, so only the refusal of the URL itself can keep it
         // from being shown.
         writePng(root + QStringLiteral("/local.png"));
         return QUrl::fromLocalFile(root + QStringLiteral("/local.png")).toString();
     },
     nullptr, nullptr, true, "favicon URL refused"},
    {"QrcUrl",
     [](vtest::LoopbackHttpServer &, const QString &, const QString &) {
         return QStringLiteral("qrc:/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png");
     },
     nullptr, nullptr, true, "favicon URL refused"},
    {"RedirectToAFile",
     [](vtest::LoopbackHttpServer &server, const QString &, const QString &root) {
         writePng(root + QStringLiteral("/local.png"));
         HttpResponse moved;
         moved.status = 302;
         // The first request is an ordinary one and does reach the server, so requestsNothing is
         // false for this row. It is the step from there to a local file that must yield no icon,
         // and it writes no favicon line.
         moved.location = QUrl::fromLocalFile(root + QStringLiteral("/local.png")).toEncoded();
         server.route(QStringLiteral("/moved.png"), moved);
         return server.url(QStringLiteral("/moved.png"));
     },
     nullptr, nullptr, false, nullptr},
    {"NotFoundWithAnImageBody", nullptr, "/gone.png",
     [] { return HttpResponse{404, "image/png", {}, png(kNetworkSide)}; }, false, nullptr},
    {"FiftyMebibyteBody", nullptr, "/huge.png", [] { return repeatedPng(50 * 1024 * 1024); }, false,
     "body larger than 1048576 bytes"},
    {"EndlessBody", nullptr, "/endless.png", [] { return repeatedPng(-1); }, false, "body larger than 1048576 bytes"},
    // A byte every 100 ms of a body that would take far longer, against a
    // shortened deadline.
    {"BodyThatNeverCompletes", nullptr, "/slow.png", [] { return repeatedPng(1000, 1, 100); }, false,
     "no complete body within 400 ms", 400},
    {"Garbage", nullptr, "/garbage", [] { return bodyOf(garbage()); }, false, "icoToQicon failed"},
    {"ThreeBytesIco", nullptr, "/ico", [] { return bodyOf("ICO"); }, false, "icoToQicon failed"},
    {"IcoWhoseImagesAllFail", nullptr, "/broken.ico", [] { return bodyOf(icoWithBrokenImages()); }, false,
     "icoToQicon failed"},
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class FaviconBadInput : public FaviconTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(FaviconBadInput, LeavesTheIconsAlone)
{
    const BadCase &c = GetParam();
    // The seed's side of 3 differs from both the disk side and the network side, so any
    // replacement would show.
    seedFromDisk(3);
    // The cache key identifies the icon's contents. Comparing it later also catches a replacement
    // by an icon that merely has the same size.
    const qint64 seedKey = d->getFavicons().first().cacheKey();
    QString url;
    if (c.arrange) {
        url = c.arrange(m_server, m_dir, m_root.path());
    } else {
        m_server.route(QLatin1String(c.path), c.served());
        url = m_server.url(QLatin1String(c.path));
    }
    // arrange cannot reach the view, so it passes the mapping as text. What follows the four
    // characters of "MAP:" is split at the bar into the folder and the tail to append to the
    // prefix.
    if (url.startsWith(QLatin1String("MAP:"))) {
        // A mapped prefix on the server, whose fallback answers 404.
        const QStringList parts = url.mid(4).split(QLatin1Char('|'));
        const QString prefix = m_server.url(QStringLiteral("/app/"));
        d->addLocalFaviconMapping({{prefix, parts[0]}});
        url = prefix + parts[1];
    }
    // Comes after the seeding and the arranging, because the number of lines is compared exactly
    // below.
    hostsim::clearLog();

    // Must be set before the report that starts the download. Rows without a deadline pass 0,
    // which selects the 15 s.
    VxCefWebViewPrivate::setFaviconDeadlineForTesting(c.deadlineMs);
    QElapsedTimer clock;
    clock.start();
    report(url);
    // Checked before any events run, so a reply that was made and quickly finished would still be
    // seen.
    if (c.requestsNothing) {
        EXPECT_FALSE(downloading());
    }
    waitForReplies();
    // For the 400 ms row the lower bound is 400 * 95 / 100 = 380 ms.
    if (c.deadlineMs > 0) {
        // The deadline is a coarse Qt timer, which may fire up to 5 % early.
        EXPECT_GE(clock.elapsed(), c.deadlineMs * 95 / 100) << "cut before its deadline";
    }
    // The deadline is static and would otherwise carry over into later tests.
    VxCefWebViewPrivate::setFaviconDeadlineForTesting(0);

    EXPECT_TRUE(m_signals.isEmpty());
    ASSERT_EQ(d->getFavicons().size(), 1);
    EXPECT_EQ(d->getFavicons().first().cacheKey(), seedKey);
    // An exact count, unlike the upper bound in the decoding test: bad input is reported once or,
    // where the row has no line, not at all.
    EXPECT_EQ(faviconLogLines(), c.logLine ? 1 : 0);
    if (c.logLine) {
        EXPECT_TRUE(hostsim::logContains(QString::fromLatin1(c.logLine)));
    }
    if (c.requestsNothing) {
        EXPECT_TRUE(m_server.requests().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaviconBadInput, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

// The product's deadline is 15 s; the seam that shortens it for a test
// gives it back.
TEST(FaviconDeadline, IsFifteenSecondsUnlessATestShortensIt)
{
    // The first check also shows that no earlier test left a shortened deadline behind. Setting 0
    // brings back the default; it does not mean a deadline of zero.
    EXPECT_EQ(VxCefWebViewPrivate::faviconDeadlineMs(), 15000);
    VxCefWebViewPrivate::setFaviconDeadlineForTesting(250);
    EXPECT_EQ(VxCefWebViewPrivate::faviconDeadlineMs(), 250);
    VxCefWebViewPrivate::setFaviconDeadlineForTesting(0);
    EXPECT_EQ(VxCefWebViewPrivate::faviconDeadlineMs(), 15000);
}


// ---- the whole road: a page's favicon URL to the host's signal ----

class FaviconRoad : public vtest::EngineLayoutTest {
protected:
    // The test has waited for its browser to go.
    void TearDown() override
    {
        // The counts are read last, after the base class has finished and the queued events have
        // run, so objects released late are not taken for leaks.
        vtest::EngineLayoutTest::TearDown();
        vtest::pumpEvents();
        EXPECT_EQ(hostsim::liveFakeObjects(), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
    }
};

TEST_P(FaviconRoad, APagesFirstFaviconBecomesTheViewsIcon)
{
    hostsim::setThreadTimingFinished(true);
    vtest::LoopbackHttpServer server;
    server.route(QStringLiteral("/favicon.ico"), bodyOf(ico({16, 32})));
    hostsim::ScriptedPage page;
    page.title = QStringLiteral("With icon");
    page.faviconUrls = QStringList{server.url(QStringLiteral("/favicon.ico")), server.url(QStringLiteral("/other.png"))};
    const QString url = QStringLiteral("https://pages.test/icon");
    // The page has to be scripted before createBrowser, which starts loading this URL.
    hostsim::scriptPage(url, page);

    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    QStringList order;
    QObject::connect(view.get(), &VxCefWebView::titleChanged, [&](const QString &) { order << QStringLiteral("title"); });
    QObject::connect(view.get(), &VxCefWebView::faviconChange, [&](const QList<QIcon> &icons) {
        order << QStringLiteral("favicon");
        EXPECT_EQ(sidesOf(icons), (QList<int>{16, 32}));
    });
    QTemporaryDir profile;
    view->createBrowser(url, QNetworkProxy(QNetworkProxy::NoProxy), profile.path() + QStringLiteral("/cache"),
                        profile.path() + QStringLiteral("/cookies"));
    // Waiting for the favicon is enough to check the order as well: had the title come later or
    // twice, the exact comparison below would fail.
    ASSERT_TRUE(vtest::waitUntil([&] { return order.contains(QStringLiteral("favicon")); }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("title"), QStringLiteral("favicon")}));
    EXPECT_EQ(sidesOf(view->getFavicons()), (QList<int>{16, 32}));
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/favicon.ico")}) << "only the first URL is fetched";

    // The view goes first, then the test waits for the engine to finish closing the browser, as
    // TearDown expects no live objects.
    view.reset();
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
}

VTEST_ENGINE_LAYOUTS(FaviconRoad);

} // namespace
