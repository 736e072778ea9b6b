// Frame source of windowless browsers: the pattern, full and dirty paints,
// pop-ups, the paint rate, cursor areas and page drags.
#include "hostsim/frame_source.h"

#include "hostapi/cef_client.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "hostsim/fake_browser.h"
#include "hostsim/fake_drag_data.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_osr.h"

#include <mutex>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace hostsim {
namespace engine {

namespace {

// Plays the page side of windowless browsers: it draws a computed pixel pattern into an image per
// browser and sends it to the client through OnPaint. A Source is registered by
// frameSourceCreated, found by browser id and dropped by frameSourceClosed. The functions that
// read pixels or start paints, pop-ups and drags run their work on thread 0 through runOnUi.
// g_mutex guards the map alone, not the fields of a Source, so code that touches those fields has
// to stay on that thread.
struct Source {
    int id = 0;
    QImage view;    // what the page shows (physical pixels)
    QImage popup;   // the shown pop-up's pixels
    JSApiRect popupRect;  // engine view coordinates
    bool popupShown = false;
    // Goes into every pattern and is raised before each paint, so that successive frames differ.
    int stamp = 0;
    // Counts view and pop-up paints together.
    int paints = 0;
    int rate = 0;
    // Raised by each setPaintRate call; a queued tick that carries an older number stops.
    int rateGeneration = 0;
    QVector<CursorArea> cursorAreas;
    int lastCursor = 0;
    // Last scale taken from the client by frameSourceRepaint; showPopup sizes its image with it.
    float scale = 1.0f;
};

std::mutex g_mutex;
std::map<int, std::shared_ptr<Source>> g_sources;  // g_mutex

// The shared pointer keeps a Source usable for the caller even if frameSourceClosed erases it from
// the map meanwhile.
std::shared_ptr<Source> sourceOf(int id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sources.find(id);
    return it == g_sources.end() ? nullptr : it->second;
}

// Gives null once the page is closed. The page mutex is released on return, so calls into the
// client run without it.
qz_stdptr<IJSApiCefClient> clientOf(FakeBrowser *browser)
{
    std::lock_guard<std::mutex> l(browser->page->mutex);
    return browser->page->closed ? qz_stdptr<IJSApiCefClient>() : browser->page->client;
}

void fillPattern(QImage &image, const QRect &rect, int stamp)
{
    // Clipping keeps the writes inside the image. QRect's right and bottom are inclusive, hence
    // the <= in both loops.
    const QRect r = rect & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = framePixel(x, y, stamp);
    }
}

// Hands a copy of the pixels to the client, then scribbles over it: the
// engine reuses its buffer once OnPaint returns.
void paintToClient(IJSApiCefClient *client, FakeBrowser *browser, int type, const std::vector<JSApiRect> &rects,
                   const QImage &pixels)
{
    const size_t bytes = size_t(pixels.sizeInBytes());
    std::vector<uint8_t> buffer(bytes);
    // The whole image is copied even when rects names only parts of it. Rows of 32-bit pixels have
    // no padding, so width and height describe the buffer fully.
    std::memcpy(buffer.data(), pixels.constBits(), bytes);
    client->OnPaint(browser, type, rects, buffer.data(), pixels.width(), pixels.height());
    std::memset(buffer.data(), 0x5A, bytes);
}

// Callers capture locals by reference, which works because this returns only after fn has run or
// when it could not be posted. In the latter case their results keep the initial values.
void runOnUi(std::function<void()> fn)
{
    // On thread 0 itself, waiting for a posted task would block the very thread that has to run
    // it.
    if (GetJSApiCefService() && GetJSApiCefService()->CurrentlyOn(0)) {
        fn();
        return;
    }
    if (postToEngine(0, std::move(fn)))
        waitEngineIdle();
}

// One link of a chain: each tick paints a small square and posts the next tick.
void paintRateTick(int id, int generation)
{
    std::shared_ptr<Source> s = sourceOf(id);
    qz_stdptr<FakeBrowser> b = liveBrowser(id);
    // The chain ends when the browser is gone, the rate is 0 or a newer setPaintRate has started
    // its own chain.
    if (!s || !b || s->rate <= 0 || s->rateGeneration != generation)
        return;
    const int w = s->view.width(), h = s->view.height();
    // The square wanders with the stamp. In an 800 x 600 view at stamp 12, x is 768 % 737 = 31 and
    // y is 384 % 537 = 384; the largest x, 736, still leaves room for 64 pixels.
    const QRect part((s->stamp * 64) % std::max(1, w - 64 + 1), (s->stamp * 32) % std::max(1, h - 64 + 1), 64, 64);
    qz_stdptr<IJSApiCefClient> client = clientOf(b.get());
    if (client) {
        s->stamp++;
        fillPattern(s->view, part, s->stamp);
        s->paints++;
        paintToClient(client.get(), b.get(), 0, {JSApiRect(part.x(), part.y(), part.width(), part.height())},
                      s->view);
    }
    // Integer division sets the delay: a rate of 60 gives 16. The early return above keeps a rate
    // of 0 away from it.
    postToEngine(0, [id, generation] { paintRateTick(id, generation); }, 1000 / s->rate);
}

// Runs fn on thread 0 with a live windowless browser's source and client.
void withSource(int id, const std::function<void(Source &, FakeBrowser *, IJSApiCefClient *)> &fn)
{
    runOnUi([&] {
        std::shared_ptr<Source> s = sourceOf(id);
        qz_stdptr<FakeBrowser> b = liveBrowser(id);
        if (!s || !b)
            return;
        if (qz_stdptr<IJSApiCefClient> client = clientOf(b.get()))
            fn(*s, b.get(), client.get());
    });
}

} // namespace

