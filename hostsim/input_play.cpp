// What the simulated engine plays for keyboard, focus and the native windows
// of a windowed browser (testing_browser.h), on engine thread 0.

#include "hostapi/iclienthandler.h"
#include "hostapi/iids.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "hostsim/fake_browser.h"
#include "hostsim/fake_browser_host.h"
#include "hostsim/testing_browser.h"
#include "platform/bounded_records.h"

#include <mutex>

namespace hostsim {
namespace engine {
namespace {

// Filled by the plays on the engine thread and read by inputPlayRecords() from the caller's
// thread, hence the mutex.
struct PlayState {
    std::mutex mutex;
    QVector<InputPlayRecord> records;
};

PlayState &plays()
{
    static PlayState s;
    return s;
}

void keep(InputPlayRecord record)
{
    // Set here for all plays, so keep() has to be called on the thread where the call under test
    // ran.
    record.thread = currentEngineThread();
    PlayState &s = plays();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.records.push_back(std::move(record));
    records::keepNewest(s.records);
}

// Runs fn(browser) on thread 0 while the browser of that id is alive.
void onBrowser(int id, std::function<void(FakeBrowser *)> fn)
{
    // The task carries the id, not a pointer, and looks the browser up when it runs. A browser
    // that is gone or closed by then is skipped without any record. The public functions return at
    // once, so a test has to wait before it reads the records.
    postToEngine(JSApiCef::TID_UI, [id, fn] {
        if (qz_stdptr<FakeBrowser> b = liveBrowser(id)) {
            bool closed = false;
            {
                // Held only while the flag is read. fn calls out to the client, which may come
                // back into the browser and need this mutex.
                std::lock_guard<std::mutex> l(b->page->mutex);
                closed = b->page->closed;
            }
            if (!closed)
                fn(b.get());
        }
    });
}

// Plays one key event in two steps, OnPreKeyEvent and then OnKeyEvent, and keeps a record for each
// step that ran. Without a client there is no record.
void playKeyEvent(FakeBrowser *b, int32_t type, int code, uint32_t modifiers, int character)
{
    qz_stdptr<IJSApiCefClient> client = b->client();
    if (!client)
        return;
    JSAPIKeyEvent event;
    event.type = type;
    event.modifiers = modifiers;
    event.windowsKeyCode = code;
    event.nativeKeyCode = code;
    // Follows the bit of value 8 alone: modifiers 10 (8 + 2) give 1, modifiers 6 (4 + 2) give 0.
    event.isSystemKey = (modifiers & 8) ? 1 : 0;
    event.character = character;
    event.unmodifiedCharacter = character;
    InputPlayRecord pre;
    pre.op = QStringLiteral("OnPreKeyEvent");
    pre.browserId = b->page->browserId;
    pre.key = event;
    pre.result = client->OnPreKeyEvent(b, event, nullptr, &pre.shortcut, &pre.handled);
    const bool consumed = pre.handled;
    keep(pre);
    // A client that handles the event in the first step does not see it in the second, so one
    // record is kept instead of two.
    if (consumed)
        return;
    InputPlayRecord key;
    key.op = QStringLiteral("OnKeyEvent");
    key.browserId = b->page->browserId;
    key.key = event;
    key.result = client->OnKeyEvent(b, event, nullptr, &key.handled);
    keep(key);
}

void focusMessage(FakeBrowser *b, uint32_t message, const char *name)
{
    qz_stdptr<IJSAPICefBrowseWindowMessageHandle> handler = b->windowMessages();
    InputPlayRecord r;
    r.op = QLatin1String(name);
    r.browserId = b->page->browserId;
    // The handler is called directly, with both message parameters 0. Without a handler the record
    // is still kept, with its result untouched.
    if (handler)
        r.result = handler->OnWindowMessage(message, 0, 0);
    keep(r);
}

// Callers must test the result: it is empty when the browser has no client or the client does not
// offer the interface.
qz_stdptr<IClientHandler> commandInterface(FakeBrowser *b)
{
    qz_stdptr<IClientHandler> handler;
    if (qz_stdptr<IJSApiCefClient> client = b->client())
        client->QueryInterface(vbase::uuidOf<IClientHandler>(), reinterpret_cast<void **>(handler.receive()));
    return handler;
}

// One call of the command interface, as its other user makes it.
void playCommand(int browserId, const char *op, std::function<qint64(IClientHandler *, FakeBrowser *)> call)
{
    // The task captures op as a bare pointer and reads it when it runs, so pass a string literal
    // or another string that lives as long.
    onBrowser(browserId, [=](FakeBrowser *b) {
        InputPlayRecord r;
        r.op = QLatin1String(op);
        r.browserId = browserId;
        if (qz_stdptr<IClientHandler> handler = commandInterface(b))
            r.result = call(handler.get(), b);
        // Kept even when there was no command interface to call, so a test can tell that the play
        // took place.
        keep(r);
    });
}

} // namespace
} // namespace engine

using namespace engine;

void pressKey(int browserId, int windowsKeyCode, uint32_t modifiers, int character)
{
    // Code 65 with character 97 plays type 0 with code 65, type 3 with code 97, then type 2 with
    // code 65. With character 0 the middle event is left out. The events do not depend on each
    // other: if the client handles the first, the others are still played. One press can therefore
    // leave up to six records.
    onBrowser(browserId, [=](FakeBrowser *b) {
        playKeyEvent(b, 0, windowsKeyCode, modifiers, 0);
        if (character)
            playKeyEvent(b, 3, character, modifiers, character);
        playKeyEvent(b, 2, windowsKeyCode, modifiers, 0);
    });
}

void requestFocus(int browserId, int source)
{
    onBrowser(browserId, [=](FakeBrowser *b) {
        qz_stdptr<IJSApiCefClient> client = b->client();
        InputPlayRecord r;
        r.op = QStringLiteral("OnSetFocus");
        r.browserId = browserId;
        // The client is asked before any focus moves, because it can cancel. A cancelled request
        // leaves the OnSetFocus record alone and never reaches the native window or the message
        // handler.
        if (client)
            r.result = client->OnSetFocus(b, source, &r.cancel);
        const bool cancelled = r.cancel;
        keep(r);
        if (cancelled)
            return;
        // Windows lets a thread focus only windows attached to its own message queue, so this call
        // has to stay inside the engine thread task.
        if (HWND window = b->window())
            ::SetFocus(window);
        focusMessage(b, WM_SETFOCUS, "WM_SETFOCUS");
    });
}

void blurBrowser(int browserId)
{
    // Plays the message to the handler only; the native focus is not moved.
    onBrowser(browserId, [](FakeBrowser *b) { focusMessage(b, WM_KILLFOCUS, "WM_KILLFOCUS"); });
}

void browserMouseMove(int browserId, int x, int y)
{
    onBrowser(browserId, [=](FakeBrowser *b) {
        InputPlayRecord r;
        r.op = QStringLiteral("OnWindowMouseMove");
        r.browserId = browserId;
        if (qz_stdptr<IJSAPICefBrowseWindowMessageHandle> handler = b->windowMessages())
            r.result = handler->OnWindowMouseMove(POINT{x, y});
        keep(r);
    });
}

void browserLButtonUp(int browserId, int x, int y)
{
    onBrowser(browserId, [=](FakeBrowser *b) {
        InputPlayRecord r;
        r.op = QStringLiteral("OnWindowLButtonUp");
        r.browserId = browserId;
        if (qz_stdptr<IJSAPICefBrowseWindowMessageHandle> handler = b->windowMessages())
            r.result = handler->OnWindowLButtonUp(POINT{x, y});
        keep(r);
    });
}

void sendRenderWidgetMessage(int browserId, UINT message, WPARAM wParam, LPARAM lParam)
{
    onBrowser(browserId, [=](FakeBrowser *b) {
        InputPlayRecord r;
        r.op = QStringLiteral("RenderWidgetMessage");
        r.browserId = browserId;
        // Sends a real window message. SendMessageW() returns after the window procedure has dealt
        // with it, so the record holds its answer.
        if (HWND render = b->renderWidget())
            r.result = ::SendMessageW(render, message, wParam, lParam);
        keep(r);
    });
}

void hostSetsChromeRenderWidget(int browserId, HWND window)
{
    playCommand(browserId, "SetChromeRenderWidget", [window](IClientHandler *handler, FakeBrowser *b) {
        // A null window stands for the browser's own render widget.
        return qint64(handler->SetChromeRenderWidget(window ? window : b->renderWidget()));
    });
}

void hostSendsChromeWidgetMessage(int browserId, UINT message, WPARAM wParam, LPARAM lParam)
{
    playCommand(browserId, "OnChromeWidgetWinMessage", [=](IClientHandler *handler, FakeBrowser *b) {
        return qint64(handler->OnChromeWidgetWinMessage(b->window(), message, wParam, lParam));
    });
}

void closeDevToolsByButton(int browserId)
{
    // Runs directly on the calling thread, unlike the plays above, and leaves no record. If the
    // browser or its host is gone, nothing happens.
    if (qz_stdptr<FakeBrowser> b = liveBrowser(browserId))
        if (qz_stdptr<FakeBrowserHost> host = b->browserHost())
            host->closeDevToolsWindow(false);
}

int devToolsBrowserId(int browserId)
{
    // The answer is 0 when the browser, its host or the developer tools browser is missing.
    if (qz_stdptr<FakeBrowser> b = liveBrowser(browserId))
        if (qz_stdptr<FakeBrowserHost> host = b->browserHost())
            if (qz_stdptr<FakeBrowser> tools = host->devToolsBrowser())
                return tools->page->browserId;
    return 0;
}

QVector<InputPlayRecord> inputPlayRecords()
{
    PlayState &s = plays();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.records;
}

void clearInputPlayRecords()
{
    PlayState &s = plays();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.records.clear();
}

} // namespace hostsim
