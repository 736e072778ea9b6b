#pragma once
// The engine-side render target of one off-screen web view. The client
// handler forwards the engine's render callbacks to it on engine thread 0;
// it answers the geometry questions from the view rectangle the Qt side
// sets, copies what each paint changed and hands frames and notices to the
// web view's proxy on the Qt thread. Its task members, posted by the view,
// pass input on to the browser host on thread 0.
//
// Always made inside VJCQZ_RefCountWarp and held through
// VJSDeleteOnThread<VxCefOsrHandler, 0>, so it is destroyed on thread 0.

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostapi/osr_target.h"
#include "base/qz_comptr.h"
#include "osr/vxcefosrtypes.h"

#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class VxQtCefProxy;
class VxOsrFrameQueue;

// The process-wide scale factor s of engine view coordinates: the host's
// DPI scale, read once. Neither argument is used.
float osrDeviceScaleFactor(bool useCustomScale, float customScale);

class VxCefOsrHandler : public IOsrTargetHandler {
public:
    VxCefOsrHandler();
    virtual ~VxCefOsrHandler();

    VxCefOsrHandler(const VxCefOsrHandler &) = delete;
    VxCefOsrHandler &operator=(const VxCefOsrHandler &) = delete;

    HRESULT QueryInterface(REFIID iid, void **out) override;

    // ---- IOsrTargetHandler, engine thread 0
    void CreateBrowser(IJSApiCefClient *client, JSApiWindowInfo windowInfo, JSApiBrowserSettings settings,
                       const QString &url, IJSApiCefRequestContext *requestContext, bool flag,
                       IJSApiCefDictionaryValue *extraData) override;
    HWND GetWindowHandle() override;
    void OnAfterCreated(IJSApiCefBrowser *browser) override;
    void OnBeforeClose(IJSApiCefBrowser *browser) override;
    bool GetRootScreenRect(IJSApiCefBrowser *browser, JSApiRect *rect) override;
    bool GetViewRect(IJSApiCefBrowser *browser, JSApiRect *rect) override;
    bool GetScreenPoint(IJSApiCefBrowser *browser, int32_t viewX, int32_t viewY, int32_t *screenX,
                        int32_t *screenY) override;
    bool GetScreenInfo(IJSApiCefBrowser *browser, JSApiScreenInfo *info) override;
    void OnPopupShow(IJSApiCefBrowser *browser, bool show) override;
    void OnPopupSize(IJSApiCefBrowser *browser, const JSApiRect &rect) override;
    void OnPaint(IJSApiCefBrowser *browser, int32_t type, const std::vector<JSApiRect> &dirtyRects,
                 const void *buffer, int32_t width, int32_t height) override;
    void OnImeCompositionRangeChanged(IJSApiCefBrowser *browser, const JSApiRange &range,
                                      const std::vector<JSApiRect> &characterBounds) override;
    void OnVirtualKeyboardRequested(IJSApiCefBrowser *browser, int32_t inputMode) override;
    bool startDragging(IJSApiCefBrowser *browser, IJSApiCefDragData *dragData,
                       JSApiCef::DragOperationsMask allowedOps, int32_t x, int32_t y) override;
    void updateDragCursor(IJSApiCefBrowser *browser, JSApiCef::DragOperationsMask operation) override;
    void OnFocusedNodeChanged(IJSApiCefBrowser *browser, bool editable) override;
    void OnPreKeyEvent(IJSApiCefBrowser *browser, const JSAPIKeyEvent &event, bool *isShortcut,
                       bool *handled) override;

    // ---- set by the client handler and the Qt-side view
    void setTarget(QSharedPointer<VxQtCefProxy> target);
    // Qt thread: stores the physical view rectangle and resizes the browser
    // on thread 0 (at once when already there, else by a posted task).
    void setViewRect(const QRect &rect);
    void setScreenPoint(const QPoint &point);
    void setDeviceScaleFactor(float scale);
    void setUseCustomScale(bool use);
    void setDropMismatchedFrames(bool drop);
    float deviceScaleFactor() const;
    QRect viewRect() const;

    // ---- task members, engine thread 0 (posted through postTask)
    void dragTargetDragEnter(const vbase::qz_comptr<IJSApiCefDragData> &data, const JSApiMouseEvent &event,
                             JSApiCef::DragOperationsMask ops);
    void dragTargetDragOver(const JSApiMouseEvent &event, JSApiCef::DragOperationsMask ops);
    void dragTargetDrop(const JSApiMouseEvent &event, JSApiCef::DragOperationsMask ops);
    void dragTargetDragLeave();
    void dragSourceEndedAt(int x, int y, JSApiCef::DragOperationsMask op);
    void setFocus(bool focused);
    void setVisible(bool visible);
    void imeCancelComposition();
    void imeCommitText(const QString &text, const JSApiRange &replacementRange, int relativeCursorPos);
    void imeSetComposition(const JSAPIComposition &composition);
    void sendKeyEvent(const JSAPIKeyEvent &event);
    void sendMouseClickEvent(const JSApiMouseEvent &event, QEvent::Type type, JSApiCef::MouseButtonType button);
    void sendMouseMoveEvent(const JSApiMouseEvent &event, bool mouseLeave);
    void sendMouseWheelEvent(const JSApiMouseEvent &event, int deltaX, int deltaY);
    void sendTouchEvent(const JSAPITouchEvent &event);
    void resize(const QSize &size);

    // Posts member(args...) to engine thread 0 with a counted reference to
    // this handler; false (nothing posted) without an engine service.
    template <class M, class... Args>
    bool postTask(M member, Args... args);

    // ---- helpers with no state of the handler, public for tests
    // The pop-up rectangle in physical pixels (scaled by s), moved into a
    // view of width × height; its size never changes.
    static JSApiRect clampPopupRect(const JSApiRect &rect, int width, int height, float scale);
    static QList<QRect> toQtRects(const std::vector<JSApiRect> &rects, bool scaled, float scale);
    static int viewToQt(int value, float scale);

    // Deliveries waiting for the Qt thread (any thread; for tests).
    int framesWaiting() const;
    int64_t frameBytesWaiting() const;

private:
    vbase::qz_comptr<IJSApiCefBrowserHost> host() const;
    QSharedPointer<VxQtCefProxy> target() const;
    bool paintAcceptable(int32_t width, int32_t height, const void *buffer);
    void logBadPaintOnce(const QString &what);

    mutable std::mutex m_mutex;
    vbase::qz_comptr<IJSApiCefBrowser> m_browser;  // m_mutex
    QSharedPointer<VxQtCefProxy> m_target;         // m_mutex
    QRect m_viewRect;                              // m_mutex
    // The pointer's screen position, x in the low and y in the high half:
    // set on every mouse move, so without the lock.
    std::atomic<uint64_t> m_screenPoint{0};
    bool m_dropMismatchedFrames = false;           // m_mutex
    bool m_useCustomScale = false;                 // m_mutex
    float m_scale = 1.0f;                          // m_mutex

    // Engine thread 0 only.
    JSApiRect m_popupRect;
    QImage m_popupImage;  // the shown pop-up's pixels, composed into view parts under it
    QSize m_lastPaintSize{-1, -1};
    bool m_badPaintLogged = false;

    const std::shared_ptr<VxOsrFrameQueue> m_frames;
};

#include "objectmodel/engine_call.h"

template <class M, class... Args>
bool VxCefOsrHandler::postTask(M member, Args... args)
{
    return JSApiCef::postToThread(JSApiCef::TID_UI, 0, member, vbase::qz_comptr<VxCefOsrHandler>(this),
                                  std::move(args)...);
}
