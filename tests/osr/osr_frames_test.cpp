// The off-screen render target's paints, pop-ups and geometry, driven on
// engine thread 0 with buffers the test fills and scribbles over after each
// paint, as the engine does; in both thread layouts.
#include "browserhost/vxqtcefproxy.h"
#include "hostsim/testing.h"
#include "hostsim/testing_container.h"
#include "hostsim/testing_engine.h"
#include "osr/vxcefosrhandler.h"
#include "objectmodel/vjsdeleteonthread.h"
#include "tests/osr/osr_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/fake_engine.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>

namespace {

using Holder = vbase::VComObject<VJSDeleteOnThread<VxCefOsrHandler, 0>>;

// Drives an off-screen handler directly, without a browser: tests call its engine callbacks and
// read what comes through the proxy to the recorder. The web view is there only to supply the
// proxy.
class OsrFrames : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        view = vtest::makeWebView();
        proxy = view->webViewPrivate()->proxy();
        proxy->setOsrViewHandler(&recorder);
        holder.attach(Holder::CreateInstance());
        ASSERT_TRUE(holder->init());
        handler()->setTarget(proxy);
    }
    void TearDown() override
    {
        // The recorder is detached first and the handler released while the proxy is still held;
        // all of it goes before the base fixture's TearDown.
        proxy->setOsrViewHandler(nullptr);
        holder.clear();
        proxy.reset();
        view.reset();
        vtest::EngineLayoutTest::TearDown();
    }
    // Borrowed from holder, so the pointer changes when a test attaches a new instance.
    VxCefOsrHandler *handler() { return holder->get(); }

    // One paint on thread 0 from a copy of image; the copy is scribbled over
    // once OnPaint returns.
    void paintOnEngine(int type, const std::vector<JSApiRect> &rects, const QImage &image)
    {
        // Captures by reference, and tests read the recorder right after, so this relies on
        // runOnEngine() returning only when the paint has run and been delivered.
        vtest::runOnEngine(0, [&] { paintHere(type, rects, image); });
    }
    // Must be called on thread 0. Blocks that already run there use it to make several calls in
    // one go.
    void paintHere(int type, const std::vector<JSApiRect> &rects, const QImage &image)
    {
        // OnPaint gets no row stride, so the rows must be tight; those of 32-bit pattern images
        // are, at width * 4 bytes each.
        std::vector<uint8_t> buffer(size_t(image.sizeInBytes()));
        std::memcpy(buffer.data(), image.constBits(), buffer.size());
        handler()->OnPaint(nullptr, type, rects, buffer.data(), image.width(), image.height());
        // A handler that kept the pointer and did not copy would later deliver these bytes, or
        // read freed memory once the buffer is gone.
        std::memset(buffer.data(), 0x5A, buffer.size());
    }

    std::unique_ptr<VxCefWebView> view;
    QSharedPointer<VxQtCefProxy> proxy;
    vtest::FrameRecorder recorder;
    vbase::qz_comptr<Holder> holder;
};

std::vector<JSApiRect> whole(const QImage &image) { return {JSApiRect(0, 0, image.width(), image.height())}; }

TEST_P(OsrFrames, FirstPaintIsAFullFrameCopiedBeforeTheScribble)
{
    const QImage first = vtest::patternImage(40, 30, 1);
    paintOnEngine(0, whole(first), first);
    ASSERT_EQ(recorder.deliveries, 1);
    // There is no earlier frame to patch, so the first paint has to come as a full one.
    EXPECT_TRUE(recorder.lastFull);
    EXPECT_FALSE(recorder.lastPopup);
    ASSERT_EQ(recorder.lastFrames.size(), 1u);
    EXPECT_EQ(recorder.lastFrames[0].first, QRect(0, 0, 40, 30));
    EXPECT_EQ(recorder.view, first);
    EXPECT_TRUE(recorder.onQtThread);
}

