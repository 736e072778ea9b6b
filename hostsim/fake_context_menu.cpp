// The simulated engine's context menus: parameters, a menu model with a
// real item list, the run-menu callback, and the engine's own menu shown as
// a QMenu on the Qt thread.

#include "hostsim/fake_context_menu.h"

#include "hostapi/cef_callbacks.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "hostsim/fake_browser.h"
#include "hostsim/fake_menu_model.h"
#include "hostsim/locked.h"
#include "hostsim/testing_menu.h"
#include "base/qt_handoff.h"
#include "platform/bounded_records.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMap>
#include <QMenu>
#include <mutex>
#include <QPoint>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

namespace hostsim {
namespace engine {

namespace {

// Raised and lowered by the callback's constructor and destructor, and reported by
// liveContextMenuObjects. Atomic because a client may drop the last reference on whichever thread
// it likes.
std::atomic<int> g_liveCallbacks{0};

// The log of menus, written from the engine and Qt threads and read by tests. Records are copied
// in and out under the mutex; no reference to one leaves the lock.
struct MenuControls {
    std::mutex mutex;
    // Starts at 1, which leaves 0 free for showContextMenu to say that no menu was started. It is
    // not reset when the records are cleared, so an old id cannot come to mean a newer menu.
    int nextId = 1;
    QVector<ContextMenuRecord> records;
};

MenuControls &menuControls()
{
    static MenuControls c;
    return c;
}

// Runs fn under the controls' lock, so fn must not call this function or read the records again:
// the mutex is not recursive. If the record has been trimmed or cleared, nothing happens, and a
// menu can outlive its record without harm.
void updateMenuRecord(int id, const std::function<void(ContextMenuRecord &)> &fn)
{
    withLock(menuControls(), [&](MenuControls &c) {
        for (ContextMenuRecord &r : c.records)
            if (r.id == id)
                fn(r);
    });
}

// One menu from its showing until it is finished; the engine objects go
// as soon as it is.
struct MenuSession {
    int id = 0;
    // Kept beside the browser pointer because takeOpen can still run after finish has cleared that
    // pointer, for instance when a closed browser's menu hides.
    int browserId = 0;
    qz_stdptr<FakeBrowser> browser;
    qz_stdptr<IJSApiCefFrame> frame;
    qz_stdptr<FakeMenuParams> params;
    qz_stdptr<FakeMenuModel> model;
    // A weak pointer: the menu's handlers hold the session, so a strong one back would keep both
    // alive. It turns null by itself if Qt deletes the menu.
    QPointer<QMenu> menu;  // Qt thread
};
using SessionPtr = std::shared_ptr<MenuSession>;

// Menus waiting for a choice, by browser.
struct OpenMenus {
    std::mutex mutex;
    // Being in this map means the session has not ended yet, and taking it out is the right to end
    // it. That is how threads agree on who calls finish.
    QMap<int, SessionPtr> byBrowser;
};

OpenMenus &openMenus()
{
    static OpenMenus o;
    return o;
}

// Takes the browser's open menu out, when it is this session's.
bool takeOpen(const SessionPtr &session)
{
    // Look-up, comparison and removal share one lock, so of two threads ending the same menu just
    // one gets true. The comparison matters after a replacement: when browser 3's old menu hides,
    // the map already holds its newer session, which must stay.
    return withLock(openMenus(), [&](OpenMenus &o) {
        auto it = o.byBrowser.find(session->browserId);
        if (it == o.byBrowser.end() || it.value() != session)
            return false;
        o.byBrowser.erase(it);
        return true;
    });
}

// Lets go of the engine objects; the record says how it ended.
void finish(const SessionPtr &session, bool dismissed)
{
    // A dismissal is only ever added, so a second finish with false does not erase it.
    updateMenuRecord(session->id, [&](ContextMenuRecord &r) {
        r.dismissed = r.dismissed || dismissed;
        r.finished = true;
    });
    // Released after the records' lock is gone, since dropping a last reference runs a destructor.
    // Clearing an empty pointer again does no harm, so finish may be repeated.
    session->params.clear();
    session->model.clear();
    session->frame.clear();
    session->browser.clear();
}

// Runs fn at once when already on the Qt thread, otherwise queues it. Queued work runs later, when
// the menu may have ended, so it must check the state again, as popUp does. Without an application
// object fn is dropped.
void onQtThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        fn();
    else
        vxcef::handOver(app, [&] { QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection); });
}

// Closes the session's menu, if it has one. Qt thread.
void closeMenu(const SessionPtr &session)
{
    // The pointer is cleared before hide, because hide emits aboutToHide at once and that handler
    // would otherwise find the menu and delete it as well. Deletion is deferred since the caller
    // can be a handler of one of the menu's own actions.
    QMenu *menu = session->menu;
    session->menu.clear();
    if (!menu)
        return;
    menu->hide();
    menu->deleteLater();
}

// Null both for a finished session and for a closed page, so callers need one test. The client
// comes back counted and the page lock is let go first: client code is then free to call into the
// browser without meeting a held lock.
qz_stdptr<IJSApiCefClient> liveClient(const SessionPtr &session)
{
    if (!session->browser)
        return nullptr;
    PageState &page = *session->browser->page;
    std::lock_guard<std::mutex> lock(page.mutex);
    return page.closed ? nullptr : page.client;
}

// What the engine does with a command nobody handled.
QString runDefault(const SessionPtr &session, int32_t commandId)
{
    FakeBrowser *browser = session->browser.get();
    switch (commandId) {
    case JSApiMenu::IdBack:
        browser->GoBack();
        return QStringLiteral("GoBack");
    case JSApiMenu::IdForward:
        browser->GoForward();
        return QStringLiteral("GoForward");
    case JSApiMenu::IdReload:
        browser->Reload();
        return QStringLiteral("Reload");
    case JSApiMenu::IdReloadNoCache:
        browser->ReloadIgnoreCache();
        return QStringLiteral("ReloadIgnoreCache");
    case JSApiMenu::IdStopLoad:
        browser->StopLoad();
        return QStringLiteral("StopLoad");
    case JSApiMenu::IdCopy: {
        // Copied out now: the clipboard belongs to the Qt thread, and by the time the queued
        // lambda runs, finish has probably cleared the session's params.
        const QString text = session->params->values().selectionText;
        onQtThread([text] {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        });
        return QStringLiteral("Copy");
    }
    // Covers the client's own ids and also the editing commands other than Copy, such as Undo and
    // Paste: the record says none for them.
    default:
        return QStringLiteral("none");
    }
}

// The command on thread 0: the client first, then the engine's default.
void runCommand(const SessionPtr &session, int32_t commandId, int32_t eventFlags)
{
    // Asked again and not passed along, because the browser may have closed between the choice and
    // this task. The menu then ends as dismissed, with no command in its record.
    const qz_stdptr<IJSApiCefClient> client = liveClient(session);
    if (!client) {
        finish(session, true);
        return;
    }
    bool handled = false;
    client->OnContextMenuCommand(session->browser.get(), session->frame.get(), session->params.get(), commandId,
                                 eventFlags, &handled);
    // An empty action means the client handled the command; "none" means nobody did and there was
    // no default for it.
    const QString action = handled ? QString() : runDefault(session, commandId);
    updateMenuRecord(session->id, [&](ContextMenuRecord &r) {
        r.command = commandId;
        r.eventFlags = eventFlags;
        r.commandHandled = handled;
        r.defaultAction = action;
    });
    finish(session, false);
}

void postCommand(const SessionPtr &session, int32_t commandId, int32_t eventFlags)
{
    // The session has already left the open menus, so if the engine thread takes no task nobody
    // else will end it, and it is finished here.
    if (!postToEngine(JSApiCef::TID_UI, [session, commandId, eventFlags] { runCommand(session, commandId, eventFlags); }))
        finish(session, true);
}

// The engine's event flags for the keyboard modifiers held at the choice.
int32_t eventFlagsNow()
{
    // Each modifier has its own bit: Shift is 2, Control 4 and Alt 8, so Shift with Control gives
    // 6.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    int32_t flags = 0;
    if (mods & Qt::ShiftModifier)
        flags |= 1 << 1;
    if (mods & Qt::ControlModifier)
        flags |= 1 << 2;
    if (mods & Qt::AltModifier)
        flags |= 1 << 3;
    return flags;
}

// Turns the model into Qt actions and calls itself for each submenu. The handlers keep the session
// alive by shared pointer, and go with the menu they are connected through.
void addEntries(QMenu *menu, FakeMenuModel *model, const SessionPtr &session)
{
    for (const MenuItem &i : model->items()) {
        if (i.type == JSApiMenu::ItemSeparator) {
            menu->addSeparator();
            continue;
        }
        // A submenu item without a model fails this test and becomes an ordinary action below, so
        // the recursion never meets a null model.
        if (i.type == JSApiMenu::ItemSubMenu && i.subMenu) {
            QMenu *sub = menu->addMenu(i.label);
            sub->menuAction()->setData(i.commandId);
            sub->menuAction()->setEnabled(i.enabled);
            sub->menuAction()->setVisible(i.visible);
            addEntries(sub, i.subMenu.get(), session);
            continue;
        }
        QAction *action = menu->addAction(i.label);
        action->setData(i.commandId);
        action->setEnabled(i.enabled);
        action->setVisible(i.visible);
        if (i.type == JSApiMenu::ItemCheck || i.type == JSApiMenu::ItemRadio) {
            action->setCheckable(true);
            action->setChecked(i.checked);
        }
        // Copied because the handler outlives the loop's item.
        const int32_t commandId = i.commandId;
        QObject::connect(action, &QAction::triggered, menu, [session, commandId] {
            // Claiming the session comes before closing the menu: closeMenu hides it, and the
            // aboutToHide handler would otherwise take the session and record a dismissal in place
            // of the command.
            if (!takeOpen(session))
                return;  // dismissed or closed meanwhile
            // Read here, at the choice and on the Qt thread; by the time the engine thread runs
            // the command the keys may be up.
            const int32_t flags = eventFlagsNow();
            closeMenu(session);
            postCommand(session, commandId, flags);
        });
    }
}

// The engine's own menu, on the Qt thread. The model comes with its own
// reference: the session's may go on another thread meanwhile.
void popUp(const SessionPtr &session, const qz_stdptr<FakeMenuModel> &model, QPoint at)
{
    // This call may have waited in the queue while the browser closed or a newer menu replaced
    // this one. An absent entry reads as a null session, which is unequal too.
    if (!withLock(openMenus(), [&](OpenMenus &o) { return o.byBrowser.value(session->browserId) == session; }))
        return;  // gone before it could show
    // Has no parent to delete it: either closeMenu or the handler below does, whichever first
    // takes the pointer out of the session.
    auto *menu = new QMenu;
    session->menu = menu;
    addEntries(menu, model.get(), session);
    // Runs for every hide, whatever caused it. When the session was already taken, the ending
    // belongs to someone else and only the widget is left to clean up; when closeMenu did the
    // hiding, the pointer is null and nothing is left at all.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [session] {
        if (takeOpen(session))
            finish(session, true);
        QMenu *m = session->menu;
        session->menu.clear();
        if (m)
            m->deleteLater();
    });
    // Returns without waiting for a choice; the outcome arrives through the handlers connected
    // above, which is why they come first.
    menu->popup(at);
}

