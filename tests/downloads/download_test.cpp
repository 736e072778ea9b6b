// Downloads end to end: the host hears of each one, continues it into a
// folder of its choice, watches its progress and steers it; the bytes land
// in a real file, which appears under its name only when complete.
#include "browserhost/vxqtcefproxy.h"
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_download.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace {

const QString kPage = QStringLiteral("https://files.test/index");
const QString kFile = QStringLiteral("https://files.test/get/report.bin?token=secret#part");

// The second term shifts the pattern as i grows, so 256-byte blocks differ from one another. Byte
// 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1, and byte 4096 is (28672 + 16) & 0xFF = 16. A chunk
// written twice, dropped or swapped with its neighbour therefore changes the hash.
QByteArray servedBody(int size)
{
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 7 + i / 251) & 0xFF);
    return body;
}

QByteArray sha256(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// A file that cannot be opened reads as empty, just like an empty file. Comparing the result with
// non-empty bytes thus also fails when the file is missing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One web view on a loaded page, recording what it hears of downloads.
struct DownloadScene {
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    QTemporaryDir profile;
    QTemporaryDir folder;
    QByteArray body = servedBody(40000);
    QVector<VxWebViewDownloadItem> offers;
    QString offeredName;
    QSharedPointer<VxWebViewBeforeDownloadCallback> before;
    QVector<VxWebViewDownloadItem> updates;
    QSharedPointer<VxWebViewDownloadItemCallback> steer;

    // Scripts both addresses and connects both signals before the browser is created, so no notice
    // can come before its listener. The lambdas capture this, so a scene must stay where it was
    // built.
    DownloadScene()
    {
        hostsim::ScriptedPage page;
        page.title = QStringLiteral("Files");
        hostsim::scriptPage(kPage, page);
        hostsim::ScriptedPage file;
        file.mimeType = QStringLiteral("application/octet-stream");
        file.body = body;
        hostsim::scriptPage(kFile, file);
        QObject::connect(view.get(), &VxCefWebView::beforeDownload,
                         [this](const VxWebViewDownloadItem &item, const QString &name,
                                const QSharedPointer<VxWebViewBeforeDownloadCallback> &callback) {
                             offers.push_back(item);
                             offeredName = name;
                             before = callback;
                         });
        QObject::connect(view.get(), &VxCefWebView::downloadUpdated,
                         [this](const VxWebViewDownloadItem &item,
                                const QSharedPointer<VxWebViewDownloadItemCallback> &callback) {
                             updates.push_back(item);
                             steer = callback;
                         });
        IVxWebView *web = view.get();
        web->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), profile.path() + QStringLiteral("/cache"),
                           profile.path() + QStringLiteral("/cookies"));
        EXPECT_TRUE(vtest::waitUntil([web] { return web->getMainFrameUrl() == QUrl(kPage); }));
    }
    // The order matters. The host's handles go first, then the view, while the vectors its lambdas
    // write to are still alive; left to implicit destruction, the view, declared first, would go
    // last. Only when the browsers are gone, the engine is idle and pending events have run is the
    // callback count meaningful, and the shared controls are reset last so the next test starts
    // from defaults.
    ~DownloadScene()
    {
        before.reset();
        steer.reset();
        view.reset();
        EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        EXPECT_EQ(hostsim::liveDownloadCallbacks(), 0);
        hostsim::resetDownloadControls();
        hostsim::resetBrowserControls();
    }

    QString target(const QString &name = QStringLiteral("report.bin")) const { return folder.filePath(name); }
    bool offered() { return vtest::waitUntil([this] { return !offers.isEmpty(); }); }
    // Complete and canceled both count as an end, so a caller must still check which one it got.
    // The empty check comes first because last() needs an element.
    bool ended()
    {
        return vtest::waitUntil([this] {
            return !updates.isEmpty() && (updates.last().isComplete || updates.last().isCanceled);
        });
    }
    // Starts the download and continues it to path.
    void startAndContinue(const QString &path)
    {
        // A failed ASSERT leaves only this helper, not the calling test; here it keeps before from
        // being used while it is still null.
        static_cast<IVxWebView *>(view.get())->startDownload(kFile);
        ASSERT_TRUE(offered());
        before->continueDownload(path, false);
    }
};

class Downloads : public vtest::EngineLayoutTest {};

