#pragma once
// Test controls of the simulated engine's off-screen rendering. The module
// never includes this file.
//
// Each windowless browser has a frame source on engine thread 0. It asks
// the client for GetViewRect and GetScreenInfo and paints BGRA
// premultiplied buffers of the view size times the scale factor: a full
// frame after creation, after WasResized, after the host extension's
// SetViewRect and after Invalidate(0); dirty parts and pop-up buffers when a
// test asks. Every pixel shows framePixel(x, y, stamp), stamp the number of
// the paint that last changed it. Once OnPaint returns, the source
// scribbles over the buffer it passed, as the engine reuses it.
//
// The browser host records each input call with its whole record (as
// detail text) and the thread it came on; an input-method composition is
// answered with OnImeCompositionRangeChanged (range 0..length, character i
// at (10 i, 0, 10, 20)); a mouse move into a scripted cursor area with
// OnCursorChange; a drag entering with UpdateDragCursor (the first of
// copy, link, move allowed, else 0).

#include "hostapi/cef_records.h"
#include "base/export.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

namespace hostsim {

// The pixel (0xAARRGGBB, premultiplied, opaque) of a paint's pattern.
VHOST_API uint32_t framePixel(int x, int y, int stamp);

// What a windowless browser's view shows now (physical pixels), and the
// pop-up's pixels while one is shown; null for an unknown browser.
VHOST_API QImage viewPixels(int browserId);
VHOST_API QImage popupPixels(int browserId);
// Paints the engine made to the client, view and pop-up together.
VHOST_API int paintsMade(int browserId);

// Thread 0 (the control waits until the paint has run): changes the parts
// of the view and paints them as dirty rectangles; with none, a paint with
// an empty rectangle list.
VHOST_API void paintDirty(int browserId, const QVector<QRect> &rects);
// Repaints the whole view (as after Invalidate(0)).
VHOST_API void paintFull(int browserId);
// Shows a pop-up at rect (engine view coordinates): OnPopupShow(true),
// OnPopupSize(rect), then a pop-up paint. hidePopup: OnPopupShow(false).
VHOST_API void showPopup(int browserId, const JSApiRect &rect);
VHOST_API void hidePopup(int browserId);
// Paints that many 64 × 64 dirty parts per second until 0 (or close).
VHOST_API void setPaintRate(int browserId, int perSecond);

// Areas of the view (engine coordinates) where a mouse move changes the
// cursor to that engine cursor type; outside them, type 0.
struct CursorArea {
    QRect area;
    int cursorType = 0;
};
VHOST_API void setCursorAreas(int browserId, const QVector<CursorArea> &areas);

// A drag the page starts: StartDragging on thread 0 with drag data holding
// what is set here.
struct PageDrag {
    QString linkUrl;
    QString linkTitle;
    QString text;
    QString html;
    QString baseUrl;
    QStringList files;
    int allowedOps = 1;
    int x = 0;
    int y = 0;
};
// The client's answer; false also for an unknown browser.
VHOST_API bool startPageDrag(int browserId, const PageDrag &drag);

// Called by every browser host's WasHidden, on the caller's thread and
// with no lock of the engine held (empty: none).
VHOST_API void setWasHiddenHook(std::function<void(bool hidden)> hook);

// Drag data as the engine's service makes it (CreateDragData), with one
// reference for the caller; its contents as text for tests.
struct DragDataContents {
    QString linkUrl;
    QString linkTitle;
    QString text;
    QString html;
    QString baseUrl;
    QStringList files;         // paths
    QStringList displayNames;  // of AddFile, in order
};
VHOST_API DragDataContents dragDataContents(IUnknown *dragData);
// What the last DragTargetDragEnter of a browser carried (empty: none).
VHOST_API DragDataContents lastDragEntered(int browserId);

} // namespace hostsim
