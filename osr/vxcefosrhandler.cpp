// The engine-side render target of an off-screen web view: geometry
// answers, paints, notices to the proxy and the input tasks.
#include "osr/vxcefosrhandler.h"

#include "browserhost/vxqtcefproxy.h"
#include "browserhost/vxcefhandler_proxycall.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/engine_assert.h"
#include "base/qt_handoff.h"
#include "osr/vxcefosrdragdata.h"
#include "osr/vxcefosrframes.h"

#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const std::wstring kTag = L"VxCefOsrHandler";

// Paint buffers above this many bytes are refused.
constexpr int64_t kMaxPaintBytes = int64_t(1) << 31;

// Compares before converting, because converting a double outside the int range is undefined; NaN
// becomes 0. The conversion cuts toward zero, so callers that need floor or ceil apply it first.
int clampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

// Copies the pop-up's pixels over the part of image (at origin in the view)
// that lies under the pop-up.
void composePopup(const QImage &popup, const QRect &where, QImage &image, const QPoint &origin)
{
    // Example: a 30x20 pop-up at 50,40 over a 40x40 part at 60,30 lies at -10,10 in that part. The
    // visible piece is 0,10 20x20 and comes from 10,0 in the pop-up. The second intersection
    // matters when the pop-up's image is smaller than its rectangle.
    const QRect inImage = where.translated(-origin) & image.rect();
    if (inImage.isEmpty())
        return;
    const QPoint popupOrigin = where.topLeft() - origin;
    const QRect fromPopup = inImage.translated(-popupOrigin) & popup.rect();
    if (fromPopup.isEmpty())
        return;
    const size_t rowBytes = size_t(fromPopup.width()) * 4;
    for (int row = 0; row < fromPopup.height(); ++row) {
        const uchar *src = popup.constScanLine(fromPopup.y() + row) + size_t(fromPopup.x()) * 4;
        uchar *dst = image.scanLine(fromPopup.y() + popupOrigin.y() + row) + size_t(fromPopup.x() + popupOrigin.x()) * 4;
        std::memcpy(dst, src, rowBytes);
    }
}

} // namespace

// Computed on first use and kept for the life of the process, so a later change of the system
// scale is not seen. A scale that is zero, negative, infinite or NaN counts as 1.
float osrDeviceScaleFactor(bool, float)
{
    static const float scale = [] {
        const float s = float(vrt::dpiScaled(1.0));
        return (s > 0.0f && std::isfinite(s)) ? s : 1.0f;
    }();
    return scale;
}

// Until setViewRect is called the view is a square just large enough for one logical pixel: at
// scale 1.5 the side is 2, from which GetViewRect gets floor(2 / 1.5) = 1.
VxCefOsrHandler::VxCefOsrHandler() : m_frames(std::make_shared<VxOsrFrameQueue>())
{
    vxRegisterOsrMetaTypes();
    const int side = int(std::ceil(osrDeviceScaleFactor(false, 1.0f)));
    m_viewRect = QRect(0, 0, side, side);
}

VxCefOsrHandler::~VxCefOsrHandler()
{
    vxRequireUIThread();
}

HRESULT VxCefOsrHandler::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (iid == vbase::uuidOf<IOsrTargetHandler>() || iid == vbase::uuidOf<IUnknown>()) {
        *out = static_cast<IOsrTargetHandler *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// ---- state set from outside ----------------------------------------------

void VxCefOsrHandler::setTarget(QSharedPointer<VxQtCefProxy> target)
{
    // The former proxy is let go after the lock, since dropping the last reference runs its
    // destructor, which should not happen with m_mutex held.
    QSharedPointer<VxQtCefProxy> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::move(m_target);
        m_target = std::move(target);
    }
}

