// The engine's fake browser host.

#include "hostsim/fake_browser_host.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/frame_source.h"
#include "hostsim/testing_osr.h"

#include <QHash>
#include <QMutex>
#include <QPoint>

#include <functional>
#include "hostsim/fake_download.h"
#include "hostsim/pdf_print.h"

#include <QRegularExpression>

namespace hostsim {

namespace {

// Keeps the latest drag contents for each browser id, apart from the host, so that they can be
// read by id alone.
struct DragEntered {
    QMutex mutex;
    QHash<int, DragDataContents> byBrowser;
};

// Built on first use; C++ makes the initialisation of a local static thread-safe, so callers need
// only the mutex inside.
DragEntered &dragEntered()
{
    static DragEntered d;
    return d;
}

void rememberDragEntered(int browserId, const DragDataContents &contents)
{
    QMutexLocker l(&dragEntered().mutex);
    dragEntered().byBrowser.insert(browserId, contents);
}

} // namespace

// Returns a copy made under the lock. An id with no drag so far gives default-constructed
// contents.
DragDataContents lastDragEntered(int browserId)
{
    QMutexLocker l(&dragEntered().mutex);
    return dragEntered().byBrowser.value(browserId);
}

namespace engine {

HRESULT FakeBrowserHost::GetBrowser(IJSApiCefBrowser **out)
{
    record("GetBrowser");
    qz_stdptr<FakeBrowser> b = browser();
    return handOut<IJSApiCefBrowser>(b.get(), out);
}

void FakeBrowserHost::CloseBrowser(bool forceClose)
{
    record("CloseBrowser", forceClose ? QStringLiteral("1") : QStringLiteral("0"));
    qz_stdptr<FakeBrowser> b = browser();
    if (b)
        closeBrowser(b, forceClose);
}

// Returns true only when the browser is already gone. Otherwise it asks for an unforced close,
// which the client may still cancel on thread 0, and returns false because nothing has closed yet.
bool FakeBrowserHost::TryCloseBrowser()
{
    record("TryCloseBrowser");
    qz_stdptr<FakeBrowser> b = browser();
    if (!b)
        return true;
    closeBrowser(b, false);
    return false;
}

void FakeBrowserHost::StartDownload(const QString &url)
{
    record("StartDownload", url);
    qz_stdptr<FakeBrowser> b = browser();
    if (b)
        startDownload(b.get(), b->page, url);
}

FakeBrowserHost::WindowHandle FakeBrowserHost::GetWindowHandle()
{
    record("GetWindowHandle");
    qz_stdptr<FakeBrowser> b = browser();
    return b ? b->window() : nullptr;
}

HRESULT FakeBrowserHost::GetClient(IJSApiCefClient **out)
{
    record("GetClient");
    qz_stdptr<FakeBrowser> b = browser();
    // Declared outside the locked block so that the reference outlives it; handOut then runs
    // without page->mutex. Stays null when the browser is gone or teardown() has taken the client.
    qz_stdptr<IJSApiCefClient> client;
    if (b) {
        std::lock_guard<std::mutex> l(b->page->mutex);
        client = b->page->client;
    }
    return handOut(client.get(), out);
}

HRESULT FakeBrowserHost::GetRequestContext(IJSApiCefRequestContext **out)
{
    record("GetRequestContext");
    qz_stdptr<FakeBrowser> b = browser();
    qz_stdptr<IJSApiCefRequestContext> context;
    if (b)
        context = b->requestContext();
    return handOut(context.get(), out);
}

double FakeBrowserHost::GetZoomLevel()
{
    record("GetZoomLevel");
    std::lock_guard<std::mutex> l(m);
    return zoom;
}

void FakeBrowserHost::SetZoomLevel(double level)
{
    record("SetZoomLevel", QString::number(level));
    std::lock_guard<std::mutex> l(m);
    zoom = level;
}

void FakeBrowserHost::RunFileDialog(int32_t mode, const QString &, const QString &, const QStringList &, int32_t,
                                    IJSApiCefRunFileDialogCallback *)
{
    record("RunFileDialog", QString::number(mode));
}

void FakeBrowserHost::PrintToPDF(const QString &path, const JSApiPdfPrintSettings &settings,
                                 IJSApiCefPdfPrintCallback *callback)
{
    record("PrintToPDF", path);
    // These defaults stand when the browser is gone: printing still goes ahead, with id 0 and an
    // empty title.
    int browserId = 0;
    QString title;
    if (qz_stdptr<FakeBrowser> b = browser()) {
        std::lock_guard<std::mutex> l(b->page->mutex);
        browserId = b->page->browserId;
        title = b->page->title;
    }
    printToPdf(browserId, title, path, settings, callback);
}

void FakeBrowserHost::ShowDevTools(const JSApiWindowInfo &, IJSApiCefClient *, const JSApiBrowserSettings &, int32_t x,
                                   int32_t y)
{
    record("ShowDevTools", QStringLiteral("%1,%2").arg(x).arg(y));
    std::lock_guard<std::mutex> l(m);
    // Only a flag: no window is opened, and HasDevTools reports this value until CloseDevTools
    // clears it.
    devTools = true;
}

void FakeBrowserHost::CloseDevTools()
{
    record("CloseDevTools");
    std::lock_guard<std::mutex> l(m);
    devTools = false;
}

bool FakeBrowserHost::HasDevTools()
{
    record("HasDevTools");
    std::lock_guard<std::mutex> l(m);
    return devTools;
}

bool FakeBrowserHost::IsWindowRenderingDisabled()
{
    record("IsWindowRenderingDisabled");
    // Rendering counts as windowless when there is no window handle, which also holds after
    // teardown. The quiet getter keeps a GetWindowHandle call the caller never made out of the
    // record.
    return GetWindowHandleQuiet() == nullptr;
}

namespace {

QString mouseText(const JSApiMouseEvent &event)
{
    return QStringLiteral("%1,%2,%3").arg(event.x).arg(event.y).arg(event.modifiers);
}

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The text a reader sees: markup is no match.
QString visibleText(const QByteArray &body, const QString &mimeType)
{
    QString text = QString::fromUtf8(body);
    // Strips tags, so "<b>Hi</b> you" becomes "Hi you". Entities stay as written, and bodies of
    // other types are searched unchanged.
    if (mimeType.contains(QLatin1String("html"), Qt::CaseInsensitive))
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text;
}

int countMatches(const QString &text, const QString &needle, bool matchCase)
{
    // An empty needle is found everywhere and would advance the search by zero, so the loop below
    // would never end.
    if (needle.isEmpty())
        return 0;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int count = 0;
    // Continues behind the whole match, so matches don't overlap: "aa" is found twice in "aaaa"
    // and once in "aaa".
    for (int at = text.indexOf(needle, 0, cs); at >= 0; at = text.indexOf(needle, at + needle.size(), cs))
        ++count;
    return count;
}

QString rangeText(const JSApiRange &r) { return QStringLiteral("%1..%2").arg(r.from).arg(r.to); }

// Engine thread 0 at once, else posted there.
void onUi(std::function<void()> fn)
{
    IJSApiCefService *service = GetJSApiCefService();
    // Running at once means the work may overtake tasks already queued on thread 0. Without a
    // service the thread can't be checked, so the work is posted.
    if (service && service->CurrentlyOn(0))
        fn();
    else
        postToEngine(0, std::move(fn));
}

} // namespace

void FakeBrowserHost::SendMouseClickEvent(const JSApiMouseEvent &event, int32_t type, bool mouseUp, int32_t clickCount)
{
    record("SendMouseClickEvent",
           QStringLiteral("%1,%2,%3,%4").arg(mouseText(event)).arg(type).arg(flagText(mouseUp)).arg(clickCount));
}

void FakeBrowserHost::SendMouseMoveEvent(const JSApiMouseEvent &event, bool mouseLeave)
{
    record("SendMouseMoveEvent", QStringLiteral("%1,%2").arg(mouseText(event), flagText(mouseLeave)));
    qz_stdptr<FakeBrowser> b = browser();
    const QPoint point(event.x, event.y);
    // The lambda holds a counted browser and a copied point, because event belongs to the caller
    // and may be gone when a posted task runs. A leaving mouse has no position to pass on.
    if (b && !mouseLeave)
        onUi([b, point] { frameSourceMouseMoved(b.get(), point); });
}

void FakeBrowserHost::SendMouseWheelEvent(const JSApiMouseEvent &event, int32_t deltaX, int32_t deltaY)
{
    record("SendMouseWheelEvent", QStringLiteral("%1,%2,%3").arg(mouseText(event)).arg(deltaX).arg(deltaY));
}

void FakeBrowserHost::SendTouchEvent(const JSAPITouchEvent &e)
{
    // QString reads place markers of up to two digits, so %10 is the tenth value and not %1
    // followed by a zero.
    record("SendTouchEvent", QStringLiteral("id=%1 x=%2 y=%3 rx=%4 ry=%5 angle=%6 pressure=%7 type=%8 mods=%9 pointer=%10")
                                 .arg(e.id)
                                 .arg(double(e.x))
                                 .arg(double(e.y))
                                 .arg(double(e.radiusX))
                                 .arg(double(e.radiusY))
                                 .arg(double(e.rotationAngle))
                                 .arg(double(e.pressure))
                                 .arg(e.type)
                                 .arg(e.modifiers)
                                 .arg(e.pointerType));
}

void FakeBrowserHost::SendKeyEvent(const JSAPIKeyEvent &e)
{
    record("SendKeyEvent", QStringLiteral("type=%1 mods=%2 vk=%3 native=%4 sys=%5 char=%6 unmod=%7 editable=%8")
                               .arg(e.type)
                               .arg(e.modifiers)
                               .arg(e.windowsKeyCode)
                               .arg(e.nativeKeyCode)
                               .arg(e.isSystemKey)
                               .arg(e.character)
                               .arg(e.unmodifiedCharacter)
                               .arg(e.focusOnEditableField));
}

namespace {
// Guards the hook below, which setWasHiddenHook may replace from another thread.
std::mutex g_hookMutex;
std::function<void(bool)> g_wasHiddenHook;  // g_hookMutex
} // namespace

void FakeBrowserHost::WasHidden(bool hidden)
{
    record("WasHidden", hidden ? QStringLiteral("1") : QStringLiteral("0"));
    // Copied under the lock and called outside it, so the hook may itself call setWasHiddenHook
    // without a deadlock. A hook being replaced at that moment can still run once more.
    std::function<void(bool)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_wasHiddenHook;
    }
    if (hook)
        hook(hidden);
}

void FakeBrowserHost::WasResized()
{
    record("WasResized");
    if (qz_stdptr<FakeBrowser> b = browser())
        onUi([b] { frameSourceRepaint(b.get()); });
}

void FakeBrowserHost::Invalidate(int32_t type)
{
    record("Invalidate", QString::number(type));
    qz_stdptr<FakeBrowser> b = browser();
    // Other types are recorded but cause no repaint.
    if (b && type == 0)
        onUi([b] { frameSourceRepaint(b.get()); });
}

void FakeBrowserHost::SetViewRect(const JSApiRect &rect)
{
    record("SetViewRect", QStringLiteral("%1,%2,%3,%4").arg(rect.x).arg(rect.y).arg(rect.width).arg(rect.height));
    // The rectangle is copied into the lambda, and the pointer passed on refers to that copy. It
    // is valid only during the call, so the callee must not keep it.
    if (qz_stdptr<FakeBrowser> b = browser())
        onUi([b, rect] { frameSourceRepaint(b.get(), &rect); });
}

void FakeBrowserHost::ImeCommitText(const QString &text, const JSApiRange &replacementRange,
                                    int32_t relativeCursorPos)
{
    record("ImeCommitText",
           QStringLiteral("%1|%2|%3").arg(text, rangeText(replacementRange)).arg(relativeCursorPos));
}

void FakeBrowserHost::DragTargetDragOver(const JSApiMouseEvent &event, int32_t allowedOps)
{
    record("DragTargetDragOver", QStringLiteral("%1 ops=%2").arg(mouseText(event)).arg(allowedOps));
}

void FakeBrowserHost::DragTargetDrop(const JSApiMouseEvent &event)
{
    record("DragTargetDrop", mouseText(event));
}

void FakeBrowserHost::DragSourceEndedAt(int32_t x, int32_t y, int32_t op)
{
    record("DragSourceEndedAt", QStringLiteral("%1,%2 op=%3").arg(x).arg(y).arg(op));
}

// Counts the matches in the current page, works out which one is active from the previous search,
// and reports both to the client on thread 0. The reported rectangle is made up from the position:
// match 3 of a four-character text gives x 0, y 32, width 32, height 16.
void FakeBrowserHost::Find(int32_t identifier, const QString &text, bool forward, bool matchCase, bool findNext)
{
    record("Find", QStringLiteral("%1,%2,%3,%4,%5")
                       .arg(identifier)
                       .arg(text, flagText(forward), flagText(matchCase), flagText(findNext)));
    qz_stdptr<FakeBrowser> b = browser();
    if (!b)
        return;
    // Body and type are copied so that stripping and counting, which can take long on a large
    // page, run without page->mutex.
    QByteArray body;
    QString mimeType;
    {
        std::lock_guard<std::mutex> l(b->page->mutex);
        body = b->page->body;
        mimeType = b->page->mimeType;
    }
    const int count = countMatches(visibleText(body, mimeType), text, matchCase);
    int ordinal = 0;
    {
        std::lock_guard<std::mutex> l(m);
        // A search continues only if asked to, with the same text and case setting, and if the
        // last one found something. Anything else starts afresh.
        const bool sameSearch = findNext && text == findText && matchCase == findMatchCase && findOrdinal > 0;
        // Ordinals count from 1, with 0 for no match. A fresh search starts at the first match, or
        // at the last when going backward. Continuing wraps round: with three matches, forward
        // from 3 gives 3 % 3 + 1 = 1, and backward from 1 gives (1 + 3 - 2) % 3 + 1 = 3. Adding
        // count keeps the left side from going negative. The result stays within range even if the
        // page changed and now has fewer matches.
        if (count == 0)
            ordinal = 0;
        else if (!sameSearch)
            ordinal = forward ? 1 : count;
        else if (forward)
            ordinal = findOrdinal % count + 1;
        else
            ordinal = (findOrdinal + count - 2) % count + 1;
        // Stored after a failed search too; its ordinal of 0 then makes the next one start afresh.
        findText = text;
        findMatchCase = matchCase;
        findOrdinal = ordinal;
    }
    // Each match sits on a line of its own in this model.
    const JSApiRect selection = ordinal > 0 ? JSApiRect(0, 16 * (ordinal - 1), 8 * int32_t(text.size()), 16)
                                            : JSApiRect();
    // Posted rather than run through onUi, so the result goes through the queue even when Find is
    // called on thread 0. The browser may close in the meantime, hence the closed test and the
    // client being fetched only inside the task.
    postToEngine(JSApiCef::TID_UI, [b, identifier, count, selection, ordinal] {
        qz_stdptr<IJSApiCefClient> client;
        {
            std::lock_guard<std::mutex> l(b->page->mutex);
            if (b->page->closed)
                return;
            client = b->page->client;
        }
        if (client)
            client->OnFindResult(b.get(), identifier, count, selection, ordinal, true);
    });
}

void FakeBrowserHost::StopFinding(bool clearSelection)
{
    record("StopFinding", flagText(clearSelection));
    std::lock_guard<std::mutex> l(m);
    findText.clear();
    // With the ordinal at 0, the next Find starts from the beginning even if findNext is set.
    findOrdinal = 0;
}

bool FakeBrowserHost::SetBackgroundColor(uint32_t argb)
{
    // Logged in hexadecimal without leading zeros, so 0x00ff0000 appears as "ff0000". The colour
    // is not stored, and the returned answer comes from the controls.
    record("SetBackgroundColor", QString::number(argb, 16));
    Controls &c = controls();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.backgroundColorAnswer;
}

void FakeBrowserHost::SendFocusEvent(bool setFocus)
{
    record("SendFocusEvent", setFocus ? QStringLiteral("1") : QStringLiteral("0"));
}

int32_t FakeBrowserHost::GetWindowlessFrameRate()
{
    record("GetWindowlessFrameRate");
    std::lock_guard<std::mutex> l(m);
    return frameRate;
}

void FakeBrowserHost::SetWindowlessFrameRate(int32_t rate)
{
    record("SetWindowlessFrameRate", QString::number(rate));
    std::lock_guard<std::mutex> l(m);
    // Stored as given, without a range check, and returned unchanged by GetWindowlessFrameRate.
    frameRate = rate;
}

void FakeBrowserHost::ImeSetComposition(const QString &text, const std::vector<JSApiCompositionUnderline> &underlines,
                                        const JSApiRange &replacementRange, const JSApiRange &selectionRange)
{
    QStringList lines;
    for (const JSApiCompositionUnderline &u : underlines)
        lines << QStringLiteral("%1:%2:%3:%4").arg(rangeText(u.range)).arg(u.color, 0, 16).arg(u.backgroundColor, 0, 16).arg(u.thick);
    // The strings go into one arg call, which replaces the markers in a single pass; a "%2" typed
    // in the text is therefore not mistaken for a marker.
    record("ImeSetComposition", QStringLiteral("%1|%2|%3|%4")
                                    .arg(text, lines.join(QLatin1Char(',')), rangeText(replacementRange),
                                         rangeText(selectionRange)));
    // The engine answers with the composition's character bounds.
    qz_stdptr<FakeBrowser> b = browser();
    if (!b)
        return;
    // Counts UTF-16 units, so a character outside the basic plane counts as two and gets two
    // boxes.
    const int length = text.size();
    onUi([b, length] {
        qz_stdptr<IJSApiCefClient> client;
        {
            std::lock_guard<std::mutex> l(b->page->mutex);
            client = b->page->client;
        }
        if (!client)
            return;
        // One box per unit, 10 wide and 20 high, side by side: "abc" gives x 0, 10 and 20 with
        // range 0..3. Empty text still gets an answer, with range 0..0 and no boxes.
        std::vector<JSApiRect> bounds;
        for (int i = 0; i < length; ++i)
            bounds.emplace_back(10 * i, 0, 10, 20);
        client->OnImeCompositionRangeChanged(b.get(), JSApiRange(0, length), bounds);
    });
}

void FakeBrowserHost::DragTargetDragEnter(IJSApiCefDragData *data, const JSApiMouseEvent &event, int32_t allowedOps)
{
    record("DragTargetDragEnter", QStringLiteral("%1 ops=%2").arg(mouseText(event)).arg(allowedOps));
    qz_stdptr<FakeBrowser> b = browser();
    if (!b)
        return;
    // Stored before the client is called, so lastDragEntered already has the contents by then. A
    // drag without data stores empty contents, replacing those of an earlier drag.
    rememberDragEntered(b->page->browserId, data ? dragDataContents(data) : DragDataContents());
    // Picks one operation from the allowed bits, trying 1, then 2, then 16: 3 gives 1, 18 gives 2,
    // and 4 gives 0 because none of them is set.
    const int op = (allowedOps & 1) ? 1 : (allowedOps & 2) ? 2 : (allowedOps & 16) ? 16 : 0;
    onUi([b, op] {
        qz_stdptr<IJSApiCefClient> client;
        {
            std::lock_guard<std::mutex> l(b->page->mutex);
            // Fetched when the task runs, not when it is posted, so a browser torn down in between
            // has no client left and nothing is called.
            client = b->page->client;
        }
        if (client)
            client->UpdateDragCursor(b.get(), op);
    });
}

void FakeBrowserHost::SetWindowVisibility(bool visible)
{
    record("SetWindowVisibility", visible ? QStringLiteral("1") : QStringLiteral("0"));
}

void FakeBrowserHost::SetDragDropEnabled(bool enabled)
{
    record("SetDragDropEnabled", enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

// Same answer as GetWindowHandle but without a record, for use inside the host.
HWND FakeBrowserHost::GetWindowHandleQuiet()
{
    qz_stdptr<FakeBrowser> b = browser();
    return b ? b->window() : nullptr;
}

} // namespace engine

// Replaces the hook shared by the hosts of the process. An empty function switches it off, since
// WasHidden tests the hook before calling it.
void setWasHiddenHook(std::function<void(bool)> hook)
{
    std::lock_guard<std::mutex> lock(engine::g_hookMutex);
    engine::g_wasHiddenHook = std::move(hook);
}

} // namespace hostsim