// The run-menu callback: an answer counts while the engine takes one.
class FakeRunMenuCallback final : public Fake<IJSApiCefRunContextMenuCallback> {
public:
    // Keeps the record's id and not the session, so a client that holds on to the callback does
    // not hold on to the browser, frame, params or model.
    explicit FakeRunMenuCallback(int recordId) : m_recordId(recordId) { ++g_liveCallbacks; }
    ~FakeRunMenuCallback() override { --g_liveCallbacks; }

    void Continue(int32_t commandId, int32_t eventFlags) override
    {
        record("Continue", QStringLiteral("%1,%2").arg(commandId).arg(eventFlags));
        answer(QStringLiteral("Continue %1 %2").arg(commandId).arg(eventFlags), true, commandId, eventFlags);
    }
    void Cancel() override
    {
        record("Cancel");
        answer(QStringLiteral("Cancel"), false, 0, 0);
    }

    // given tells silence from Cancel: no answer leaves both flags false, Cancel sets given alone,
    // and Continue sets both.
    struct Answer {
        bool given = false;
        bool proceed = false;
        int32_t commandId = 0;
        int32_t eventFlags = 0;
    };
    // Stops taking answers; the one taken, if any.
    Answer close()
    {
        // Closing and reading are one step under the lock, so an answer from another thread is
        // either returned here or refused, never accepted and then lost.
        return withLock(m_state, [](State &s) {
            s.open = false;
            return s.taken;
        });
    }

private:
    void answer(const QString &text, bool proceed, int32_t commandId, int32_t eventFlags)
    {
        // The first answer in time wins. After Continue 5 and then Cancel, command 5 runs and the
        // Cancel is only noted.
        const bool taken = withLock(m_state, [&](State &s) {
            if (!s.open || s.taken.given)
                return false;
            s.taken = Answer{true, proceed, commandId, eventFlags};
            return true;
        });
        // Refused and late answers are listed too, so a test can see a client that answers twice.
        // The taken flag stays set once an answer has counted, whatever follows.
        updateMenuRecord(m_recordId, [&](ContextMenuRecord &r) {
            r.callbackAnswers.push_back(text);
            r.callbackAnswerTaken = r.callbackAnswerTaken || taken;
        });
    }