// Stores the rectangle at once, so geometry questions see it without waiting for thread 0, then
// tells the browser through resize, directly or as a task. The lock ends first because resize
// takes the same mutex.
void VxCefOsrHandler::setViewRect(const QRect &rect)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_viewRect = rect;
    }
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return;
    if (service->CurrentlyOn(JSApiCef::TID_UI))
        resize(rect.size());
    else
        postTask(&VxCefOsrHandler::resize, rect.size());
}

void VxCefOsrHandler::setScreenPoint(const QPoint &point)
{
    // Both coordinates go into one atomic value, so a reader cannot pair the x of one position
    // with the y of another. The cast to uint32_t keeps a negative x out of the upper half: -1,2
    // becomes 0x00000002FFFFFFFF.
    const uint64_t packed = uint64_t(uint32_t(point.x())) | (uint64_t(uint32_t(point.y())) << 32);
    m_screenPoint.store(packed, std::memory_order_relaxed);
}

void VxCefOsrHandler::setDeviceScaleFactor(float scale)
{
    // Written as !(scale > 0) so that NaN is caught as well.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scale = scale;
}

void VxCefOsrHandler::setUseCustomScale(bool use)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_useCustomScale = use;
}

// Takes effect at the next view paint whose size differs from the last one taken; OnPaint does not
// look at it otherwise.
void VxCefOsrHandler::setDropMismatchedFrames(bool drop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropMismatchedFrames = drop;
}

float VxCefOsrHandler::deviceScaleFactor() const
{
    bool custom = false;
    float scale = 1.0f;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        custom = m_useCustomScale;
        scale = m_scale;
    }
    return osrDeviceScaleFactor(custom, scale);
}

// Locks m_mutex itself, so it must not be called while that is held; the same goes for
// deviceScaleFactor, host and target.
QRect VxCefOsrHandler::viewRect() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewRect;
}

// Null before OnAfterCreated and after OnBeforeClose, which is how the task members below drop
// input that comes too early or too late. The browser is copied under the lock and asked after it,
// so m_mutex is not held during the engine call.
vbase::qz_comptr<IJSApiCefBrowserHost> VxCefOsrHandler::host() const
{
    vbase::qz_comptr<IJSApiCefBrowser> browser;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        browser = m_browser;
    }
    vbase::qz_comptr<IJSApiCefBrowserHost> host;
    if (browser)
        browser->GetHost(host.receive());
    return host;
}

QSharedPointer<VxQtCefProxy> VxCefOsrHandler::target() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

// ---- engine callbacks ----------------------------------------------------

void VxCefOsrHandler::CreateBrowser(IJSApiCefClient *client, JSApiWindowInfo windowInfo,
                                    JSApiBrowserSettings settings, const QString &url,
                                    IJSApiCefRequestContext *requestContext, bool,
                                    IJSApiCefDictionaryValue *extraData)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return;
    windowInfo.SetAsWindowless(windowInfo.parentWindow);
    service->CreateBrowser(windowInfo, client, url, settings, extraData, requestContext);
}

HWND VxCefOsrHandler::GetWindowHandle()
{
    return nullptr;
}

// Keeps the browser before anything else, as resize and host read m_browser. The bad-paint warning
// is armed again for the new browser, and without a proxy the browser is told it is not visible.
void VxCefOsrHandler::OnAfterCreated(IJSApiCefBrowser *browser)
{
    vxRequireUIThread();
    QSize size;
    QSharedPointer<VxQtCefProxy> proxy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_browser = browser;
        size = m_viewRect.size();
        proxy = m_target;
    }
    m_badPaintLogged = false;
    resize(size);
    vbase::qz_comptr<IJSApiCefBrowserHost> h = host();
    if (h)
        h->SetWindowVisibility(proxy ? proxy->isWebviewVisible() : false);
}

// Moves the reference out and lets it go after the lock. From here host answers null, so tasks
// still queued send nothing to the engine.
void VxCefOsrHandler::OnBeforeClose(IJSApiCefBrowser *)
{
    vxRequireUIThread();
    vbase::qz_comptr<IJSApiCefBrowser> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::move(m_browser);
    }
}