TEST_P(OsrFrames, MismatchedSizesAreDroppedOnlyWithTheFlag)
{
    struct Row {
        bool flag;
        int width;
        bool accepted;
    };
    // The view is 1000 wide. With the flag, a frame one pixel off (999) still passes and one two
    // pixels off (998) is dropped; without it both pass.
    for (const Row &row : {Row{true, 998, false}, Row{true, 999, true}, Row{false, 998, true}, Row{false, 999, true}}) {
        // A fresh handler for each row, so no flag or earlier frame carries over and an accepted
        // paint is a first, full one.
        holder.attach(Holder::CreateInstance());
        ASSERT_TRUE(holder->init());
        handler()->setTarget(proxy);
        handler()->setDropMismatchedFrames(row.flag);
        handler()->setViewRect(QRect(0, 0, 1000, 10));
        const int before = recorder.deliveries;
        const QImage frame = vtest::patternImage(row.width, 10, 3);
        paintOnEngine(0, whole(frame), frame);
        EXPECT_EQ(recorder.deliveries - before, row.accepted ? 1 : 0) << row.flag << " " << row.width;
        if (row.accepted) {
            EXPECT_TRUE(recorder.lastFull);
            EXPECT_EQ(recorder.view, frame);
        }
    }
}

TEST_P(OsrFrames, DirtyPartsAndEmptyListsArriveAsParts)
{
    QImage page = vtest::patternImage(64, 48, 1);
    paintOnEngine(0, whole(page), page);
    // The last part touches both far edges, 60 + 4 = 64 and 40 + 8 = 48, so clipping that is off
    // by one would show.
    const std::vector<QRect> parts = {QRect(0, 0, 8, 8), QRect(30, 10, 20, 5), QRect(60, 40, 4, 8)};
    std::vector<JSApiRect> dirty;
    for (const QRect &r : parts) {
        vtest::stampRect(page, r, 2);
        dirty.emplace_back(r.x(), r.y(), r.width(), r.height());
    }
    paintOnEngine(0, dirty, page);
    ASSERT_EQ(recorder.deliveries, 2);
    EXPECT_FALSE(recorder.lastFull);
    ASSERT_EQ(recorder.lastFrames.size(), 3u);
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(recorder.lastFrames[i].first, parts[i]);
    EXPECT_EQ(recorder.view, page);

    // An empty dirty list still makes a delivery, with no frames in it and not marked full.
    paintOnEngine(0, {}, page);
    EXPECT_EQ(recorder.deliveries, 3);
    EXPECT_TRUE(recorder.lastFrames.empty());
    EXPECT_FALSE(recorder.lastFull);
}

TEST_P(OsrFrames, BadPaintsAreClippedOrDroppedAndLoggedOnce)
{
    QImage page = vtest::patternImage(32, 32, 1);
    // A good frame comes first, so the paints below count as updates; the log is cleared after it
    // to count only their lines.
    paintOnEngine(0, whole(page), page);
    hostsim::clearLog();
    const int before = recorder.deliveries;
    // No buffer, no width, and a size whose 40000 * 40000 * 4 bytes, 6.4 billion, do not fit in 32
    // bits. The last buffer really holds 32 by 32 pixels, so that paint must be refused before a
    // pixel is read.
    vtest::runOnEngine(0, [&] {
        handler()->OnPaint(nullptr, 0, whole(page), nullptr, 32, 32);
        handler()->OnPaint(nullptr, 0, whole(page), page.constBits(), 0, 32);
        handler()->OnPaint(nullptr, 0, whole(page), page.constBits(), 40000, 40000);
    });
    EXPECT_EQ(recorder.deliveries, before);
    vtest::stampRect(page, QRect(24, 24, 8, 8), 2);
    const int32_t big = std::numeric_limits<int32_t>::max();
    // 24 plus the largest int overflows 32 bits, so clipping must not add them that way; the
    // result is the 8 by 8 corner. The second rectangle ends at -2 and the third begins right of
    // 32, so both vanish.
    paintOnEngine(0, {JSApiRect(24, 24, big, big), JSApiRect(-5, -5, 3, 3), JSApiRect(40, 0, 5, 5)}, page);
    ASSERT_EQ(recorder.deliveries, before + 1);
    ASSERT_EQ(recorder.lastFrames.size(), 1u);
    EXPECT_EQ(recorder.lastFrames[0].first, QRect(24, 24, 8, 8));
    EXPECT_EQ(recorder.view, page);
    // One line stands for the whole series of bad paints, so a misbehaving engine cannot flood the
    // log.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("OnPaint:")).size(), 1);
}

