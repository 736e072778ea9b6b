// The off-screen view and its delegate without an engine: results without
// an engine handler, the view scale, handler attachment and the delegate
// once cut loose.
#include "hostsim/testing.h"
#include "hostsim/testing_app.h"
#include "osr/ivcefosrviewhandler.h"
#include "osr/vxcefosrview.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The events are well formed and each call is one a view with a handler could pass on, so every
// false in the first block comes from the view having no handler attached.
TEST(OsrView, WithoutAnEngineHandlerNothingIsPosted)
{
    VxCefOsrView view;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QWheelEvent wheel(QPointF(1, 1), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QInputMethodEvent ime;
    QMimeData mime;
    mime.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(view.mouseEvent(&press));
    EXPECT_FALSE(view.keyEvent(&key));
    EXPECT_FALSE(view.wheelEvent(&wheel));
    EXPECT_FALSE(view.inputMethodEvent(&ime));
    EXPECT_FALSE(view.dragEnterEvent(&enter));
    EXPECT_FALSE(view.focusEvent(true));
    EXPECT_FALSE(view.resizeEvent(QSize(10, 10)));
    EXPECT_FALSE(view.visibilityChanged(false));
    EXPECT_FALSE(view.leaveEvent());
    EXPECT_FALSE(view.dragSourceEnded(QPoint(1, 1), Qt::CopyAction));
    // Null events are refused as well.
    EXPECT_FALSE(view.mouseEvent(nullptr));
    EXPECT_FALSE(view.keyEvent(nullptr));
    EXPECT_FALSE(view.touchEvent(nullptr));
    EXPECT_FALSE(view.dropEvent(nullptr));
    EXPECT_EQ(view.hasWidget(), nullptr);
}

TEST(OsrView, TheViewScaleIsAlwaysPositive)
{
    VxCefOsrView view;
    // NaN compares false with every number, so a guard written as "factor <= 0" would let it
    // through; its row keeps that case covered.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double given, kept;
    } rows[] = {{2.0, 2.0}, {0.0, 1.0}, {-1.0, 1.0}, {nan, 1.0}, {1.25, 1.25}};
    for (const auto &r : rows) {
        // One view takes all the rows in turn, so 0.0 coming right after 2.0 shows that an
        // unusable factor sets the scale to 1.0 and does not leave the previous good one in place.
        view.setDeviceScaleFactor(r.given);
        EXPECT_EQ(view.scale(), r.kept) << r.given;
    }
}

TEST(OsrView, ConversionsTables)
{
    EXPECT_EQ(VxCefOsrView::dragOperationFromDropAction(Qt::CopyAction), 1);
    // Qt numbers move 2 and link 4, while the result must be 16 and 2, so a plain cast would turn
    // a move into a link.
    EXPECT_EQ(VxCefOsrView::dragOperationFromDropAction(Qt::MoveAction), 16);
    EXPECT_EQ(VxCefOsrView::dragOperationFromDropAction(Qt::LinkAction), 2);
    EXPECT_EQ(VxCefOsrView::dragOperationFromDropAction(Qt::IgnoreAction), 0);
    EXPECT_EQ(VxCefOsrView::touchTypeFromState(Qt::TouchPointPressed), 1);
    EXPECT_EQ(VxCefOsrView::touchTypeFromState(Qt::TouchPointMoved), 2);
    // A resting finger gives the same value as a moving one.
    EXPECT_EQ(VxCefOsrView::touchTypeFromState(Qt::TouchPointStationary), 2);
    EXPECT_EQ(VxCefOsrView::touchTypeFromState(Qt::TouchPointReleased), 0);
    // Scaled positions beyond 32 bits are clamped; NaN is 0.
    EXPECT_EQ(VxCefOsrView::toEngineInt(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(VxCefOsrView::toEngineInt(-1e12), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(VxCefOsrView::toEngineInt(std::nan("")), 0);
    // The fraction is cut toward zero; flooring or rounding would both give -3.
    EXPECT_EQ(VxCefOsrView::toEngineInt(-2.7), -2);
}

TEST(OsrView, AnUnusableHostDpiIsOne)
{
    VxCefOsrView view;
    for (double d : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        hostsim::setLiteStyleDpi(d);
        EXPECT_EQ(VxCefOsrView::hostDpi(), 1.0);
        // With a factor of 1 the point comes through unchanged, so 9 and -9 also show that the
        // unusable value did not reach the arithmetic.
        const JSApiMouseEvent e = view.makeMouseEvent(QPoint(9, -9), Qt::NoButton, Qt::NoModifier);
        EXPECT_EQ(e.x, 9);
        EXPECT_EQ(e.y, -9);
    }
    // Three unusable values were read, yet the log holds a single line.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("host DPI factor")).size(), 1);
    // The factor is state of the simulator, not of the view, so it is put back for the tests that
    // follow.
    hostsim::setLiteStyleDpi(1.0);
}

class Handler : public IVCefOsrViewHandler {};

TEST(OsrView, HandlersForgetTheViewWhenReplacedOrWhenItDies)
{
    auto view = std::make_unique<VxCefOsrView>();
    // This handler outlives the inner block while the second one ends with it, which gives both
    // orders of death: handler before view, then view before handler.
    Handler first;
    {
        Handler second;
        view->setHandler(&first);
        EXPECT_EQ(first.view, view.get());
        view->setHandler(&second);
        // The replaced handler no longer points at the view, so its end
        // cannot detach the one attached now.
        EXPECT_EQ(first.view, nullptr);
        EXPECT_EQ(view->handler(), &second);
    }
    // The attached handler died: the view forgot it.
    EXPECT_EQ(view->handler(), nullptr);
    view->setHandler(&first);
    view.reset();
    EXPECT_EQ(first.view, nullptr);
}

TEST(OsrView, ADelegateCutLooseAnswersNothing)
{
    auto view = std::make_unique<VxCefOsrView>();
    VCefOsrViewDelegate delegate(view.get());
    Handler h;
    delegate.setHandler(&h);
    EXPECT_EQ(delegate.handler(), &h);
    EXPECT_EQ(h.view, view.get());
    delegate.setDeviceScaleFactor(3.0);
    EXPECT_EQ(view->scale(), 3.0);
    // The delegate was built from a bare pointer, so it has to be cut loose before the view is
    // destroyed; after that its getters answer null and its events false.
    delegate.setView(nullptr);
    view.reset();
    EXPECT_EQ(delegate.handler(), nullptr);
    EXPECT_EQ(delegate.hasWidget(), nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(delegate.mouseEvent(&press));
    EXPECT_FALSE(delegate.visibilityChanged(true));
    // These two calls return nothing to check. The test passes if they come back without touching
    // the destroyed view.
    delegate.setHandler(&h);
    delegate.setViewRect(QRect(0, 0, 5, 5));
}

} // namespace