// False makes CEF use the view rectangle instead.
bool VxCefOsrHandler::GetRootScreenRect(IJSApiCefBrowser *, JSApiRect *)
{
    vxRequireUIThread();
    return false;
}

// Turns the physical view size into the logical size the engine lays out with, rounded down:
// 1001x600 at scale 1.25 gives 800x480. The origin is 0,0 wherever the view lies. An empty view
// gives 1x1, since CEF needs a rectangle that is not empty.
bool VxCefOsrHandler::GetViewRect(IJSApiCefBrowser *, JSApiRect *rect)
{
    const float s = deviceScaleFactor();
    const QRect view = viewRect();
    int width = clampToInt(std::floor(double(float(view.width()) / s)));
    int height = clampToInt(std::floor(double(float(view.height()) / s)));
    if (width <= 0 || height <= 0)
        VxLoggerLite::writeInfo(kTag, QStringLiteral("GetViewRect clientRect:%1,%2,%3,%4, rect:0,0,%5,%6, scale: %7")
                                          .arg(view.left())
                                          .arg(view.top())
                                          .arg(view.right())
                                          .arg(view.bottom())
                                          .arg(width)
                                          .arg(height)
                                          .arg(double(s), 0, 'g')
                                          .toStdWString());
    if (width <= 0)
        width = 1;
    if (height <= 0)
        height = 1;
    if (rect) {
        rect->x = 0;
        rect->y = 0;
        rect->width = width;
        rect->height = height;
    }
    return true;
}

// Gives the point last stored by setScreenPoint and takes no account of the view coordinates
// passed in, so that point has to be kept up to date from outside.
bool VxCefOsrHandler::GetScreenPoint(IJSApiCefBrowser *, int32_t, int32_t, int32_t *screenX, int32_t *screenY)
{
    vxRequireUIThread();
    const uint64_t packed = m_screenPoint.load(std::memory_order_relaxed);
    if (screenX)
        *screenX = int32_t(uint32_t(packed));
    if (screenY)
        *screenY = int32_t(uint32_t(packed >> 32));
    return true;
}

bool VxCefOsrHandler::GetScreenInfo(IJSApiCefBrowser *browser, JSApiScreenInfo *info)
{
    vxRequireUIThread();
    JSApiRect rect;
    GetViewRect(browser, &rect);
    if (info) {
        info->deviceScaleFactor = deviceScaleFactor();
        info->rect = rect;
        info->availableRect = rect;
    }
    return true;
}

// Showing needs nothing yet: the place comes with OnPopupSize and the pixels with a paint. Hiding
// clears both, which stops OnPaint from composing the pop-up, and asks for a new view paint,
// because frames already composed still carry its pixels.
void VxCefOsrHandler::OnPopupShow(IJSApiCefBrowser *browser, bool show)
{
    vxRequireUIThread();
    if (show)
        return;
    m_popupRect = JSApiRect();
    m_popupImage = QImage();
    vbase::qz_comptr<IJSApiCefBrowserHost> h;
    if (browser)
        browser->GetHost(h.receive());
    if (h)
        h->Invalidate(0);
    VxLoggerLite::writeInfo(kTag, L"OnPopupShow  false");
}

// Scales to physical pixels, position rounded down and size up, then shifts the rectangle into the
// view. 700,500 200x150 at scale 1.5 becomes 1050,750 300x225; in a 1200x900 view it moves to
// 900,675.
JSApiRect VxCefOsrHandler::clampPopupRect(const JSApiRect &rect, int width, int height, float scale)
{
    const double s = (scale > 0.0f && std::isfinite(scale)) ? double(scale) : 1.0;
    int64_t x = clampToInt(std::floor(double(rect.x) * s));
    int64_t y = clampToInt(std::floor(double(rect.y) * s));
    const int64_t w = clampToInt(std::ceil(double(rect.width) * s));
    const int64_t h = clampToInt(std::ceil(double(rect.height) * s));
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (x + w > width)
        x = int64_t(width) - w;
    if (y + h > height)
        y = int64_t(height) - h;
    // The shift can go below zero when the pop-up is larger than the view. It is then pinned at 0
    // and keeps its size; composePopup cuts off what hangs over.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    return JSApiRect(int32_t(x), int32_t(y), int32_t(w), int32_t(h));
}

