// What the off-screen widget shows: grab() against the simulated engine's
// pattern after full, dirty and pop-up paints, at the Qt scale factor this
// run was started with (QT_SCALE_FACTOR, one registration per factor, each
// checked at the start);
// repaint regions, the frame kept in place, the update veto, close and
// page drags.
#include "osr/vxcefosrhandler.h"
#include "tests/osrwidget/osr_widget_fixture.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTemporaryFile>
#include <QFileInfo>

#include <cmath>

namespace {

using vtest::OsrWidgetTest;

// Plays the host object that the widget consults through its updateHost property. Q_INVOKABLE puts
// the method into the meta-object, so it can be found by name on a plain QObject pointer.
class UpdateHost : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE bool isEnableUpdate(const QImage &image)
    {
        ++asked;
        lastSize = image.size();
        return allow;
    }
    bool allow = true;
    int asked = 0;
    QSize lastSize;
};

// Each test compares what the widget shows with a picture built from the simulated engine's own
// pixels, so no reference images are stored.
class OsrPaint : public OsrWidgetTest {
protected:
    void SetUp() override
    {
        OsrWidgetTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this check the next
        // lines would use a widget that may not exist.
        if (HasFatalFailure())
            return;
        // A harness that drops the factor would run every case at 1.
        ASSERT_DOUBLE_EQ(w->devicePixelRatioF(), vtest::namedQtScale());
        settle();
    }
    void TearDown() override
    {
        // The runner is static and outlives the test, while the lambdas set here capture that
        // test's locals by reference.
        VxCefOsrWidget::setDragRunnerForTest(nullptr);
        OsrWidgetTest::TearDown();
    }
    double scale() const { return w->devicePixelRatioF(); }
    // What the widget shows, in physical pixels.
    QImage shown() { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }
    // Builds the expected picture: the view's pixels with the pop-up laid over them. Source mode
    // replaces pixels instead of blending, so a translucent pop-up pixel arrives unchanged.
    QImage engineView()
    {
        QImage view = hostsim::viewPixels(id).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (popupAt.width > 0) {
            QPainter p(&view);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            // Engine view coordinates are the widget's physical pixels
            // (the host's DPI factor is 1 here).
            p.drawImage(QPoint(popupAt.x, popupAt.y), hostsim::popupPixels(id));
        }
        return view;
    }
    // Pixels that differ (0: equal); sizes must match.
    int differences(const QImage &a, const QImage &b)
    {
        // A size mismatch is reported here without stopping the test. The -1 that follows also
        // fails the callers' comparison with 0, and pixel() is not asked for points outside the
        // smaller image.
        EXPECT_EQ(a.size(), b.size());
        if (a.size() != b.size())
            return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    // A frame of the pattern at a size, delivered as the proxy would.
    void deliverFull(const QSize &size, int stamp = 7)
    {
        // The whole image gets the one colour that the pattern has at (0, 0) for this stamp, so
        // two stamps can tell two frames apart. onPaint is called directly, and callers check the
        // result without settling.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(hostsim::framePixel(0, 0, stamp));
        VxOsrFrameList frames{{QRect(QPoint(), size), image}};
        w->onPaint(frames, false, true);
    }

    // Must follow what the test shows or hides, because engineView() reads it and does not ask the
    // engine. Width 0 means no pop-up.
    JSApiRect popupAt{0, 0, 0, 0};
};

TEST_P(OsrPaint, GrabShowsTheEnginesPixelsAfterFullDirtyAndPopupPaints)
{
    // The view is 200 by 100 logical pixels; at a factor of 1.5 the engine has to paint 300 by
    // 150.
    const QSize physical(qRound(200 * scale()), qRound(100 * scale()));
    ASSERT_EQ(hostsim::viewPixels(id).size(), physical);
    EXPECT_EQ(differences(shown(), engineView()), 0) << "full";

    // The third rectangle lies inside the first, and the second starts and ends off the even grid,
    // so overlap and odd edges are both covered in one paint.
    hostsim::paintDirty(id, {QRect(0, 0, 10, 10), QRect(101, 51, 33, 17), QRect(3, 3, 5, 5)});
    settle();
    EXPECT_EQ(differences(shown(), engineView()), 0) << "dirty";

    popupAt = JSApiRect(40, 20, 50, 30);
    hostsim::showPopup(id, popupAt);
    settle();
    EXPECT_EQ(differences(shown(), engineView()), 0) << "pop-up";
    hostsim::hidePopup(id);
    // With the pop-up gone, the expected picture is the bare view again, so leftover pop-up pixels
    // would count as differences.
    popupAt = JSApiRect(0, 0, 0, 0);
    settle();
    EXPECT_EQ(differences(shown(), engineView()), 0) << "pop-up gone";
}

TEST_P(OsrPaint, OnlyTheDirtyRegionIsRepaintedAndTheFrameStaysInPlace)
{
    const double s = scale();
    // Remembered before any paint: composing into a new or detached image would change this
    // address.
    const uchar *bits = w->frame()->constBits();
    // Whole logical pixels at 2, odd physical ones (at 2: the logical
    // (1, 1, 3, 3)), and one at the origin.
    const QRect dirty[] = {QRect(10, 10, 20, 10), QRect(6, 6, 10, 10), QRect(3, 3, 5, 5)};
    // One rectangle per paint, settled each time, so that lastPaintedRegion() belongs to that
    // rectangle alone.
    for (const QRect &r : dirty) {
        hostsim::paintDirty(id, {r});
        settle();
        // Every logical pixel the physical rectangle touches.
        const int left = int(std::floor(r.x() / s)), top = int(std::floor(r.y() / s));
        // Left and top round down, right and bottom round up. At 1.5, (10, 10, 20, 10) runs from
        // 6.67 to 20 across and 6.67 to 13.33 down, giving (6, 6, 14, 8).
        const int right = int(std::ceil((r.x() + r.width()) / s)), bottom = int(std::ceil((r.y() + r.height()) / s));
        EXPECT_EQ(w->lastPaintedRegion(), QRegion(QRect(left, top, right - left, bottom - top)))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_EQ(w->frame()->constBits(), bits) << "the frame was copied";
    }
}

TEST_P(OsrPaint, TheUpdateHostVetoesDirtyPartsButNotFullFrames)
{
    UpdateHost host;
    w->setProperty("enableCustomUpdateCondition", true);
    w->setProperty("updateHost", QVariant::fromValue<QObject *>(&host));
    int changes = 0;
    QObject::connect(w, &VxCefOsrWidget::contentChanged, [&](std::shared_ptr<const QImage> image) {
        ++changes;
        // The signal must hand out the very frame the widget holds, hence the comparison of
        // pointers and not of pixels.
        EXPECT_EQ(image.get(), w->frame().get());
    });
    const QImage before = *w->frame();
    host.allow = false;
    hostsim::paintDirty(id, {QRect(0, 0, 10, 10)});
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(*w->frame(), before);
    // A full frame is not composed while vetoed, yet repainted and announced.
    const QSize size = w->frame()->size();
    deliverFull(size, 11);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(*w->frame(), before);
    // One question for the dirty paint and one for the full frame; asking more often is allowed.
    EXPECT_GE(host.asked, 2);
    host.allow = true;
    deliverFull(size, 12);
    EXPECT_EQ(changes, 2);
    // Stamp 12, not the vetoed 11, shows that this frame was composed once permission was back.
    EXPECT_EQ(w->frame()->pixel(0, 0), hostsim::framePixel(0, 0, 12));
    // An update host without the method counts as permission.
    QObject plain;
    w->setProperty("updateHost", QVariant::fromValue<QObject *>(&plain));
    EXPECT_TRUE(w->isEnableUpdate(QImage()));
}

TEST_P(OsrPaint, WaitingForAFrameOfTheWidgetsSizeWithinTheTolerance)
{
    const QSize physical(qRound(200 * scale()), qRound(100 * scale()));
    // Leaves the widget holding a frame of the wrong size, so that showing it again has to wait
    // for a fitting one. At factor 1, 202 by 100 keeps it waiting and 201 by 101 ends the wait.
    deliverFull(physical + QSize(2, 0));
    w->hide();
    w->show();
    EXPECT_TRUE(w->waitingForFrame());
    deliverFull(physical + QSize(2, 0));
    EXPECT_TRUE(w->waitingForFrame()) << "two pixels off";
    deliverFull(physical + QSize(1, 1));
    EXPECT_FALSE(w->waitingForFrame()) << "one pixel off";
}

TEST_P(OsrPaint, CloseHidesStopsPaintsAndKeepsTheWidget)
{
    // Turns null if closing deletes the widget; the ASSERT below then stops the test before w is
    // used again.
    QPointer<VxCefOsrWidget> guard(w);
    const QImage before = *w->frame();
    w->closeWidget();
    settle();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(w->handler(), nullptr);
    EXPECT_EQ(delegate()->handler(), nullptr);
    // Both kinds of paint are tried after the close, and neither may alter the frame kept from
    // before.
    hostsim::paintFull(id);
    hostsim::paintDirty(id, {QRect(0, 0, 50, 50)});
    settle();
    EXPECT_EQ(*w->frame(), before);
}

TEST_P(OsrPaint, TheWidgetIsMadeOnceAndTheDelegateOutlivesTheView)
{
    VxCefOsrView *osrView = delegate()->view();
    ASSERT_NE(osrView, nullptr);
    // A second call must leave the existing widget in place. Only after the widget is deleted does
    // the same call make a new one.
    osrView->createOsrWidget(view.get());
    EXPECT_EQ(widget(), w);
    // From here on w dangles, so the test goes through widget() and the delegate.
    delete w;
    EXPECT_EQ(delegate()->hasWidget(), nullptr);
    osrView->createOsrWidget(view.get());
    ASSERT_NE(widget(), nullptr);
    EXPECT_NE(widget()->handler(), nullptr);

    // This shared pointer keeps the delegate alive past the view. Its calls must then do nothing
    // and report false.
    const std::shared_ptr<VCefOsrViewDelegate> kept = delegate();
    view.reset();
    settle();
    EXPECT_EQ(kept->view(), nullptr);
    EXPECT_EQ(kept->handler(), nullptr);
    EXPECT_EQ(kept->hasWidget(), nullptr);
    EXPECT_FALSE(kept->focusEvent(true));
    EXPECT_FALSE(kept->leaveEvent());
    kept->setDeviceScaleFactor(2.0);
}

TEST_P(OsrPaint, PageDragsCarryTheirFormatsAndReportTheEnd)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    hostsim::PageDrag drag;
    drag.linkUrl = QStringLiteral("https://pages.test/link");
    drag.text = QStringLiteral("words");
    drag.html = QStringLiteral("<i>x</i>");
    drag.files = QStringList{QFileInfo(file).absoluteFilePath()};
    // The same two operations come back below as copy and move in the actions offered to Qt.
    drag.allowedOps = 1 | 16;

