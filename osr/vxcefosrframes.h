#pragma once
// Frames on their way from the engine's paint thread to the proxy. The
// engine reuses its buffer once OnPaint returns, so what a paint changed is
// copied at once; per buffer (view, pop-up) at most one delivery waits for
// the Qt thread, and later paints merge into it: a full frame replaces what
// waits, dirty parts are copied into a waiting full frame or added to the
// waiting parts, and parts that together outgrow the frame become one part
// of their bounding rectangle. A stalled Qt thread therefore holds one
// frame per buffer, never a queue of them.

#include "osr/vxcefosrtypes.h"

#include <QImage>
#include <QRect>
#include <QSharedPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VxQtCefProxy;

class VxOsrFrameQueue : public std::enable_shared_from_this<VxOsrFrameQueue> {
public:
    enum Buffer { View = 0, Popup = 1, BufferCount = 2 };

    // Paints the shown pop-up over a view image whose top-left corner sits
    // at origin in the view (thread 0 only).
    using Compose = std::function<void(QImage &image, const QPoint &origin)>;

    // The engine's buffer of one paint, wrapped without copying.
    struct Source {
        const uchar *bits = nullptr;
        int width = 0;
        int height = 0;
        qsizetype stride = 0;
    };

    // Thread 0. Each answers whether a delivery had to be queued for it
    // (false: merged into one already waiting, or no target to queue to).
    bool putFull(const QSharedPointer<VxQtCefProxy> &target, const Source &src, const Compose &compose);
    bool putParts(const QSharedPointer<VxQtCefProxy> &target, const Source &src, const std::vector<QRect> &rects,
                  const Compose &compose);
    bool putPopup(const QSharedPointer<VxQtCefProxy> &target, const QRect &where, const QImage &image);

    // Deliveries queued and not yet taken (any thread; for tests).
    int waiting() const;
    // Bytes of pixels held by waiting deliveries (any thread; for tests).
    int64_t waitingBytes() const;

    // Copies a rectangle of the source into a new image of its own.
    static QImage copyOut(const Source &src, const QRect &rect);

private:
    struct Pending {
        bool queued = false;
        bool full = false;
        QImage image;          // the waiting full frame
        VxOsrFrameList parts;  // the waiting parts, when not full
        int64_t partArea = 0;
    };

    // Marks a delivery queued; true when one has to be queued for it.
    bool markQueued(Pending &p);
    bool queueDelivery(const QSharedPointer<VxQtCefProxy> &target, Buffer buffer);
    void deliver(const QSharedPointer<VxQtCefProxy> &target, Buffer buffer);

    mutable std::mutex m_mutex;
    Pending m_pending[BufferCount];  // m_mutex
    std::atomic<int> m_waiting{0};   // deliveries queued, read without the lock
};
