/*
 * Collects what an off-screen view handler is told and rebuilds the page image from it, so tests
 * can compare the result pixel by pixel with what was painted. A full frame replaces the composed
 * image, later parts and pop-ups are copied into it at their rectangles, and the other callbacks
 * store their arguments. The pattern helpers compute pixels from position and stamp, so that a
 * misplaced or stale part can be told apart. The recorder has no locking, so callbacks and checks
 * belong on the same thread.
 */
#pragma once
// What the off-screen tests share: a view handler that composes the frames
// it receives as the off-screen widget would, and the pattern images the
// engine's buffers carry.

#include "hostsim/testing_osr.h"
#include "osr/ivcefosrviewhandler.h"

#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

namespace vtest {

class FrameRecorder : public IVCefOsrViewHandler {
public:
    void OnPaint(bool isPopup, VxOsrFrameList &frames, bool fullFrame) override
    {
        onQtThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        ++deliveries;
        lastFrames = frames;
        lastPopup = isPopup;
        lastFull = fullFrame;
        // A deep copy, since apply() later writes into view while lastFrames must keep the pixels
        // as delivered.
        if (fullFrame && !frames.empty())
            view = frames.front().second.copy();
        // A full frame's first entry is already in view, so only the entries after it are applied.
        for (size_t i = fullFrame ? 1 : 0; i < frames.size(); ++i)
            apply(frames[i].first, frames[i].second);
    }
    void OnImeCompositionRangeChanged(int from, int to, QList<QRect> b) override
    {
        rangeFrom = from;
        rangeTo = to;
        bounds = b;
    }
    void OnCursorChange(int type) override { cursors.push_back(type); }
    void OnVirtualKeyboardRequested(int mode) override { keyboardModes.push_back(mode); }
    void OnStartDragging(QMimeData *mime, Qt::DropActions actions) override
    {
        onQtThread &= mime->thread() == QThread::currentThread();
        // The recorder takes ownership; a second drag frees the first one's data.
        dragged.reset(mime);
        dragActions = actions;
    }
    void OnUpdateDragCursor(int op) override { dragCursors.push_back(op); }
    void OnFocusedNodeChanged(bool editable) override { focusedEditable.push_back(editable); }

    // Parts land at their place; pop-up parts too, over the view.
    void apply(const QRect &where, const QImage &part)
    {
        if (view.isNull())
            return;
        // Clipping keeps both offsets valid. A part at x -5 gives r.left() 0, so copying starts 5
        // pixels, 20 bytes, into each source row. With no overlap the loop does not run.
        const QRect r = where & view.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(view.scanLine(y) + r.left() * 4, part.constScanLine(y - where.top()) + (r.left() - where.left()) * 4,
                        size_t(r.width()) * 4);
    }

    // Stays false once a paint or a drag was seen on the wrong thread.
    bool onQtThread = true;
    int deliveries = 0;
    VxOsrFrameList lastFrames;
    bool lastPopup = false;
    bool lastFull = false;
    QImage view;
    int rangeFrom = -1, rangeTo = -1;
    QList<QRect> bounds;
    std::vector<int> cursors, keyboardModes, dragCursors;
    std::vector<bool> focusedEditable;
    std::unique_ptr<QMimeData> dragged;
    Qt::DropActions dragActions;
};

// An image of the pattern with every pixel at stamp.
inline QImage patternImage(int width, int height, int stamp)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = hostsim::framePixel(x, y, stamp);
    }
    return image;
}

// Pixels use image coordinates, so a stamped rectangle equals the same area of patternImage() with
// that stamp.
inline void stampRect(QImage &image, const QRect &rect, int stamp)
{
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = hostsim::framePixel(x, y, stamp);
    }
}

} // namespace vtest