TEST_P(OsrFrames, APopupPaintIsOneFrameAndStaysUnderViewRepaints)
{
    QImage page = vtest::patternImage(300, 200, 1);
    handler()->setViewRect(QRect(0, 0, 300, 200));
    paintOnEngine(0, whole(page), page);
    const QImage popup = vtest::patternImage(100, 50, 500);
    // The size is set before the paint that uses it. At (250, 180) the pop-up would run past the
    // view, so it moves to 300 - 100 = 200 and 200 - 50 = 150. Its small dirty rectangle does not
    // matter: the whole 100 by 50 image is delivered.
    vtest::runOnEngine(0, [&] {
        handler()->OnPopupShow(nullptr, true);
        handler()->OnPopupSize(nullptr, JSApiRect(250, 180, 100, 50));
        paintHere(1, {JSApiRect(1, 1, 2, 2)}, popup);
    });
    ASSERT_TRUE(recorder.lastPopup);
    ASSERT_EQ(recorder.lastFrames.size(), 1u);
    EXPECT_EQ(recorder.lastFrames[0].first, QRect(200, 150, 100, 50));
    EXPECT_EQ(recorder.lastFrames[0].second, popup);
    EXPECT_FALSE(recorder.lastFull);

    // A view repaint under the pop-up keeps the pop-up's pixels.
    vtest::stampRect(page, QRect(180, 140, 60, 30), 2);
    paintOnEngine(0, {JSApiRect(180, 140, 60, 30)}, page);
    // The repaint covers x 180 to 239 and y 140 to 169, and the pop-up starts at (200, 150). In
    // the shared area, 200 to 239 by 150 to 169, the pop-up's pixels are expected.
    QImage expected = page.copy();
    for (int y = 150; y < 170; ++y)
        for (int x = 200; x < 240; ++x)
            expected.setPixel(x, y, popup.pixel(x - 200, y - 150));
    EXPECT_EQ(recorder.view.copy(180, 140, 60, 30), expected.copy(180, 140, 60, 30));
}