TEST_P(Downloads, ReachTheirFileWhole)
{
    hostsim::DownloadScript script;
    // Three chunks of 4096 make 12288, so the stall falls exactly on a chunk boundary and the test
    // can inspect a download that is standing still.
    script.chunkSize = 4096;
    script.stallAfterBytes = 12288;
    hostsim::setDownloadScript(script);
    DownloadScene s;
    s.startAndContinue(s.target());

    // The reference stays usable to the end of the test because only one download is started, so
    // nothing is appended to offers after it.
    const VxWebViewDownloadItem &offer = s.offers.first();
    EXPECT_TRUE(offer.isValid);
    EXPECT_EQ(offer.url, kFile);
    EXPECT_EQ(offer.totalBytes, s.body.size());
    EXPECT_EQ(offer.mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(s.offeredName, QStringLiteral("report.bin"));
    EXPECT_TRUE(offer.startTime.isValid());
    EXPECT_FALSE(offer.endTime.isValid());

    // Stalled part-way: the bytes so far are in the temporary file only.
    ASSERT_TRUE(vtest::waitUntil([&] { return !s.updates.isEmpty() && s.updates.last().receivedBytes == 12288; }));
    EXPECT_FALSE(s.updates.last().isComplete);
    EXPECT_FALSE(QFileInfo::exists(s.target()));
    // The partial file sits beside the target with .part added to the full name, and holds exactly
    // the first three chunks, not a file already stretched to its final size.
    EXPECT_EQ(fileBytes(s.target() + QStringLiteral(".part")), s.body.left(12288));
    // Resuming is what ends the scripted stall; without it the wait below would run out.
    s.steer->resume();

    ASSERT_TRUE(s.ended());
    const VxWebViewDownloadItem &last = s.updates.last();
    EXPECT_TRUE(last.isComplete);
    EXPECT_EQ(last.receivedBytes, s.body.size());
    EXPECT_EQ(last.percentComplete, 100);
    EXPECT_EQ(last.fullPath, s.target());
    EXPECT_TRUE(last.endTime.isValid());
    // Every update must belong to the offered download and never report fewer bytes than the one
    // before.
    int64_t previous = 0;
    for (const VxWebViewDownloadItem &u : s.updates) {
        EXPECT_GE(u.receivedBytes, previous);
        previous = u.receivedBytes;
        EXPECT_EQ(u.id, offer.id);
        // Comparing addresses picks out the last element itself, so completion may be reported
        // there and nowhere earlier. This holds because updates is neither copied nor grown
        // between taking last and this loop.
        EXPECT_EQ(u.isComplete, &u == &last);
    }
    // 40000 / 4096 is 9 in integer division, while the body needs ten chunks, the tenth holding
    // 3136 bytes. The check is a lower bound, so extra updates do no harm.
    EXPECT_GE(s.updates.size(), int(s.body.size() / 4096));
    EXPECT_EQ(sha256(fileBytes(s.target())), sha256(s.body));
    EXPECT_FALSE(QFileInfo::exists(s.target() + QStringLiteral(".part")));
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);

    // The engine's callbacks live while the host keeps its handles, no longer.
    EXPECT_GE(hostsim::liveDownloadCallbacks(), 2);
    s.before.reset();
    s.steer.reset();
    // Dropping a handle may leave work queued on the engine or in the event loop, so both are
    // drained before the count is read.
    EXPECT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(hostsim::liveDownloadCallbacks(), 0);
}

TEST_P(Downloads, PauseThenResumeReachTheEngineInOrder)
{
    hostsim::DownloadScript script;
    // The stall at 1000 of 40000 bytes keeps the download from finishing before the host gets to
    // pause it.
    script.stallAfterBytes = 1000;
    hostsim::setDownloadScript(script);
    DownloadScene s;
    s.startAndContinue(s.target());
    ASSERT_TRUE(vtest::waitUntil([&] { return !s.updates.isEmpty() && s.updates.last().receivedBytes == 1000; }));
    s.steer->pause();
    s.steer->resume();
    ASSERT_TRUE(s.ended());
    EXPECT_TRUE(s.updates.last().isComplete);
    const hostsim::DownloadRecord r = hostsim::downloadRecord(s.offers.first().id);
    // The exact list is compared, so a swapped, repeated or lost control fails the test even if
    // the file arrives whole.
    EXPECT_EQ(r.controls, QStringList({QStringLiteral("Pause"), QStringLiteral("Resume")}));
    EXPECT_EQ(sha256(fileBytes(s.target())), sha256(s.body));
}

