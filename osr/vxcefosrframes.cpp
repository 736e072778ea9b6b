// Frames from the engine's paint thread to the proxy, one delivery waiting
// per buffer.
#include "osr/vxcefosrframes.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/vxloggerlite.h"
#include "base/qt_handoff.h"

#include <QMetaObject>

#include <cstring>

namespace {

// Copies row by row because source and image may have different strides. The caller must make sure
// that rect lies in the source and fits into dst at the given point. With stride 40, the rectangle
// 2,1 3x2 starts at byte 48 (1 * 40 + 2 * 4) and takes 12 bytes a row.
void copyRect(const VxOsrFrameQueue::Source &src, const QRect &rect, QImage &dst, const QPoint &at)
{
    const size_t rowBytes = size_t(rect.width()) * 4;
    for (int row = 0; row < rect.height(); ++row) {
        const uchar *from = src.bits + qsizetype(rect.y() + row) * src.stride + qsizetype(rect.x()) * 4;
        std::memcpy(dst.scanLine(at.y() + row) + size_t(at.x()) * 4, from, rowBytes);
    }
}

int64_t area(const QRect &r) { return int64_t(r.width()) * int64_t(r.height()); }

} // namespace

// A null image means that the rectangle was empty or the memory could not be had; callers have to
// expect it.
QImage VxOsrFrameQueue::copyOut(const Source &src, const QRect &rect)
{
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    copyRect(src, rect, image, QPoint(0, 0));
    return image;
}

// When no frame of this size waits, the allocation and the copy happen between two locked
// sections, so they do not hold up the Qt thread. A delivery that runs in between takes an entry
// without pixels and clears its queued mark; markQueued below then asks for a new delivery.
bool VxOsrFrameQueue::putFull(const QSharedPointer<VxQtCefProxy> &target, const Source &src,
                              const Compose &compose)
{
    const QRect whole(0, 0, src.width, src.height);
    QImage replaced;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pending &p = m_pending[View];
        if (p.full && p.image.size() == whole.size()) {
            // Into the waiting frame, which nothing else holds yet.
            copyRect(src, whole, p.image, QPoint(0, 0));
            if (compose)
                compose(p.image, QPoint(0, 0));
            // A waiting full frame already has its delivery queued.
            return false;
        }
        // A waiting frame of another size goes before the new one is made,
        // so a stall holds one frame at a time.
        replaced = std::move(p.image);
        p.full = false;
        p.parts.clear();
        p.partArea = 0;
    }
    replaced = QImage();
    QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    copyRect(src, whole, image, QPoint(0, 0));
    if (compose)
        compose(image, QPoint(0, 0));
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pending &p = m_pending[View];
        p.image = std::move(image);
        p.full = true;
        p.parts.clear();
        p.partArea = 0;
        queue = markQueued(p);
    }
    return queue && queueDelivery(target, View);
}

bool VxOsrFrameQueue::putParts(const QSharedPointer<VxQtCefProxy> &target, const Source &src,
                               const std::vector<QRect> &rects, const Compose &compose)
{
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pending &p = m_pending[View];
        if (p.full && p.image.width() == src.width && p.image.height() == src.height) {
            // Into the waiting full frame, which nothing else holds yet.
            for (const QRect &r : rects)
                copyRect(src, r, p.image, r.topLeft());
            // The source is the view without the pop-up, so the copied rectangles may have
            // overwritten the pop-up's pixels in the waiting frame; it is painted over that frame
            // again.
            if (compose && !rects.empty())
                compose(p.image, QPoint(0, 0));
        } else {
            if (p.full) {
                // A waiting frame of another size: the parts stand alone.
                p.full = false;
                p.image = QImage();
            }
            for (const QRect &r : rects) {
                // Earlier parts the new one covers are left out.
                for (auto it = p.parts.begin(); it != p.parts.end();) {
                    // Parts that merely overlap stay: the list is applied in order, so the newer
                    // pixels end on top. partArea has to follow each removal.
                    if (r.contains(it->first)) {
                        p.partArea -= area(it->first);
                        it = p.parts.erase(it);
                    } else {
                        ++it;
                    }
                }
                QImage part = copyOut(src, r);
                if (part.isNull())
                    continue;
                if (compose)
                    compose(part, r.topLeft());
                p.parts.emplace_back(r, std::move(part));
                p.partArea += area(r);
            }
            // In a 100x100 frame, parts of 80x80 and 60x80 add up to 11200 pixels, more than the
            // frame's 10000, so one bounding rectangle holds less. If its image cannot be made,
            // the parts stay as they are.
            if (p.parts.size() > 1 && p.partArea > int64_t(src.width) * src.height) {
                // The source holds the newest pixels everywhere, so the
                // bounding rectangle copied from it stands for every part.
                QRect bounds;
                for (const auto &part : p.parts)
                    bounds |= part.first;
                QImage merged = copyOut(src, bounds);
                if (!merged.isNull()) {
                    if (compose)
                        compose(merged, bounds.topLeft());
                    p.parts.clear();
                    p.parts.emplace_back(bounds, std::move(merged));
                    p.partArea = area(bounds);
                }
            }
        }
        queue = markQueued(p);
    }
    return queue && queueDelivery(target, View);
}