// Paints pile up while the Qt thread cannot take them: 60 view paints and 4 pop-up paints must
// merge into one waiting delivery for each of the two buffers, holding the newest pixels.
TEST_P(OsrFrames, AStalledQtThreadHoldsOneDeliveryPerBufferAndEndsExact)
{
    const int w = 256, h = 128;
    QImage page = vtest::patternImage(w, h, 1);
    // This first frame is delivered at once and stays out of the counts below.
    paintOnEngine(0, whole(page), page);
    handler()->setViewRect(QRect(0, 0, w, h));
    const QImage popup = vtest::patternImage(40, 20, 900);
    std::promise<void> painted;
    int64_t waitingBytes = 0;
    int waiting = 0;
    auto sixtyPaints = [&] {
        handler()->OnPopupSize(nullptr, JSApiRect(10, 10, 40, 20));
        for (int i = 0; i < 60; ++i) {
            // Holds for i = 10, 30 and 50, so full frames come both before and after partial ones.
            if (i % 20 == 10) {
                page = vtest::patternImage(w, h, 100 + i);  // now and then a full frame's worth
                paintHere(0, whole(page), page);
            } else {
                // Wanders over the page but stays inside it: for i = 7 the corner is (259 % 192,
                // 77 % 96) = (67, 77).
                const QRect r((i * 37) % (w - 64), (i * 11) % (h - 32), 64, 32);
                vtest::stampRect(page, r, 100 + i);
                paintHere(0, {JSApiRect(r.x(), r.y(), r.width(), r.height())}, page);
            }
            if (i % 15 == 0)
                paintHere(1, whole(popup), popup);
        }
        // Both counts are stored before set_value(), so the thread that waits on the future sees
        // them.
        waiting = handler()->framesWaiting();
        waitingBytes = handler()->frameBytesWaiting();
        painted.set_value();
    };
    const int before = recorder.deliveries;
    if (qtLayout()) {
        sixtyPaints();  // thread 0 is this thread: nothing is delivered meanwhile
    } else {
        // The Qt thread stalls in this wait until the last paint is in.
        ASSERT_TRUE(vtest::postToEngine(0, sixtyPaints));
        painted.get_future().wait();
    }
    EXPECT_EQ(waiting, 2);
    // At most one whole copy of each buffer, 131072 + 3200 = 134272 bytes, however many paints
    // came in.
    EXPECT_LE(waitingBytes, int64_t(w) * h * 4 + int64_t(40) * 20 * 4);
    EXPECT_EQ(recorder.deliveries, before);
    // Only from here on does the Qt thread get to its events, and the two merged deliveries
    // arrive.
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    EXPECT_EQ(recorder.deliveries, before + 2);
    EXPECT_EQ(handler()->framesWaiting(), 0);
    // The pop-up was last painted at i = 45 and later view paints may cross it, yet its pixels
    // must stay on top.
    QImage expected = page.copy();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            expected.setPixel(10 + x, 10 + y, popup.pixel(x, y));
    EXPECT_EQ(recorder.view, expected);
}

TEST_P(OsrFrames, WithoutATargetNothingIsQueued)
{
    // A paint without a target is dropped, not kept for a later one.
    handler()->setTarget(QSharedPointer<VxQtCefProxy>());
    const QImage first = vtest::patternImage(8, 8, 1);
    paintOnEngine(0, whole(first), first);
    EXPECT_EQ(recorder.deliveries, 0);
    EXPECT_EQ(handler()->framesWaiting(), 0);
}

VTEST_ENGINE_LAYOUTS(OsrFrames);

// ---- geometry ----

struct ViewRectCase {
    const char *name;
    double scale;
    QRect view;
    JSApiRect expected;
    // Whether GetViewRect is expected to log the view rectangle as unusable.
    bool logged;
};
// Scaled sizes are cut, not rounded: 1001 / 1.5 = 667.3 gives 667 and 601 / 1.5 = 400.7 gives 400.
// An empty view is reported as 1 by 1.
const ViewRectCase kViewRects[] = {
    {"Plain", 1.0, QRect(0, 0, 1001, 601), JSApiRect(0, 0, 1001, 601), false},
    {"OneAndAHalf", 1.5, QRect(0, 0, 1001, 601), JSApiRect(0, 0, 667, 400), false},
    {"Empty", 1.0, QRect(0, 0, 0, 0), JSApiRect(0, 0, 1, 1), true},
    {"Huge", 1.0, QRect(0, 0, std::numeric_limits<int>::max(), 10), JSApiRect(0, 0, std::numeric_limits<int>::max(), 10),
     false},
};

class OsrViewRect : public vtest::EngineLayoutTableTest<ViewRectCase> {};