    // The offscreen platform ends a real drag at once, with no action.
    const int mark = callCount();
    ASSERT_TRUE(hostsim::startPageDrag(id, drag));
    settle();
    const QStringList ended = calls({QStringLiteral("DragSource")}, mark);
    ASSERT_EQ(ended.size(), 2);
    EXPECT_TRUE(ended[0].endsWith(QStringLiteral(" op=0")));

    QStringList formats;
    Qt::DropActions offered;
    // Takes the place of the real drag and returns the chosen action. The formats are copied out
    // here, while the drag object is known to exist.
    VxCefOsrWidget::setDragRunnerForTest([&](QDrag *d, Qt::DropActions allowed) {
        formats = d->mimeData()->formats();
        offered = allowed;
        return Qt::MoveAction;
    });
    const int mark2 = callCount();
    ASSERT_TRUE(hostsim::startPageDrag(id, drag));
    settle();
    for (const char *f : {"text/plain", "text/html", "text/uri-list", "text/x-moz-url"})
        EXPECT_TRUE(formats.contains(QLatin1String(f))) << f;
    EXPECT_EQ(offered, Qt::CopyAction | Qt::MoveAction);
    const QStringList moved = calls({QStringLiteral("DragSource")}, mark2);
    ASSERT_EQ(moved.size(), 2);
    // The move action returned by the runner is reported to the page as operation 16, where the
    // drag without an action gave 0.
    EXPECT_TRUE(moved[0].endsWith(QStringLiteral(" op=16")));
}