bool isWindowlessBrowser(int browserId) { return bool(sourceOf(browserId)); }

void frameSourceCreated(FakeBrowser *browser)
{
    auto s = std::make_shared<Source>();
    s->id = browser->page->browserId;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_sources[s->id] = s;
    }
    // Must follow the registration, since the repaint looks the source up, and must run outside
    // the lock, which sourceOf takes again.
    frameSourceRepaint(browser);
}

void frameSourceClosed(int browserId)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sources.erase(browserId);
}

void frameSourceRepaint(FakeBrowser *browser, const JSApiRect *given)
{
    std::shared_ptr<Source> s = sourceOf(browser->page->browserId);
    qz_stdptr<IJSApiCefClient> client = clientOf(browser);
    if (!s || !client)
        return;
    JSApiRect rect;
    bool ok = false;
    if (given)
        rect = *given;
    else
        client->GetViewRect(browser, &rect, &ok);
    JSApiScreenInfo info;
    ok = false;
    client->GetScreenInfo(browser, &info, &ok);
    // Falls back to 1 when the client gives no screen info or a scale that is not positive.
    s->scale = (ok && info.deviceScaleFactor > 0) ? info.deviceScaleFactor : 1.0f;
    // Converts view units to physical pixels: a width of 801 at scale 1.25 is 1001.25 and becomes
    // 1001. The minimum of 1 keeps an empty view paintable.
    const int w = std::max(1, int(std::lround(rect.width * double(s->scale))));
    const int h = std::max(1, int(std::lround(rect.height * double(s->scale))));
    // An image of the right size is reused, as the fill below overwrites every pixel.
    if (s->view.size() != QSize(w, h))
        s->view = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    s->stamp++;
    fillPattern(s->view, s->view.rect(), s->stamp);
    s->paints++;
    paintToClient(client.get(), browser, 0, {JSApiRect(0, 0, w, h)}, s->view);
}

void frameSourceMouseMoved(FakeBrowser *browser, const QPoint &point)
{
    std::shared_ptr<Source> s = sourceOf(browser->page->browserId);
    qz_stdptr<IJSApiCefClient> client = clientOf(browser);
    if (!s || !client)
        return;
    int type = 0;
    // There is no break, so where areas overlap the last one in the list wins; outside all of them
    // the type is 0.
    for (const CursorArea &a : s->cursorAreas)
        if (a.area.contains(point))
            type = a.cursorType;
    // The client hears only of changes, not of each move within one area.
    if (type == s->lastCursor)
        return;
    s->lastCursor = type;
    client->OnCursorChange(browser, nullptr, type, nullptr);
}

} // namespace engine

using namespace engine;

