#pragma once
// The Qt-thread side of an off-screen web view: turns Qt input into the
// engine's input records and posts each one to the engine handler on
// engine thread 0; carries the view handler that engine notices reach.
// VCefOsrViewDelegate is what the host and the proxy hold: it forwards to
// the view until the web view cuts it loose.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "base/qz_comptr.h"
#include "base/vcomobject.h"
#include "objectmodel/vjsdeleteonthread.h"
#include "osr/ivcefosrview.h"

#include <QPointer>
#include <QString>

class QMimeData;
class QWidget;
class VxCefOsrHandler;

class VxCefOsrView : public IVCefOsrView {
public:
    using HandlerHolder = vbase::VComObject<VJSDeleteOnThread<VxCefOsrHandler, 0>>;

    VxCefOsrView();
    VxCefOsrView(const VxCefOsrView &) = delete;
    VxCefOsrView &operator=(const VxCefOsrView &) = delete;

    QWidget *hasWidget() override;
    void setHandler(IVCefOsrViewHandler *handler) override;
    void setViewRect(const QRect &physical) override;
    void setScreenPoint(const QPoint &global) override;
    void setDeviceScaleFactor(double scale) override;
    void setForwardLeave(bool forward) override;
    void setUseCustomScale(bool use) override;
    bool mouseEvent(QMouseEvent *event) override;
    bool keyEvent(QKeyEvent *event) override;
    bool touchEvent(QTouchEvent *event) override;
    bool focusEvent(bool focused) override;
    bool resizeEvent(const QSize &logical) override;
    bool visibilityChanged(bool visible) override;
    bool wheelEvent(QWheelEvent *event) override;
    bool dragEnterEvent(QDragEnterEvent *event) override;
    bool dragMoveEvent(QDragMoveEvent *event) override;
    bool dragLeaveEvent(QDragLeaveEvent *event) override;
    bool dropEvent(QDropEvent *event) override;
    bool dragSourceEnded(const QPoint &position, Qt::DropAction action) override;
    bool leaveEvent() override;
    bool inputMethodEvent(QInputMethodEvent *event) override;
    void setDropMismatchedFrames(bool drop) override;
    virtual ~VxCefOsrView();

    // One more reference to the engine handler's holder (null allowed).
    void setOsrHandler(const vbase::qz_comptr<HandlerHolder> &holder);
    // Creates the Qt widget under parent once (again after it was destroyed).
    void createOsrWidget(QWidget *parent);
    double scale() const { return m_scale; }
    bool forwardLeave() const { return m_forwardLeave; }
    bool useCustomScale() const { return m_useCustomScale; }

    // ---- conversions (no engine needed)
    JSApiMouseEvent makeMouseEvent(const QPoint &position, Qt::MouseButtons buttons,
                                   Qt::KeyboardModifiers modifiers) const;
    static uint32_t keyModifiers(const QKeyEvent *event);
    static void setKeyCharacter(const QKeyEvent *event, JSAPIKeyEvent &record);
    static bool hasText(const QKeyEvent *event);
    static JSApiCef::DragOperationsMask dragOperationFromDropAction(Qt::DropAction action);
    static int touchTypeFromState(Qt::TouchPointState state);
    // A scaled coordinate as an engine int: out-of-range values are
    // clamped, NaN is 0.
    static int32_t toEngineInt(double value);
    // The host DPI factor; a factor that is not above 0 (or NaN) counts as
    // 1.0, logged once per process.
    static double hostDpi();

    // True for "text/plain", "text/html", "text/uri-list" and
    // "text/x-moz-url" (case-sensitive).
    static bool isAcceptedMimeFormat(const QString &format);
    // New drag data from the engine service into data, filled from mime;
    // true when mime holds at least one accepted format.
    static bool mimeDataToDragData(const QMimeData *mime, vbase::qz_comptr<IJSApiCefDragData> &data);

private:
    VxCefOsrHandler *engineHandler() const;
    template <class M, class... Args>
    bool post(M member, Args... args);

    double m_scale = 1.0;
    vbase::qz_comptr<HandlerHolder> m_holder;
    QPointer<QWidget> m_widget;
    bool m_forwardLeave = false;
    bool m_useCustomScale = false;
};

class VCefOsrViewDelegate final : public IVCefOsrView {
public:
    explicit VCefOsrViewDelegate(VxCefOsrView *view);
    VCefOsrViewDelegate(const VCefOsrViewDelegate &) = delete;
    VCefOsrViewDelegate &operator=(const VCefOsrViewDelegate &) = delete;
    ~VCefOsrViewDelegate() = default;

    // The web view cuts the delegate loose (null) before the view dies.
    void setView(VxCefOsrView *view) { m_view = view; }
    VxCefOsrView *view() const { return m_view; }

    IVCefOsrViewHandler *handler() override;
    QWidget *hasWidget() override;
    void setHandler(IVCefOsrViewHandler *handler) override;
    void setViewRect(const QRect &physical) override;
    void setScreenPoint(const QPoint &global) override;
    void setDeviceScaleFactor(double scale) override;
    void setForwardLeave(bool forward) override;
    void setUseCustomScale(bool use) override;
    bool mouseEvent(QMouseEvent *event) override;
    bool keyEvent(QKeyEvent *event) override;
    bool touchEvent(QTouchEvent *event) override;
    bool focusEvent(bool focused) override;
    bool resizeEvent(const QSize &logical) override;
    bool visibilityChanged(bool visible) override;
    bool wheelEvent(QWheelEvent *event) override;
    bool dragEnterEvent(QDragEnterEvent *event) override;
    bool dragMoveEvent(QDragMoveEvent *event) override;
    bool dragLeaveEvent(QDragLeaveEvent *event) override;
    bool dropEvent(QDropEvent *event) override;
    bool dragSourceEnded(const QPoint &position, Qt::DropAction action) override;
    bool leaveEvent() override;
    bool inputMethodEvent(QInputMethodEvent *event) override;
    void setDropMismatchedFrames(bool drop) override;

private:
    VxCefOsrView *m_view = nullptr;
};