void VxCefOsrHandler::OnPopupSize(IJSApiCefBrowser *, const JSApiRect &rect)
{
    vxRequireUIThread();
    if (rect.width <= 0 || rect.height <= 0)
        return;
    const QRect view = viewRect();
    // Kept in physical pixels, the unit of the paint buffers; the line logged below shows the
    // engine's own rectangle.
    m_popupRect = clampPopupRect(rect, view.width(), view.height(), deviceScaleFactor());
    VxLoggerLite::writeInfo(kTag, QStringLiteral("OnPopupSize %1,%2,%3,%4")
                                      .arg(rect.x)
                                      .arg(rect.y)
                                      .arg(rect.width)
                                      .arg(rect.height)
                                      .toStdWString());
}

// One warning for each browser, whatever the kind of bad paint: OnAfterCreated resets the mark. A
// problem that repeats with each frame thus does not fill the log.
void VxCefOsrHandler::logBadPaintOnce(const QString &what)
{
    if (m_badPaintLogged)
        return;
    m_badPaintLogged = true;
    VxLoggerLite::writeWarning(kTag, QStringLiteral("OnPaint: %1").arg(what).toStdWString());
}

bool VxCefOsrHandler::paintAcceptable(int32_t width, int32_t height, const void *buffer)
{
    if (!buffer) {
        logBadPaintOnce(QStringLiteral("no buffer, paint dropped"));
        return false;
    }
    // Counts 4 bytes a pixel. The limit itself is accepted: 32768x16384 is exactly 2^31 bytes and
    // passes, one row more is refused.
    if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) * 4 > kMaxPaintBytes) {
        logBadPaintOnce(QStringLiteral("size %1x%2 refused, paint dropped").arg(width).arg(height));
        return false;
    }
    return true;
}