    struct State {
        std::mutex mutex;
        bool open = true;
        Answer taken;
    };
    const int m_recordId;
    State m_state;
};

// The first matching type decides: selected text inside an editable field gets the full editing
// list and not the lone Copy. If no type matches, the model stays empty, and no menu is shown
// unless the client adds entries.
void addDefaultEntries(FakeMenuModel &model, const ContextMenuParams &p, FakeBrowser &browser)
{
    struct Entry {
        int32_t id;
        const char *label;
        int32_t flag;
    };
    if (p.typeFlags & JSApiMenu::TypeEditable) {
        using namespace JSApiMenu;
        // A row with a null label stands for a separator; its id and flag are not read.
        const Entry edit[] = {{IdUndo, "Undo", EditCanUndo},   {IdRedo, "Redo", EditCanRedo},
                              {0, nullptr, 0},
                              {IdCut, "Cut", EditCanCut},      {IdCopy, "Copy", EditCanCopy},
                              {IdPaste, "Paste", EditCanPaste}, {IdDelete, "Delete", EditCanDelete},
                              {0, nullptr, 0},
                              {IdSelectAll, "Select All", EditCanSelectAll}};
        for (const Entry &e : edit) {
            if (!e.label) {
                model.AddSeparator();
                continue;
            }
            model.AddItem(e.id, QString::fromLatin1(e.label));
            // Entries are greyed rather than left out. With EditCanCopy as the only state flag,
            // all seven commands appear and just Copy is enabled.
            model.SetEnabled(e.id, (p.editStateFlags & e.flag) != 0);
        }
    } else if (p.typeFlags & JSApiMenu::TypeSelection) {
        model.AddItem(JSApiMenu::IdCopy, QStringLiteral("Copy"));
    } else if (p.typeFlags & (JSApiMenu::TypePage | JSApiMenu::TypeFrame)) {
        model.AddItem(JSApiMenu::IdBack, QStringLiteral("Back"));
        model.SetEnabled(JSApiMenu::IdBack, browser.CanGoBack());
        model.AddItem(JSApiMenu::IdForward, QStringLiteral("Forward"));
        model.SetEnabled(JSApiMenu::IdForward, browser.CanGoForward());
        model.AddSeparator();
        model.AddItem(JSApiMenu::IdReload, QStringLiteral("Reload"));
    }
}