TEST_P(OsrViewRect, Table)
{
    const ViewRectCase &c = tableCase();
    hostsim::setDpiScale(c.scale);  // before the first read of the process
    vbase::qz_comptr<Holder> holder;
    holder.attach(Holder::CreateInstance());
    ASSERT_TRUE(holder->init());
    holder->get()->setViewRect(c.view);
    hostsim::clearLog();
    // Filled with nines, so the zeros expected for x and y must have been written.
    JSApiRect rect(9, 9, 9, 9);
    EXPECT_TRUE(holder->get()->GetViewRect(nullptr, &rect));
    EXPECT_EQ(rect.x, c.expected.x);
    EXPECT_EQ(rect.y, c.expected.y);
    EXPECT_EQ(rect.width, c.expected.width);
    EXPECT_EQ(rect.height, c.expected.height);
    // The first group in the line holds edges, and QRect's right edge is x + width - 1, which is
    // -1 for the empty view. The second holds x, y, width and height.
    EXPECT_EQ(hostsim::logContains(QStringLiteral("GetViewRect clientRect:0,0,-1,-1, rect:0,0,0,0")), c.logged);
    JSApiScreenInfo info;
    // Must come back unchanged: GetScreenInfo fills in the scale and the rectangles but leaves the
    // depth alone.
    info.depth = 77;
    vtest::runOnEngine(0, [&] { EXPECT_TRUE(holder->get()->GetScreenInfo(nullptr, &info)); });
    EXPECT_FLOAT_EQ(info.deviceScaleFactor, float(c.scale));
    EXPECT_EQ(info.depth, 77);
    EXPECT_EQ(info.rect.width, c.expected.width);
    EXPECT_EQ(info.availableRect.height, c.expected.height);
    // GetViewRect was called from the test's own thread, so it must work outside thread 0 without
    // being counted as a wrong-thread call.
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
}

VTEST_ENGINE_LAYOUTS_TABLE(OsrViewRect, kViewRects);

// ---- the render target's log lines, exactly ----

struct LogLineCase {
    const char *name;
    void (*act)(VxCefOsrHandler *);  // on engine thread 0
    QStringList lines;               // info lines under "VxCefOsrHandler", in order
};
// Lines are matched in full, down to the double blank in the first one. An empty list means the
// call has to stay silent.
const LogLineCase kLogLines[] = {
    {"PopupHidden", [](VxCefOsrHandler *h) { h->OnPopupShow(nullptr, false); },
     {QStringLiteral("OnPopupShow  false")}},
    {"PopupShown", [](VxCefOsrHandler *h) { h->OnPopupShow(nullptr, true); }, {}},
    // The engine's rectangle, before it is clamped into the view.
    {"PopupSize",
     [](VxCefOsrHandler *h) {
         h->setViewRect(QRect(0, 0, 300, 200));
         h->OnPopupSize(nullptr, JSApiRect(-5, 10, 100, 50));
     },
     {QStringLiteral("OnPopupSize -5,10,100,50")}},
    {"PopupSizeEmpty", [](VxCefOsrHandler *h) { h->OnPopupSize(nullptr, JSApiRect(10, 10, 0, 50)); }, {}},
    {"DegenerateView",
     [](VxCefOsrHandler *h) {
         h->setViewRect(QRect(0, 0, 0, 0));
         JSApiRect rect;
         h->GetViewRect(nullptr, &rect);
     },
     {QStringLiteral("GetViewRect clientRect:0,0,-1,-1, rect:0,0,0,0, scale: 1")}},
};

class OsrLogLines : public vtest::EngineLayoutTableTest<LogLineCase> {};

TEST_P(OsrLogLines, Table)
{
    const LogLineCase &c = tableCase();
    vbase::qz_comptr<Holder> holder;
    holder.attach(Holder::CreateInstance());
    ASSERT_TRUE(holder->init());
    // Cleared after init(), so lines written while setting up do not count.
    hostsim::clearLog();
    vtest::runOnEngine(0, [&] { c.act(holder->get()); });
    QStringList lines;
    // Lines under other tags are ignored; under this tag an extra line fails the test just as a
    // missing one does.
    for (const hostsim::LogLine &line : hostsim::logLines())
        if (line.tag == QLatin1String("VxCefOsrHandler")) {
            EXPECT_EQ(line.level, hostsim::LogLevel::Info) << line.message.toStdString();
            lines << line.message;
        }
    EXPECT_EQ(lines, c.lines);
}