// A pop-up paint is kept and handed on whole. A view paint goes as a full frame when its size
// differs from the last one taken, and otherwise as its dirty rectangles; in both cases a pop-up
// with known place and pixels is painted over it, because the view's buffer does not contain it.
void VxCefOsrHandler::OnPaint(IJSApiCefBrowser *, int32_t type, const std::vector<JSApiRect> &dirtyRects,
                              const void *buffer, int32_t width, int32_t height)
{
    if (!paintAcceptable(width, height, buffer))
        return;
    const VxOsrFrameQueue::Source src{static_cast<const uchar *>(buffer), width, height, qsizetype(width) * 4};
    const QSharedPointer<VxQtCefProxy> proxy = target();

    if (type == 1) {
        const QRect where(m_popupRect.x, m_popupRect.y, m_popupRect.width, m_popupRect.height);
        // Kept as well as queued, since later view paints need it for composing; the two share the
        // same pixels.
        m_popupImage = VxOsrFrameQueue::copyOut(src, QRect(0, 0, width, height));
        m_frames->putPopup(proxy, where, m_popupImage);
        return;
    }

    VxOsrFrameQueue::Compose compose;
    if (!m_popupImage.isNull() && m_popupRect.width > 0 && m_popupRect.height > 0) {
        const QImage popup = m_popupImage;
        const QRect where(m_popupRect.x, m_popupRect.y, m_popupRect.width, m_popupRect.height);
        compose = [popup, where](QImage &image, const QPoint &origin) { composePopup(popup, where, image, origin); };
    }

    const QSize size(width, height);
    if (size != m_lastPaintSize) {
        bool drop = false;
        QRect view;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            drop = m_dropMismatchedFrames;
            view = m_viewRect;
        }
        // One pixel of difference is allowed because of the round trip through logical sizes: a
        // view 1001 wide at scale 1.25 is laid out as 800 and painted as 1000. A dropped paint
        // leaves m_lastPaintSize alone, so the next one of that size is tested again.
        if (drop && (std::abs(width - view.width()) > 1 || std::abs(height - view.height()) > 1))
            return;
        m_lastPaintSize = size;
        m_frames->putFull(proxy, src, compose);
        return;
    }

    std::vector<QRect> rects;
    rects.reserve(dirtyRects.size());
    for (const JSApiRect &r : dirtyRects) {
        // 64-bit ends: a rectangle reaching past the 32-bit range is clipped
        // like any other.
        const int64_t left = std::max<int64_t>(r.x, 0);
        const int64_t top = std::max<int64_t>(r.y, 0);
        // Example: x -5 with width 20 is cut to the columns 0 to 14. The frame queue copies the
        // rectangles as given, so they have to lie inside the buffer when they leave here.
        const int64_t right = std::min<int64_t>(int64_t(r.x) + r.width, width);
        const int64_t bottom = std::min<int64_t>(int64_t(r.y) + r.height, height);
        const bool inside = r.x >= 0 && r.y >= 0 && int64_t(r.x) + r.width <= width
                            && int64_t(r.y) + r.height <= height;
        if (!inside)
            logBadPaintOnce(QStringLiteral("dirty rectangle %1,%2,%3,%4 outside the %5x%6 buffer, clipped")
                                .arg(r.x)
                                .arg(r.y)
                                .arg(r.width)
                                .arg(r.height)
                                .arg(width)
                                .arg(height));
        if (right <= left || bottom <= top)
            continue;
        rects.emplace_back(int(left), int(top), int(right - left), int(bottom - top));
    }
    m_frames->putParts(proxy, src, rects, compose);
}

int VxCefOsrHandler::viewToQt(int value, float scale)
{
    qreal ratio = 1.0;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        ratio = app->devicePixelRatio();
    if (!(ratio > 0))
        ratio = 1.0;
    return clampToInt(std::floor(double(float(double(float(value)) / ratio) * scale)));
}

QList<QRect> VxCefOsrHandler::toQtRects(const std::vector<JSApiRect> &rects, bool scaled, float scale)
{
    // QRect keeps edges, not sizes: a far edge past the int range is pulled
    // in (a bound of no size stays empty), so no edge overflows.
    auto edge = [](int v) { return std::max(v, std::numeric_limits<int>::min() + 1); };
    // With length 10 at 3 below the largest int, last is held one below that limit and the answer
    // is 3; at the largest int itself it is 0. A negative length counts as 0.
    auto extent = [](int start, int length) {
        const int64_t last = std::min<int64_t>(int64_t(start) + std::max(length, 0) - 1,
                                               std::numeric_limits<int>::max() - 1);
        return int(std::max<int64_t>(last - start + 1, 0));
    };
    QList<QRect> out;
    for (const JSApiRect &r : rects) {
        QRect q;
        // The position comes before the size: setX and setY keep the opposite edge and so change
        // the size, and extent needs the final x and y.
        q.setX(edge(scaled ? viewToQt(r.x, scale) : r.x));
        q.setY(edge(scaled ? viewToQt(r.y, scale) : r.y));
        q.setWidth(extent(q.x(), scaled ? viewToQt(r.width, scale) : r.width));
        q.setHeight(extent(q.y(), scaled ? viewToQt(r.height, scale) : r.height));
        out.append(q);
    }
    return out;
}

void VxCefOsrHandler::OnImeCompositionRangeChanged(IJSApiCefBrowser *, const JSApiRange &range,
                                                   const std::vector<JSApiRect> &characterBounds)
{
    // Converted here, so the proxy gets Qt units. The slot is named by a string, so that name and
    // the argument types must match its declaration.
    const QList<QRect> list = toQtRects(characterBounds, true, deviceScaleFactor());
    vxcef::queueToProxy(target(), vxcef::ProxyNeed::Set, "OnImeCompositionRangeChanged", kTag,
                        Q_ARG(int, range.from), Q_ARG(int, range.to), Q_ARG(QList<QRect>, list));
}

