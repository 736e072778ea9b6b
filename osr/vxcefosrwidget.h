#pragma once
// The Qt widget an off-screen page is shown in: lies over the web-view
// widget (its host), keeps the engine's last frame, repaints only what the
// engine changed and hands every Qt input event to its off-screen view.
// Engine notices besides frames reach it through VxCefOsrWidgetHandler.
// Qt thread only.

#include "osr/ivcefosrviewhandler.h"

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class IVCefOsrView;
class QDrag;
class QScreen;
class VxCefOsrWidget;

Q_DECLARE_METATYPE(std::shared_ptr<const QImage>)

class VxCefOsrWidgetHandler : public IVCefOsrViewHandler {
public:
    VxCefOsrWidgetHandler() = default;
    VxCefOsrWidgetHandler(const VxCefOsrWidgetHandler &) = delete;
    VxCefOsrWidgetHandler &operator=(const VxCefOsrWidgetHandler &) = delete;

    void setWidget(VxCefOsrWidget *widget) { m_widget = widget; }
    void clearWidget() { m_widget = nullptr; }
    VxCefOsrWidget *widget() const { return m_widget; }

    void OnPaint(bool isPopup, VxOsrFrameList &frames, bool fullFrame) override;
    void OnImeCompositionRangeChanged(int from, int to, QList<QRect> bounds) override;
    void OnCursorChange(int engineCursorType) override;
    void OnVirtualKeyboardRequested(int inputMode) override;
    void OnStartDragging(QMimeData *mimeData, Qt::DropActions allowedOps) override;
    void OnUpdateDragCursor(int operation) override;
    void OnFocusedNodeChanged(bool editable) override;

private:
    VxCefOsrWidget *m_widget = nullptr;
};

class VxCefOsrWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool enableCustomUpdateCondition WRITE setEnableCustomUpdateCondition)
    Q_PROPERTY(QObject *updateHost WRITE setUpdateHost)

public:
    explicit VxCefOsrWidget(QWidget *parent);
    ~VxCefOsrWidget() override;

    void setView(IVCefOsrView *view);
    // The view forgets this widget as it dies (when it is the one set).
    void detachView(IVCefOsrView *view);
    IVCefOsrView *view() const { return m_view; }
    void setHost(QWidget *host);
    QWidget *host() const { return m_host.data(); }
    void setForwardLeave(bool forward) { m_forwardLeave = forward; }
    bool forwardLeave() const { return m_forwardLeave; }
    // Drops the handler (detaching it from the view) and hides the widget.
    void closeWidget();
    VxCefOsrWidgetHandler *handler() const { return m_handler.get(); }

    void setEnableCustomUpdateCondition(bool enable) { m_enableCustomUpdateCondition = enable; }
    void setUpdateHost(QObject *host) { m_updateHost = host; }

    // The browser's background colour (0xAARRGGBB): while it is opaque the
    // widget paints every pixel itself (what the frame leaves out in that
    // colour), so Qt need not paint the host beneath.
    void setBackgroundColour(uint32_t argb);

    // ---- from the view handler
    void onPaint(VxOsrFrameList &frames, bool isPopup, bool fullFrame);
    void setImeRect(int from, int to, const QList<QRect> &bounds);
    void setCursorShape(Qt::CursorShape shape);
    void onVirtualKeyboardRequested(int mode);
    void onFocusedNodeChanged(bool editable);
    void startDrag(QMimeData *mimeData, Qt::DropActions allowed);

    // The screen's device pixel ratio (the fallback without a screen); a
    // ratio not above 0 is 1.0.
    double screenScale() const;
    // Whether the update host lets image be shown (true without one).
    bool isEnableUpdate(const QImage &image);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // ---- state, for tests
    const std::shared_ptr<QImage> &frame() const { return m_frame; }
    bool waitingForFrame() const { return m_waitingForFrame; }
    QRect imeRect() const { return m_imeRect; }
    bool inputPanelShown() const { return m_inputPanelShown; }
    // The region the last paint event drew from the frame.
    QRegion lastPaintedRegion() const { return m_lastPainted; }

    // Runs a page drag in place of QDrag::exec (null: QDrag::exec). Process
    // wide; for tests, where the offscreen platform ends every drag at once.
    using DragRunner = std::function<Qt::DropAction(QDrag *drag, Qt::DropActions allowed)>;
    static void setDragRunnerForTest(DragRunner runner);

signals:
    void contentChanged(std::shared_ptr<const QImage> image);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void slot_move(QPoint point);

private:
    void setHandler(std::unique_ptr<VxCefOsrWidgetHandler> handler);
    bool mouse(QEvent *event);
    void onShow();
    int sizeTolerance() const;
    bool frameMatchesSize() const;
    QSize physicalSize() const;
    void requestRepaintLater();

    QPointer<QWidget> m_host;
    std::unique_ptr<VxCefOsrWidgetHandler> m_handler;
    QScreen *m_screen = nullptr;
    std::shared_ptr<QImage> m_frame;
    bool m_fresh = true;
    bool m_repaintPending = false;
    bool m_inputPanelShown = false;
    QRect m_imeRect;
    bool m_waitingForFrame = false;
    double m_fallbackScale = 1.0;
    bool m_enableCustomUpdateCondition = false;
    QPointer<QObject> m_updateHost;
    bool m_forwardLeave = false;
    IVCefOsrView *m_view = nullptr;

    bool m_opaque = false;
    QColor m_background;
    QTimer m_retryPaint;
    QRegion m_lastPainted;
};