// Depends on nothing but its arguments, so an expected pixel can be computed apart from any paint.
// For x 10, y 2, stamp 3: red 70 + 93 = 0xA3, green 26 + 51 = 0x4D, blue 10 ^ 2 ^ 3 = 0x0B, giving
// 0xFFA34D0B. Full alpha makes the premultiplied and plain forms equal.
uint32_t framePixel(int x, int y, int stamp)
{
    const uint32_t r = uint32_t(x * 7 + stamp * 31) & 0xFF;
    const uint32_t g = uint32_t(y * 13 + stamp * 17) & 0xFF;
    const uint32_t b = uint32_t(x ^ y ^ stamp) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

QImage viewPixels(int browserId)
{
    QImage out;
    runOnUi([&] {
        if (std::shared_ptr<Source> s = sourceOf(browserId))
            out = s->view.copy();
    });
    return out;
}

QImage popupPixels(int browserId)
{
    QImage out;
    runOnUi([&] {
        if (std::shared_ptr<Source> s = sourceOf(browserId))
            out = s->popupShown ? s->popup.copy() : QImage();
    });
    return out;
}

int paintsMade(int browserId)
{
    int n = 0;
    runOnUi([&] {
        if (std::shared_ptr<Source> s = sourceOf(browserId))
            n = s->paints;
    });
    return n;
}

void paintDirty(int browserId, const QVector<QRect> &rects)
{
    withSource(browserId, [&](Source &s, FakeBrowser *b, IJSApiCefClient *client) {
        // One stamp serves all the rectangles of this paint; pixels outside them keep the pattern
        // of earlier stamps.
        s.stamp++;
        std::vector<JSApiRect> dirty;
        for (const QRect &r : rects) {
            fillPattern(s.view, r, s.stamp);
            dirty.emplace_back(r.x(), r.y(), r.width(), r.height());
        }
        s.paints++;
        paintToClient(client, b, 0, dirty, s.view);
    });
}

void paintFull(int browserId)
{
    runOnUi([=] {
        // No rectangle is passed, so the repaint asks the client for its view size again.
        if (qz_stdptr<FakeBrowser> b = liveBrowser(browserId))
            frameSourceRepaint(b.get());
    });
}

void showPopup(int browserId, const JSApiRect &rect)
{
    withSource(browserId, [&](Source &s, FakeBrowser *b, IJSApiCefClient *client) {
        // The client learns that the pop-up is shown, and where, before its pixels arrive.
        client->OnPopupShow(b, true);
        client->OnPopupSize(b, rect);
        const int w = std::max(1, int(std::lround(rect.width * double(s.scale))));
        const int h = std::max(1, int(std::lround(rect.height * double(s.scale))));
        s.popup = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        s.stamp++;
        // The pop-up's own pattern, offset so it differs from the view's.
        fillPattern(s.popup, s.popup.rect(), s.stamp + 1000);
        s.popupRect = rect;
        s.popupShown = true;
        s.paints++;
        // Type 1 marks pop-up pixels; the view is painted with type 0.
        paintToClient(client, b, 1, {JSApiRect(0, 0, w, h)}, s.popup);
    });
}

void hidePopup(int browserId)
{
    withSource(browserId, [&](Source &s, FakeBrowser *b, IJSApiCefClient *client) {
        s.popupShown = false;
        s.popup = QImage();
        client->OnPopupShow(b, false);
    });
}

void setPaintRate(int browserId, int perSecond)
{
    runOnUi([=] {
        std::shared_ptr<Source> s = sourceOf(browserId);
        if (!s)
            return;
        // Limits the rate to 0 to 1000, so that 1000 / rate in the tick is at least 1.
        s->rate = std::max(0, std::min(perSecond, 1000));
        // Raised even when the rate becomes 0, so a tick queued earlier cannot resume beside a
        // later chain.
        const int generation = ++s->rateGeneration;
        if (s->rate > 0)
            postToEngine(0, [browserId, generation] { paintRateTick(browserId, generation); });
    });
}

void setCursorAreas(int browserId, const QVector<CursorArea> &areas)
{
    runOnUi([=] {
        // Sends nothing by itself; the new areas count from the next mouse move.
        if (std::shared_ptr<Source> s = sourceOf(browserId))
            s->cursorAreas = areas;
    });
}

bool startPageDrag(int browserId, const PageDrag &drag)
{
    // Stays false unless the client's StartDragging sets it, so a missing browser or client reads
    // as a refused drag.
    bool result = false;
    runOnUi([&] {
        qz_stdptr<FakeBrowser> b = liveBrowser(browserId);
        if (!b)
            return;
        qz_stdptr<IJSApiCefClient> client = clientOf(b.get());
        if (!client)
            return;
        qz_stdptr<IJSApiCefDragData> data;
        data.attach(newDragData());
        // Empty fields are not set at all, leaving them as newDragData made them.
        if (!drag.linkUrl.isEmpty())
            data->SetLinkURL(drag.linkUrl);
        if (!drag.linkTitle.isEmpty())
            data->SetLinkTitle(drag.linkTitle);
        if (!drag.text.isEmpty())
            data->SetFragmentText(drag.text);
        if (!drag.html.isEmpty())
            data->SetFragmentHtml(drag.html);
        if (!drag.baseUrl.isEmpty())
            data->SetFragmentBaseURL(drag.baseUrl);
        for (const QString &f : drag.files)
            data->AddFile(f, QString());
        client->StartDragging(b.get(), data.get(), drag.allowedOps, drag.x, drag.y, &result);
    });
    return result;
}

} // namespace hostsim