void VxCefOsrHandler::OnVirtualKeyboardRequested(IJSApiCefBrowser *, int32_t inputMode)
{
    vxcef::queueToProxy(target(), vxcef::ProxyNeed::Set, "OnVirtualKeyboardRequested", kTag,
                        Q_ARG(int, inputMode));
}

bool VxCefOsrHandler::startDragging(IJSApiCefBrowser *, IJSApiCefDragData *dragData,
                                    JSApiCef::DragOperationsMask allowedOps, int32_t, int32_t)
{
    const QSharedPointer<VxQtCefProxy> proxy = target();
    // Made and moved on the same thread, because Qt lets an object be sent to another thread only
    // from the one it lives in.
    std::unique_ptr<QMimeData> mime(dragDataToMimeData(dragData));
    const Qt::DropActions actions = dragOperationsToDropActions(allowedOps);
    if (!proxy) {
        VxLoggerLite::writeInfo(kTag, L"startDragging: no proxy, drag data dropped");
        return true;
    }
    // The data belongs to the proxy's thread from here; a notice that never
    // runs (the proxy went first) deletes it with the functor.
    mime->moveToThread(proxy->thread());
    // The functor must be copyable and a unique_ptr is not, so a shared pointer carries it;
    // release gives up ownership at the moment the proxy is called.
    auto carried = std::make_shared<std::unique_ptr<QMimeData>>(std::move(mime));
    const bool queued = vxcef::handOver(proxy.data(), [&] {
        return QMetaObject::invokeMethod(
            proxy.data(), [proxy, carried, actions]() { proxy->OnStartDragging(carried->release(), actions); },
            Qt::QueuedConnection);
    });
    if (!queued)
        vxcef::logFailedInvoke(kTag, "OnStartDragging");
    return true;
}

void VxCefOsrHandler::updateDragCursor(IJSApiCefBrowser *, JSApiCef::DragOperationsMask operation)
{
    vxcef::queueToProxy(target(), vxcef::ProxyNeed::Set, "OnUpdateDragCursor", kTag, Q_ARG(int, int(operation)));
}

void VxCefOsrHandler::OnFocusedNodeChanged(IJSApiCefBrowser *, bool editable)
{
    vxcef::queueToProxy(target(), vxcef::ProxyNeed::Set, "OnFocusedNodeChanged", kTag, Q_ARG(bool, editable));
}

void VxCefOsrHandler::OnPreKeyEvent(IJSApiCefBrowser *, const JSAPIKeyEvent &, bool *, bool *) {}

int VxCefOsrHandler::framesWaiting() const { return m_frames->waiting(); }

int64_t VxCefOsrHandler::frameBytesWaiting() const { return m_frames->waitingBytes(); }

// ---- task members --------------------------------------------------------

void VxCefOsrHandler::dragTargetDragEnter(const vbase::qz_comptr<IJSApiCefDragData> &data,
                                          const JSApiMouseEvent &event, JSApiCef::DragOperationsMask ops)
{
    // A drag-over follows the enter at once, so even a drop without a move in between has been
    // preceded by one.
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host()) {
        h->DragTargetDragEnter(data.get(), event, ops);
        h->DragTargetDragOver(event, ops);
    }
}

void VxCefOsrHandler::dragTargetDragOver(const JSApiMouseEvent &event, JSApiCef::DragOperationsMask ops)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->DragTargetDragOver(event, ops);
}

// DragTargetDrop takes no operations mask, so the drag-over just before it passes on the final
// mask and position.
void VxCefOsrHandler::dragTargetDrop(const JSApiMouseEvent &event, JSApiCef::DragOperationsMask ops)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host()) {
        h->DragTargetDragOver(event, ops);
        h->DragTargetDrop(event);
    }
}