VTEST_ENGINE_LAYOUTS_TABLE(OsrLogLines, kLogLines);

struct ClampCase {
    const char *name;
    float scale;
    JSApiRect in;
    JSApiRect out;
};
const int kMax = std::numeric_limits<int>::max();
// The view is 300 by 200 and the input is scaled first. ScaledEdge: 180 * 1.5 = 270 with width 60
// would end at 330, so x becomes 240; 120 * 1.5 = 180 with height 45 would end at 225, so y
// becomes 155. Wider cannot fit, so it goes to x 0 and keeps its 400. HugeSize stops at the
// largest int instead of overflowing.
const ClampCase kClamps[] = {
    {"Left", 1.0f, {-5, 10, 100, 50}, {0, 10, 100, 50}},
    {"BottomRight", 1.0f, {250, 180, 100, 50}, {200, 150, 100, 50}},
    {"Wider", 1.0f, {10, 10, 400, 50}, {0, 10, 400, 50}},
    {"ScaledInside", 1.5f, {100, 20, 40, 30}, {150, 30, 60, 45}},
    {"ScaledEdge", 1.5f, {180, 120, 40, 30}, {240, 155, 60, 45}},
    {"FarOut", 1.0f, {kMax - 10, kMax - 10, 100, 100}, {200, 100, 100, 100}},
    {"HugeSize", 2.0f, {0, 0, kMax, 10}, {0, 0, kMax, 20}},
};

// The clamp is a static function of its arguments, so this suite needs no engine and runs once per
// row.
class PopupClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PopupClamp, Table)
{
    const ClampCase &c = GetParam();
    const JSApiRect r = VxCefOsrHandler::clampPopupRect(c.in, 300, 200, c.scale);
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.width, c.out.width);
    EXPECT_EQ(r.height, c.out.height);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(All, PopupClamp, ::testing::ValuesIn(kClamps),
                         [](const ::testing::TestParamInfo<ClampCase> &i) { return std::string(i.param.name); });

struct BoundsCase {
    const char *name;
    float scale;
    JSApiRect in;
    int x, y, width, height;
};
// Positions round down, below zero too: -3 * 1.5 = -4.5 gives -5, where cutting would give -4. A
// width of 3 * 1.5 = 4.5 gives 4. In HugeUnscaled only 5 is left between kMax - 5 and kMax.
// NegativeSize turns negative sizes into 0 and moves x up by one to -kMax.
const BoundsCase kBounds[] = {
    {"Scaled", 1.5f, {10, 20, 3, 18}, 15, 30, 4, 27},
    {"Plain", 1.0f, {10, 20, 3, 18}, 10, 20, 3, 18},
    {"Negative", 1.5f, {-3, -1, 2, 2}, -5, -2, 3, 3},
    // The far edge stays in range: the width shrinks to what is left.
    {"Huge", 2.0f, {kMax, 0, kMax, 1}, kMax, 0, 0, 2},
    {"HugeUnscaled", 1.0f, {kMax - 5, -kMax, kMax, kMax}, kMax - 5, -kMax, 5, kMax},
    {"NegativeSize", 1.0f, {-kMax - 1, 4, -3, -9}, -kMax, 4, 0, 0},
};

class ImeBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(ImeBounds, Table)
{
    const BoundsCase &c = GetParam();
    // The flag is false for rows with scale 1.0f, so these check that the range limits also hold
    // when nothing is scaled.
    const QList<QRect> out = VxCefOsrHandler::toQtRects({c.in}, c.scale != 1.0f, c.scale);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].x(), c.x);
    EXPECT_EQ(out[0].y(), c.y);
    EXPECT_EQ(out[0].width(), c.width);
    EXPECT_EQ(out[0].height(), c.height);
}

INSTANTIATE_TEST_SUITE_P(All, ImeBounds, ::testing::ValuesIn(kBounds),
                         [](const ::testing::TestParamInfo<BoundsCase> &i) { return std::string(i.param.name); });

} // namespace