// The engine's context-menu sequence on thread 0.
void playMenu(const SessionPtr &session, const ContextMenuParams &values)
{
    const qz_stdptr<IJSApiCefClient> client = liveClient(session);
    if (!client) {
        finish(session, true);
        return;
    }
    session->frame = session->browser->mainFrame();
    session->params.attach(new FakeMenuParams(values));
    session->model.attach(new FakeMenuModel(false));
    addDefaultEntries(*session->model, values, *session->browser);

    client->OnBeforeContextMenu(session->browser.get(), session->frame.get(), session->params.get(),
                                session->model.get());
    QVector<ContextMenuEntry> entries;
    // Taken after the client has had its turn with the model, so the record shows the entries as
    // changed, not the defaults.
    session->model->snapshot(entries, 0);
    updateMenuRecord(session->id, [&](ContextMenuRecord &r) { r.entries = entries; });

    qz_stdptr<FakeRunMenuCallback> callback;
    callback.attach(new FakeRunMenuCallback(session->id));
    bool handled = false;
    client->RunContextMenu(session->browser.get(), session->frame.get(), session->params.get(),
                           session->model.get(), callback.get(), &handled);
    // Closed as soon as the client returns: an answer counts only if given during RunContextMenu.
    // A callback kept for later still works as an object, but its answers are refused.
    const FakeRunMenuCallback::Answer answer = callback->close();
    callback.clear();
    updateMenuRecord(session->id, [&](ContextMenuRecord &r) { r.runHandled = handled; });

    // An answer settles the menu whatever the handled flag says.
    if (answer.given) {
        if (answer.proceed)
            runCommand(session, answer.commandId, answer.eventFlags);
        else
            finish(session, true);
        return;
    }
    // An empty menu is not shown. The client is looked up again because the calls above ran its
    // code, which may have closed the browser.
    if (entries.isEmpty() || !liveClient(session)) {
        finish(session, true);
        return;
    }
    // Taken before the session is open: from then on whoever takes it out
    // of the open menus owns its fields.
    const qz_stdptr<FakeMenuModel> model = session->model;
    const QPoint at(values.xCoord, values.yCoord);
    // One menu per browser: a newer one replaces an open one.
    SessionPtr replaced = withLock(openMenus(), [&](OpenMenus &o) {
        SessionPtr old = o.byBrowser.take(session->browserId);
        o.byBrowser.insert(session->browserId, session);
        return old;
    });
    if (replaced) {
        finish(replaced, true);
        onQtThread([replaced] { closeMenu(replaced); });
    }
    // Says that the engine chose to show its menu, not that it reached the screen: popUp still
    // gives up if the session is taken before it runs.
    updateMenuRecord(session->id, [](ContextMenuRecord &r) { r.engineMenuShown = true; });
    onQtThread([session, model, at] { popUp(session, model, at); });
}