TEST_P(Downloads, AnExistingFileIsKept)
{
    DownloadScene s;
    {
        // The inner block closes the file, which flushes its content to disk before the download
        // looks at the folder.
        QFile existing(s.target());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    s.startAndContinue(s.target());
    ASSERT_TRUE(s.ended());
    // The number goes before the extension, and the final update has to report this path, not the
    // one the host asked for.
    const QString landed = s.target(QStringLiteral("report (1).bin"));
    EXPECT_TRUE(s.updates.last().isComplete);
    EXPECT_EQ(s.updates.last().fullPath, landed);
    EXPECT_EQ(fileBytes(s.target()), QByteArray("kept"));
    EXPECT_EQ(sha256(fileBytes(landed)), sha256(s.body));
}

TEST_P(Downloads, ASecondContinueAndABadPathAreRefused)
{
    DownloadScene s;
    static_cast<IVxWebView *>(s.view.get())->startDownload(kFile);
    ASSERT_TRUE(s.offered());
    // Clearing here makes the refusal counts below cover only this test's own calls.
    hostsim::clearLog();
    // A relative path and one that climbs through .. are both refused, yet neither uses up the
    // callback: the valid call after them is still accepted. The fourth call is refused because
    // the third has already answered, which brings the count from 2 to 3.
    s.before->continueDownload(QStringLiteral("relative/report.bin"), false);
    s.before->continueDownload(s.folder.path() + QStringLiteral("/../report.bin"), false);
    EXPECT_EQ(hostsim::findLog(QStringLiteral("continueDownload refused")).size(), 2);
    s.before->continueDownload(s.target(), false);
    s.before->continueDownload(s.target(QStringLiteral("again.bin")), false);
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(hostsim::findLog(QStringLiteral("continueDownload refused")).size(), 3);
    const hostsim::DownloadRecord r = hostsim::downloadRecord(s.offers.first().id);
    // Four calls by the host reach the engine as one; refused ones stop before it.
    EXPECT_EQ(r.continueCalls, 1);
    EXPECT_FALSE(r.secondContinue);
    EXPECT_FALSE(QFileInfo::exists(s.target(QStringLiteral("again.bin"))));
    // The token in the URL's query never reaches a log line.
    EXPECT_TRUE(hostsim::findLog(QStringLiteral("secret")).isEmpty());
}

VTEST_ENGINE_LAYOUTS(Downloads);

// ---- ways a download ends without its file

struct EndCase {
    const char *name;
    hostsim::DownloadScript script;
    // What the host does once the download runs (or, unanswered, before).
    void (*act)(DownloadScene &s);
};

// The steering handle only arrives with an update, so the cancel has to wait for the first one.
// The stalled script keeps the download unfinished until then.
void cancelRunning(DownloadScene &s)
{
    s.before->continueDownload(s.target(), false);
    ASSERT_TRUE(vtest::waitUntil([&] { return !s.updates.isEmpty() && s.steer; }));
    s.steer->cancel();
}

// The host only accepts; the script's failAfterBytes brings about the end.
void failPartWay(DownloadScene &s) { s.before->continueDownload(s.target(), false); }

// Letting go of the handle without continuing counts as an answer: the download must end as
// canceled rather than wait forever.
void dropUnanswered(DownloadScene &s) { s.before.reset(); }

hostsim::DownloadScript stalled()
{
    hostsim::DownloadScript script;
    script.stallAfterBytes = 5000;
    return script;
}

// 10000 is no multiple of 3000, so the failure point lies inside the fourth chunk, after 9000
// bytes have gone through. There is partial data to clean up.
hostsim::DownloadScript failing()
{
    hostsim::DownloadScript script;
    script.chunkSize = 3000;
    script.failAfterBytes = 10000;
    return script;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of EndCase;
// it prints the case's name instead of the raw bytes of the struct.
void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

const EndCase kEnds[] = {
    {"Cancel", stalled(), cancelRunning},
    {"Failure", failing(), failPartWay},
    {"Unanswered", hostsim::DownloadScript(), dropUnanswered},
};

class EndsWithoutAFile : public vtest::EngineLayoutTableTest<EndCase> {};

// Whatever the cause, the host sees the same end: a last update that is canceled and not complete,
// and an empty folder.
TEST_P(EndsWithoutAFile, AndSaysCanceled)
{
    const EndCase &c = tableCase();
    hostsim::setDownloadScript(c.script);
    DownloadScene s;
    static_cast<IVxWebView *>(s.view.get())->startDownload(kFile);
    ASSERT_TRUE(s.offered());
    c.act(s);
    ASSERT_TRUE(s.ended());
    EXPECT_TRUE(s.updates.last().isCanceled);
    EXPECT_FALSE(s.updates.last().isComplete);
    // Hidden files are listed too, so neither the target nor any temporary file can go unnoticed;
    // on failure the names found are printed.
    EXPECT_TRUE(QDir(s.folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(s.folder.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
}

VTEST_ENGINE_LAYOUTS_TABLE(EndsWithoutAFile, kEnds);

// ---- what the host's download manager reaches

class DownloadManager : public vtest::EngineLayoutTest {};

TEST_P(DownloadManager, StatusReachesTheFunctionAndRequestsStartDownloads)
{
    DownloadScene s;
    IVxWebView *web = s.view.get();
    QVector<JSApiDownloadStatus> seen;
    std::mutex seenMutex;
    // The lambda refers to locals that are declared after the scene and so are destroyed before
    // its view; clearing the function further down ends that dependence. The mutex allows for
    // calls from a thread other than the test's.
    web->setDownloadStatusCallback([&](const JSApiDownloadStatus &status) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back(status);
    });
    const int browserId = hostsim::createdBrowsers().last().identifier;
    JSApiDownloadStatus status;
    status.id = 42;
    // Only the middle flag is set, so a mix-up between the three would show.
    status.flag2 = true;
    ASSERT_TRUE(hostsim::hostReportsDownloadStatus(browserId, status));
    // A request from this side must lead to the same offer as startDownload. The status was sent
    // before it, so it is expected to have been seen once the offer is in.
    ASSERT_TRUE(hostsim::hostRequestsDownload(browserId, kFile));
    ASSERT_TRUE(s.offered());
    EXPECT_EQ(s.offers.first().url, kFile);
    {
        std::lock_guard<std::mutex> lock(seenMutex);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].id, 42);
        EXPECT_FALSE(seen[0].flag1);
        EXPECT_TRUE(seen[0].flag2);
        EXPECT_FALSE(seen[0].flag3);
    }
    // Cleared, the function is no longer called.
    web->setDownloadStatusCallback(VxWebViewDownloadStatusCallback());
    ASSERT_TRUE(hostsim::hostReportsDownloadStatus(browserId, status));
    // Waits for the second report to be worked off; otherwise a late call could slip in after the
    // count was checked.
    EXPECT_TRUE(hostsim::waitEngineIdle());
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(seen.size(), 1);
}

TEST_P(DownloadManager, AnAttachmentPageIsDownloaded)
{
    const QString attachmentUrl = QStringLiteral("https://files.test/export");
    hostsim::ScriptedPage attachment;
    attachment.body = QByteArrayLiteral("a,b,c\n1,2,3\n");
    attachment.mimeType = QStringLiteral("text/csv");
    // The header offers two names, both climbing out of the folder. The extended one decodes to
    // ../CON.txt; the path part is cut off, and CON, a reserved device name on Windows, gets an
    // underscore in front.
    attachment.contentDisposition = QStringLiteral("attachment; filename=\"..\\\\..\\\\evil.exe\"; "
                                                   "filename*=UTF-8''%2e%2e%2fCON.txt");
    hostsim::scriptPage(attachmentUrl, attachment);
    DownloadScene s;
    // An ordinary navigation, not startDownload: the attachment disposition alone turns the page
    // into a download.
    static_cast<IVxWebView *>(s.view.get())->navigate(attachmentUrl);
    ASSERT_TRUE(s.offered());
    // filename* wins and decodes to "../CON.txt": the host gets a bare, safe name.
    EXPECT_EQ(s.offeredName, QStringLiteral("_CON.txt"));
    EXPECT_EQ(s.offers.first().suggestedFileName, QStringLiteral("_CON.txt"));
    hostsim::setDownloadFolder(s.folder.path());
    // An empty path is accepted, unlike a relative one, and leaves the place to the other side.
    // The test therefore reads the file from the path the last update reports.
    s.before->continueDownload(QString(), false);
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(fileBytes(s.updates.last().fullPath), attachment.body);
    QFile::remove(s.updates.last().fullPath);
}

VTEST_ENGINE_LAYOUTS(DownloadManager);

} // namespace