// A waiting pop-up is replaced whole and not merged, so a delivery carries just the newest image
// and place.
bool VxOsrFrameQueue::putPopup(const QSharedPointer<VxQtCefProxy> &target, const QRect &where, const QImage &image)
{
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pending &p = m_pending[Popup];
        p.parts.clear();
        p.parts.emplace_back(where, image);
        p.partArea = area(where);
        queue = markQueued(p);
    }
    return queue && queueDelivery(target, Popup);
}

// Call without m_mutex held, since the failure path locks it. The posted call carries shared
// pointers to the queue and the proxy, so both outlive the wait.
bool VxOsrFrameQueue::queueDelivery(const QSharedPointer<VxQtCefProxy> &target, Buffer buffer)
{
    std::shared_ptr<VxOsrFrameQueue> self = shared_from_this();
    QObject *context = target.data();
    const bool queued = context && vxcef::handOver(context, [&] {
        return QMetaObject::invokeMethod(
            context, [self, target, buffer]() { self->deliver(target, buffer); }, Qt::QueuedConnection);
    });
    if (!queued) {
        // Nobody to deliver to: what waited goes, and the next paint tries again.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The queued mark and the count change together under the lock, so clearing a marked entry
        // must also give its count back.
        if (m_pending[buffer].queued)
            m_waiting.fetch_sub(1, std::memory_order_release);
        m_pending[buffer] = Pending();
    }
    return queued;
}

// Swapping in a fresh entry lets the next paint queue its own delivery. The proxy is called after
// the lock is released, so slow drawing does not block the paint thread.
void VxOsrFrameQueue::deliver(const QSharedPointer<VxQtCefProxy> &target, Buffer buffer)
{
    Pending taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(taken, m_pending[buffer]);
        if (taken.queued)
            m_waiting.fetch_sub(1, std::memory_order_release);
    }
    VxOsrFrameList frames;
    if (taken.full)
        frames.emplace_back(QRect(QPoint(0, 0), taken.image.size()), std::move(taken.image));
    else
        frames = std::move(taken.parts);
    target->OnPaint(buffer == Popup, std::move(frames), taken.full);
}

// Call with m_mutex held. Later paints find the mark set and post nothing more until deliver takes
// the entry.
bool VxOsrFrameQueue::markQueued(Pending &p)
{
    if (p.queued)
        return false;
    p.queued = true;
    m_waiting.fetch_add(1, std::memory_order_release);
    return true;
}

// At most 2, one for each buffer.
int VxOsrFrameQueue::waiting() const
{
    return m_waiting.load(std::memory_order_acquire);
}

int64_t VxOsrFrameQueue::waitingBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int64_t bytes = 0;
    for (const Pending &p : m_pending) {
        bytes += p.image.sizeInBytes();
        for (const auto &part : p.parts)
            bytes += part.second.sizeInBytes();
    }
    return bytes;
}