// Ids only rise, so the highest belongs to the latest menu, whichever browser it is for.
SessionPtr newestOpen()
{
    return withLock(openMenus(), [](OpenMenus &o) {
        SessionPtr newest;
        for (const SessionPtr &s : o.byBrowser)
            if (!newest || s->id > newest->id)
                newest = s;
        return newest;
    });
}

// Searches depth first and finds only what a user could choose: a disabled or hidden submenu is
// skipped with everything in it, and a submenu's own id does not match. Separators are excluded by
// name because their empty data reads as 0 and would match command 0.
QAction *findAction(QMenu *menu, int32_t commandId)
{
    for (QAction *a : menu->actions()) {
        if (a->menu()) {
            if (!a->isEnabled() || !a->isVisible())
                continue;
            if (QAction *inner = findAction(a->menu(), commandId))
                return inner;
        } else if (!a->isSeparator() && a->data().toInt() == commandId && a->isEnabled() && a->isVisible()) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

void contextMenuBrowserClosed(int browserId)
{
    // Taking the session out first keeps a choice made at the same moment from posting a command.
    // The engine objects then go on the calling thread, and just the widget waits for the Qt
    // thread.
    const SessionPtr session =
        withLock(openMenus(), [&](OpenMenus &o) { return o.byBrowser.take(browserId); });
    if (!session)
        return;
    finish(session, true);
    onQtThread([session] { closeMenu(session); });
}

} // namespace engine

// Returns once the menu is queued, so its record may still be unfinished: look it up by id. 0
// means the browser is not live or the engine thread took no task.
int showContextMenu(int browserId, const ContextMenuParams &params)
{
    qz_stdptr<engine::FakeBrowser> browser = engine::liveBrowser(browserId);
    if (!browser)
        return 0;
    auto session = std::make_shared<engine::MenuSession>();
    session->browserId = browserId;
    session->browser = browser;
    // The record exists before the task is posted, since the engine thread may start updating it
    // before this function returns. Trimming comes after the insertion and keeps the newest, so
    // this one stays.
    session->id = withLock(engine::menuControls(), [&](engine::MenuControls &c) {
        ContextMenuRecord r;
        r.id = c.nextId++;
        r.browserId = browserId;
        c.records.push_back(r);
        records::keepNewest(c.records);
        return r.id;
    });
    const int id = session->id;
    if (!engine::postToEngine(JSApiCef::TID_UI, [session, params] { engine::playMenu(session, params); })) {
        // The record remains, marked finished and dismissed, although the caller gets no id for
        // it.
        engine::finish(session, true);
        return 0;
    }
    return id;
}

QVector<ContextMenuRecord> contextMenuRecords()
{
    return withLock(engine::menuControls(), [](engine::MenuControls &c) { return c.records; });
}

// Searches a copy of the whole list. An unknown, trimmed or cleared id gives a default record, so
// compare its id before trusting the other fields.
ContextMenuRecord contextMenuRecord(int id)
{
    for (const ContextMenuRecord &r : contextMenuRecords())
        if (r.id == id)
            return r;
    return ContextMenuRecord();
}

// Open menus are left alone; their later updates find no record and are dropped.
void clearContextMenuRecords()
{
    withLock(engine::menuControls(), [](engine::MenuControls &c) { c.records.clear(); });
}

// For the Qt thread. Null can also mean that a menu is open but popUp has not run yet, so a test
// may have to let the event loop turn and ask again.
QMenu *shownContextMenu()
{
    const engine::SessionPtr session = engine::newestOpen();
    return session ? session->menu.data() : nullptr;
}

bool chooseContextMenuCommand(int32_t commandId)
{
    QMenu *menu = shownContextMenu();
    QAction *action = menu ? engine::findAction(menu, commandId) : nullptr;
    if (!action)
        return false;
    // Goes through the handler connected in addEntries. The command itself runs afterwards on the
    // engine thread, so true says it was triggered, not that it was carried out.
    action->trigger();
    return true;
}

bool dismissContextMenu()
{
    const engine::SessionPtr session = engine::newestOpen();
    if (!session || !session->menu)
        return false;
    // Fails when another thread has just ended the menu. The widget is closed all the same, and
    // the result is true because there was one to close.
    if (engine::takeOpen(session))
        engine::finish(session, true);
    engine::closeMenu(session);
    return true;
}

// Three separate loads and not one moment's picture: compare the numbers when no menu is in
// progress.
ContextMenuObjects liveContextMenuObjects()
{
    return ContextMenuObjects{engine::g_liveParams.load(), engine::g_liveModels.load(),
                              engine::g_liveCallbacks.load()};
}

} // namespace hostsim
