// Download notices that come while no web view is attached to the handler
// are held and replayed at attachment, in order, once each; bounded.
#include "browserhost/vxqtcefproxy.h"
#include "handler/download_name.h"
#include "handler/vxcefdownloadcallbacks.h"
#include "handler/vxcefhandler.h"
#include "hostapi/cef_objects.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>

namespace {

// A notice's item; its page-given name climbs out of the folder.
class HeldItem final : public vtest::FixedDownloadItem {
public:
    HeldItem(uint32_t id, bool valid) : vtest::FixedDownloadItem(id, valid, QStringLiteral("..\\..\\evil.exe")) {}
};

// Counted among the live fakes, so a reference that is never given back shows up in the tests that
// compare that count.
class HeldCallback final : public vtest::CountedFake<IJSApiCefBeforeDownloadCallback> {
public:
    // The counter is atomic because an answer may come on a different thread from the one reading
    // it.
    void Continue(const QString &, bool) override { ++continues; }
    std::atomic<int> continues{0};
};

// A handler not yet attached, and the web view it will be attached to.
struct Detached {
    std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
    vbase::VComObject<VxCefHandler> *handler = vtest::newHandler();
    QSharedPointer<VxQtCefProxy> proxy = VxQtCefProxy::create();
    QVector<uint32_t> offered;
    QStringList names;

