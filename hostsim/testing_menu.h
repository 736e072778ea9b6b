#pragma once
// Test controls of the simulated engine's context menus. The module never
// includes this file.
//
// showContextMenu(browserId, params) plays the engine on thread 0: a fresh
// parameter object answering params, a menu model holding the engine's own
// entries for the type flags (editable: Undo 110, Redo 111, Cut 112,
// Copy 113, Paste 114, Delete 115, Select All 116, enabled by the edit
// flags; else selection: Copy 113; else page or frame: Back 100,
// Forward 101 as the history allows, Reload 102), then the client's
// OnBeforeContextMenu and RunContextMenu. An answer given through the
// run-menu callback during that call is taken: Continue runs the command,
// Cancel closes the menu. Otherwise, unless the model is empty, the engine
// shows its own menu as a QMenu on the Qt thread, built from the model
// (labels, separators, sub-menus, disabled and hidden entries; an action's
// data is its command id), popped up without blocking. Triggering an action
// closes the menu and runs the command on thread 0: the client's
// OnContextMenuCommand, and when that answers not handled the engine's
// default: Back, Forward, Reload, Reload without cache and Stop on the
// browser, Copy puts the selection text on the clipboard, anything else is
// only recorded. Hiding the menu without a choice dismisses it. A browser
// that closes while its menu is open dismisses the menu; no command follows.

#include "base/export.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

class QMenu;

namespace hostsim {

// What the parameter object answers, getter by getter.
struct ContextMenuParams {
    int32_t xCoord = 0;
    int32_t yCoord = 0;
    int32_t typeFlags = 1;  // page
    QString linkUrl;
    QString unfilteredLinkUrl;
    QString sourceUrl;
    bool hasImageContents = false;
    QString titleText;
    QString pageUrl;
    QString frameUrl;
    QString frameCharset;
    int32_t mediaType = 0;
    int32_t mediaStateFlags = 0;
    QString selectionText;
    QString misspelledWord;
    QStringList dictionarySuggestions;
    bool editable = false;
    bool spellCheckEnabled = false;
    int32_t editStateFlags = 0;
    bool customMenu = false;
    bool pepperMenu = false;
};

// One entry of a menu model; the entries of a sub-menu follow it, one
// depth further.
struct ContextMenuEntry {
    int depth = 0;
    int32_t commandId = -1;
    int32_t type = 0;  // the engine's item types: 1 command, 2 check, 3 radio, 4 separator, 5 sub-menu
    QString label;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
};

// One showContextMenu, in call order; the newest 1,000.
struct ContextMenuRecord {
    int id = 0;
    int browserId = 0;
    QVector<ContextMenuEntry> entries;  // the model as OnBeforeContextMenu left it
    bool runHandled = false;            // RunContextMenu's handled answer
    QStringList callbackAnswers;        // "Continue <id> <flags>", "Cancel", in call order
    bool callbackAnswerTaken = false;   // the first answer came in time and was used
    bool engineMenuShown = false;       // the engine showed its own menu
    int32_t command = -1;               // the command run, from the menu or the callback
    int32_t eventFlags = 0;
    bool commandHandled = false;        // the client's OnContextMenuCommand answer
    QString defaultAction;              // "GoBack", "GoForward", "Reload", "ReloadIgnoreCache",
                                        // "StopLoad", "Copy", "none" (other ids); empty: none ran
    bool dismissed = false;             // closed without a command
    bool finished = false;              // nothing of this menu is pending any more
};
// Shows a context menu on the browser; the record's id, 0 when no such
// browser is alive or the engine refuses the task.
VHOST_API int showContextMenu(int browserId, const ContextMenuParams &params);
VHOST_API QVector<ContextMenuRecord> contextMenuRecords();
VHOST_API ContextMenuRecord contextMenuRecord(int id);
VHOST_API void clearContextMenuRecords();

// The engine menu open at this moment (the newest), or null. Qt thread.
VHOST_API QMenu *shownContextMenu();
// Triggers the open menu's enabled, visible action of that command (sub-menus
// included); false when there is none. Qt thread.
VHOST_API bool chooseContextMenuCommand(int32_t commandId);
// Hides the open menu without a choice; false when none is open. Qt thread.
VHOST_API bool dismissContextMenu();

// Context-menu engine objects alive: parameters, models (sub-menus
// included) and run-menu callbacks.
struct ContextMenuObjects {
    int params = 0;
    int models = 0;
    int callbacks = 0;
};
VHOST_API ContextMenuObjects liveContextMenuObjects();

} // namespace hostsim