void VxCefOsrHandler::dragTargetDragLeave()
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->DragTargetDragLeave();
}

// The result of the drag is reported first and the end of the system's drag last; CEF expects this
// order.
void VxCefOsrHandler::dragSourceEndedAt(int x, int y, JSApiCef::DragOperationsMask op)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host()) {
        h->DragSourceEndedAt(x, y, op);
        h->DragSourceSystemDragEnded();
    }
}

void VxCefOsrHandler::setFocus(bool focused)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->SetFocus(focused);
}

void VxCefOsrHandler::setVisible(bool visible)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->WasHidden(!visible);
}

void VxCefOsrHandler::imeCancelComposition()
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->ImeCancelComposition();
}

void VxCefOsrHandler::imeCommitText(const QString &text, const JSApiRange &replacementRange, int relativeCursorPos)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->ImeCommitText(text, replacementRange, relativeCursorPos);
}

void VxCefOsrHandler::imeSetComposition(const JSAPIComposition &composition)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->ImeSetComposition(composition.text, composition.underlines, composition.replacementRange,
                             composition.selectionRange);
}

void VxCefOsrHandler::sendKeyEvent(const JSAPIKeyEvent &event)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->SendKeyEvent(event);
}

void VxCefOsrHandler::sendMouseClickEvent(const JSApiMouseEvent &event, QEvent::Type type,
                                          JSApiCef::MouseButtonType button)
{
    bool mouseUp = false;
    int clickCount = 1;
    // Qt reports the second press of a double click as MouseButtonDblClick instead of another
    // press, so it becomes a button-down with count 2. Types without a case send nothing.
    switch (type) {
    case QEvent::MouseButtonPress:
        break;
    case QEvent::MouseButtonDblClick:
        clickCount = 2;
        break;
    case QEvent::MouseButtonRelease:
        mouseUp = true;
        break;
    default:
        return;
    }
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->SendMouseClickEvent(event, button, mouseUp, clickCount);
}

void VxCefOsrHandler::sendMouseMoveEvent(const JSApiMouseEvent &event, bool mouseLeave)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->SendMouseMoveEvent(event, mouseLeave);
}

void VxCefOsrHandler::sendMouseWheelEvent(const JSApiMouseEvent &event, int deltaX, int deltaY)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->SendMouseWheelEvent(event, deltaX, deltaY);
}

void VxCefOsrHandler::sendTouchEvent(const JSAPITouchEvent &event)
{
    if (vbase::qz_comptr<IJSApiCefBrowserHost> h = host())
        h->SendTouchEvent(event);
}

// Changes the size and keeps the position. Before a browser exists just the size is stored, and
// OnAfterCreated calls this again with it.
void VxCefOsrHandler::resize(const QSize &size)
{
    vbase::qz_comptr<IJSApiCefBrowser> browser;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_viewRect.setSize(size);
        browser = m_browser;
    }
    vbase::qz_comptr<IJSApiCefBrowserHost> h;
    if (browser)
        browser->GetHost(h.receive());
    if (!h)
        return;
    vbase::qz_comptr<IJSApiCefBrowserHostExt> ext;
    h->QueryInterface(vbase::uuidOf<IJSApiCefBrowserHostExt>(), reinterpret_cast<void **>(ext.receive()));
    if (ext) {
        // GetViewRect locks m_mutex, so it is called after the locked block above; it does not use
        // its browser argument, hence the null.
        JSApiRect rect;
        GetViewRect(nullptr, &rect);
        ext->SetViewRect(rect);
        // The pair has to end with false, or the browser would stay hidden.
        h->WasHidden(true);
        h->WasHidden(false);
    } else {
        // No size is passed on this path: CEF asks GetViewRect again after WasResized.
        h->WasResized();
    }
}