    // The proxy knows its view from the start, but the handler gets no proxy here. Each test picks
    // the moment of attachment by calling SetQtCefProxy, before or after its notices.
    Detached()
    {
        proxy->SetWebViewPrivate(view->webViewPrivate());
        QObject::connect(view.get(), &VxCefWebView::beforeDownload,
                         [this](const VxWebViewDownloadItem &item, const QString &name,
                                const QSharedPointer<VxWebViewBeforeDownloadCallback> &) {
                             offered.push_back(item.id);
                             names.push_back(name);
                         });
    }
    // Gives back the reference newHandler handed out, then drops proxy and view, and finally runs
    // the events still queued so that deferred releases happen before a test counts what is left.
    ~Detached()
    {
        handler->Release();
        proxy.reset();
        view.reset();
        vtest::pumpEvents();
    }
    // The engine's notice, on thread 0.
    void notice(uint32_t id, bool valid)
    {
        vtest::runOnEngine(0, [this, id, valid] { offer(id, valid); });
    }
    // Must run on the engine's thread; notice takes it there. The local pointers give up their
    // references on return, so a handler that holds the notice needs references of its own. The
    // name passed along differs from the item's, which shows which of the two reaches the host:
    // a/b/c.txt arrives as c.txt, not evil.exe.
    void offer(uint32_t id, bool valid)
    {
        vbase::qz_comptr<IJSApiCefDownloadItem> item;
        item.attach(new HeldItem(id, valid));
        vbase::qz_comptr<HeldCallback> callback;
        callback.attach(new HeldCallback);
        handler->OnBeforeDownload(nullptr, item.get(), QStringLiteral("a/b/c.txt"), callback.get());
    }
};

class Held : public vtest::EngineLayoutTest {};

TEST_P(Held, ThreeAreDeliveredInOrderAtAttachmentTheInvalidOneDropped)
{
    // Taken as a baseline, so fakes alive from elsewhere do not upset the comparison at the end.
    const int fakesBefore = vtest::liveFakes().load();
    {
        Detached d;
        d.notice(1, true);
        d.notice(2, false);
        d.notice(3, true);
        // Gives a wrongly delivered notice the chance to show up before the list is checked for
        // being empty.
        vtest::pumpEvents();
        EXPECT_TRUE(d.offered.isEmpty());
        // Attachment triggers the replay. Of the notices 1, 2 and 3 the second is invalid, so the
        // host hears of 1 and then 3.
        d.handler->SetQtCefProxy(d.proxy);
        ASSERT_TRUE(vtest::waitUntil([&] { return d.offered.size() == 2; }));
        EXPECT_EQ(d.offered, QVector<uint32_t>({1, 3}));
        EXPECT_EQ(d.names, QStringList({QStringLiteral("c.txt"), QStringLiteral("c.txt")}));
        // Attaching again delivers nothing more.
        d.handler->SetQtCefProxy(d.proxy);
        vtest::pumpEvents();
        EXPECT_EQ(d.offered.size(), 2);
    }
    // The host dropped its handles: every engine callback is gone.
    vtest::pumpEvents();
    // Checked after the inner block, since the scene has to be gone before its references can be.
    EXPECT_EQ(vtest::liveFakes().load(), fakesBefore);
}

// While attached an invalid item is dropped; the valid one behind it, queued
// after it, still arrives.
TEST_P(Held, AnInvalidItemWhileAttachedIsDropped)
{
    Detached d;
    d.handler->SetQtCefProxy(d.proxy);
    d.notice(4, false);
    d.notice(5, true);
    ASSERT_TRUE(vtest::waitUntil([&] { return !d.offered.isEmpty(); }));
    // Waiting stops at the first arrival; pumping once more lets any stray notice in before the
    // exact comparison.
    vtest::pumpEvents();
    EXPECT_EQ(d.offered, QVector<uint32_t>({5}));
}

TEST_P(Held, BoundedAndTheRefusedOnesReleased)
{
    Detached d;
    hostsim::clearLog();
    // All 70 notices come from a single engine task, so their order is fixed and no attachment can
    // fall between them.
    vtest::runOnEngine(0, [&d] {
        for (uint32_t id = 1; id <= 70; ++id)
            d.offer(id, true);
    });
    // 64 notices fit, so 70 - 64 = 6 are refused, each with its own log line. The earliest are
    // kept and the latest refused, which is why the ids delivered below run from 1 to 64.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("downloads held already")).size(), 6);
    d.handler->SetQtCefProxy(d.proxy);
    ASSERT_TRUE(vtest::waitUntil([&] { return d.offered.size() == 64; }));
    EXPECT_EQ(d.offered.first(), 1u);
    EXPECT_EQ(d.offered.last(), 64u);
}

// An update the engine sends without its callback still reaches the
// widget, invalid or not; steering it does nothing.
TEST_P(Held, AnUpdateWithoutAnEngineCallbackStillArrives)
{
    Detached d;
    d.handler->SetQtCefProxy(d.proxy);
    QVector<VxWebViewDownloadItem> updates;
    QSharedPointer<VxWebViewDownloadItemCallback> steer;
    QObject::connect(d.view.get(), &VxCefWebView::downloadUpdated,
                     [&](const VxWebViewDownloadItem &item,
                         const QSharedPointer<VxWebViewDownloadItemCallback> &callback) {
                         updates.push_back(item);
                         steer = callback;
                     });
    vtest::runOnEngine(0, [&d] {
        vbase::qz_comptr<IJSApiCefDownloadItem> item;
        // The item is invalid on purpose: a new download with such an item is dropped, but an
        // update about one is passed on with isValid false.
        item.attach(new HeldItem(9, false));
        d.handler->OnDownloadUpdated(nullptr, item.get(), nullptr);
    });
    ASSERT_TRUE(vtest::waitUntil([&] { return updates.size() == 1; }));
    EXPECT_EQ(updates[0].id, 9u);
    EXPECT_FALSE(updates[0].isValid);
    // The host gets a usable handle even though the engine supplied none, so it need not check for
    // null before steering.
    ASSERT_TRUE(steer);
    steer->cancel();
    steer->pause();
    steer->resume();
}

VTEST_ENGINE_LAYOUTS(Held);

// A notice racing the attachment arrives exactly once.
TEST(HeldRace, ANoticeRacingAttachmentArrivesOnce)
{
    // A plain TEST has no fixture to run the engine, so it is started here and stopped at the end
    // by hand.
    hostsim::startEngine(hostsim::EngineLayout::Separate);
    {
        std::unique_ptr<VxCefWebView> view = vtest::makeWebView();
        QVector<uint32_t> offered;
        QObject::connect(view.get(), &VxCefWebView::beforeDownload,
                         [&](const VxWebViewDownloadItem &item, const QString &,
                             const QSharedPointer<VxWebViewBeforeDownloadCallback> &) { offered.push_back(item.id); });
        // One attempt would rarely hit the critical moment, so the race is repeated with a new
        // handler and proxy each time. The view stays the same, and the round number serves as the
        // download id.
        constexpr uint32_t kRounds = 500;
        for (uint32_t round = 1; round <= kRounds; ++round) {
            vbase::VComObject<VxCefHandler> *handler = vtest::newHandler();
            QSharedPointer<VxQtCefProxy> proxy = VxQtCefProxy::create();
            proxy->SetWebViewPrivate(view->webViewPrivate());
            std::atomic<bool> go{false};
            IJSApiCefService *service = GetJSApiCefService();
            ASSERT_NE(service, nullptr);
            vtest::FunctionTask *task = new vtest::FunctionTask([handler, round, &go] {
                // Spins on the engine's thread until the test lets go, so that the notice and the
                // attachment start almost together. Either may win: the notice is held and
                // replayed, or it is delivered directly.
                while (!go.load()) {
                }
                vbase::qz_comptr<IJSApiCefDownloadItem> item;
                item.attach(new HeldItem(round, true));
                vbase::qz_comptr<HeldCallback> callback;
                callback.attach(new HeldCallback);
                handler->OnBeforeDownload(nullptr, item.get(), QStringLiteral("x.bin"), callback.get());
            });
            ASSERT_EQ(service->PostTask(0, task), S_OK);
            // The posted task is kept alive by the service's own reference; this gives up the one
            // from new.
            task->Release();
            go.store(true);
            handler->SetQtCefProxy(proxy);
            // The task uses go by reference and handler by raw pointer, so it must have finished
            // before the round ends and both go away.
            ASSERT_TRUE(hostsim::waitEngineIdle());
            // The list grows across rounds, so after round 3 at least three ids are due. The
            // comparison is not exact, so a duplicate does not stall the wait; the totals after
            // the loop catch it.
            ASSERT_TRUE(vtest::waitUntil([&] { return offered.size() >= int(round); })) << "round " << round;
            handler->Release();
        }
        vtest::pumpEvents();
        EXPECT_EQ(offered.size(), int(kRounds));
        // 500 entries with 500 different ids mean that none was lost and none came twice.
        EXPECT_EQ(QSet<uint32_t>(offered.begin(), offered.end()).size(), int(kRounds));
    }
    vtest::pumpEvents();
    EXPECT_TRUE(hostsim::waitEngineIdle());
    hostsim::stopEngine();
}

// ---- names a page gives

struct NameCase {
    const char *given;
    const char *safe;
};

TEST(DownloadNames, BecomeBareSafeFileNames)
{
    // Either kind of slash ends a folder part, and only what follows the last one counts. Percent
    // signs are not decoded here. Reserved device names get an underscore in front, with or
    // without an extension, though COM0 is not one of them. Each forbidden character becomes an
    // underscore, spaces and dots at the ends are trimmed, and if nothing is left the name is
    // download.
    const NameCase cases[] = {
        {"report.pdf", "report.pdf"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"../../etc/passwd", "passwd"},
        {"%2e%2e%2fx", "%2e%2e%2fx"},
        {"CON.txt", "_CON.txt"},
        {"lpt1", "_lpt1"},
        {"COM0.txt", "COM0.txt"},
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        {" .hidden. ", "hidden"},
        {"...", "download"},
        {"", "download"},
        {"dir/", "download"},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(vxcef::safeDownloadFileName(QString::fromUtf8(c.given)), QString::fromUtf8(c.safe)) << c.given;

    // Built from pieces because a NUL inside one of the table's C strings would end it early.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt");
    EXPECT_EQ(vxcef::safeDownloadFileName(withNul), QStringLiteral("a_b.txt"));

    // 4005 characters go in and exactly the maximum comes out, with the extension whole: the cut
    // is taken from the stem.
    const QString longName = QString(4000, QLatin1Char('n')) + QStringLiteral(".docx");
    const QString cut = vxcef::safeDownloadFileName(longName);
    EXPECT_EQ(cut.size(), vxcef::kMaxFileNameLength);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".docx")));
}

// The item's own suggested name is cleaned during conversion, separately from the name that comes
// with the notice.
TEST(DownloadNames, ItemNamesReachTheHostBare)
{
    vbase::qz_comptr<IJSApiCefDownloadItem> item;
    item.attach(new HeldItem(9, true));
    const VxWebViewDownloadItem record = toDownloadItem(item.get());
    EXPECT_EQ(record.suggestedFileName, QStringLiteral("evil.exe"));
    EXPECT_EQ(record.percentComplete, -1);
    // No engine runs: the unset times stay invalid, not "now".
    EXPECT_FALSE(record.startTime.isValid());
    EXPECT_FALSE(record.endTime.isValid());
}

} // namespace