TEST_P(OsrPaint, TheWebViewMayDieDuringAPageDrag)
{
    // Destroys the view while the widget is still inside its drag call, then reports a copy, so
    // the code after the drag runs with its widget gone.
    VxCefOsrWidget::setDragRunnerForTest([&](QDrag *, Qt::DropActions) {
        view.reset();
        return Qt::CopyAction;
    });
    hostsim::PageDrag drag;
    drag.text = QStringLiteral("words");
    ASSERT_TRUE(hostsim::startPageDrag(id, drag));
    settle();
    // Only the runner resets the view, so a null pointer also proves that the drag was started.
    EXPECT_EQ(view, nullptr);
}

TEST_P(OsrPaint, AReceiverMayDeleteTheWebViewFromContentChanged)
{
    QObject::connect(w, &VxCefOsrWidget::contentChanged, [&](std::shared_ptr<const QImage> image) {
        EXPECT_FALSE(image->isNull());
        // The widget dies inside its own signal, and w must not be touched afterwards. The image,
        // passed as a shared pointer, stays valid for this receiver.
        view.reset();
    });
    hostsim::paintDirty(id, {QRect(1, 1, 4, 4), QRect(50, 50, 8, 8)});
    settle();
    EXPECT_EQ(view, nullptr);
}

// Parameterised tests run only when instantiated; this does so for the engine's thread layouts.
VTEST_ENGINE_LAYOUTS(OsrPaint);

} // namespace

#include "osr_paint_test.moc"
