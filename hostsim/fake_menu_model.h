/*
 * Supplies the two objects a client works with when a context menu opens: a fixed set of
 * parameters and an item list it can edit. Client calls are recorded first and then answered from
 * the stored data. The menu model funnels its many methods into a few private helpers that find an
 * item by index or by command id and then read, change, insert or remove it under one lock.
 * Sub-menus are models of the same class, held by reference from their item. The engine side reads
 * the result through items() or, flattened with depths, through snapshot(), neither of which is
 * recorded.
 */
#pragma once
// The simulated engine's context-menu parameters and menu model, as the
// engine hands them to the client; the menu's showing and its QMenu are in
// hostsim/fake_context_menu.cpp.

#include "hostapi/cef_callbacks.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_objects.h"
#include "hostsim/locked.h"
#include "hostsim/testing_menu.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace hostsim {
namespace engine {

// Live objects, for the tests' leak checks.
inline std::atomic<int> g_liveParams{0};
// Sub-menus count here too, since each is a FakeMenuModel of its own.
inline std::atomic<int> g_liveModels{0};

class FakeMenuParams final : public Fake<IJSApiCefContextMenuParams> {
public:
    explicit FakeMenuParams(ContextMenuParams values) : m_v(std::move(values)) { ++g_liveParams; }
    ~FakeMenuParams() override { --g_liveParams; }

    int32_t GetXCoord() override { record("GetXCoord"); return m_v.xCoord; }
    int32_t GetYCoord() override { record("GetYCoord"); return m_v.yCoord; }
    int32_t GetTypeFlags() override { record("GetTypeFlags"); return m_v.typeFlags; }
    QString GetLinkUrl() override { record("GetLinkUrl"); return m_v.linkUrl; }
    QString GetUnfilteredLinkUrl() override { record("GetUnfilteredLinkUrl"); return m_v.unfilteredLinkUrl; }
    QString GetSourceUrl() override { record("GetSourceUrl"); return m_v.sourceUrl; }
    bool HasImageContents() override { record("HasImageContents"); return m_v.hasImageContents; }
    QString GetTitleText() override { record("GetTitleText"); return m_v.titleText; }
    QString GetPageUrl() override { record("GetPageUrl"); return m_v.pageUrl; }
    QString GetFrameUrl() override { record("GetFrameUrl"); return m_v.frameUrl; }
    QString GetFrameCharset() override { record("GetFrameCharset"); return m_v.frameCharset; }
    int32_t GetMediaType() override { record("GetMediaType"); return m_v.mediaType; }
    int32_t GetMediaStateFlags() override { record("GetMediaStateFlags"); return m_v.mediaStateFlags; }
    QString GetSelectionText() override { record("GetSelectionText"); return m_v.selectionText; }
    QString GetMisspelledWord() override { record("GetMisspelledWord"); return m_v.misspelledWord; }
    // The caller's list is overwritten even when there is nothing to suggest; the result is true
    // only for a non-empty list.
    bool GetDictionarySuggestions(QStringList &suggestions) override
    {
        record("GetDictionarySuggestions");
        suggestions = m_v.dictionarySuggestions;
        return !suggestions.isEmpty();
    }
    bool IsEditable() override { record("IsEditable"); return m_v.editable; }
    bool IsSpellCheckEnabled() override { record("IsSpellCheckEnabled"); return m_v.spellCheckEnabled; }
    int32_t GetEditStateFlags() override { record("GetEditStateFlags"); return m_v.editStateFlags; }
    bool IsCustomMenu() override { record("IsCustomMenu"); return m_v.customMenu; }
    bool IsPepperMenu() override { record("IsPepperMenu"); return m_v.pepperMenu; }

    // Engine-side access that leaves no call record. The reference is good only while this object
    // lives.
    const ContextMenuParams &values() const { return m_v; }

private:
    // Set once in the constructor and const from then on, so the getters need no lock.
    const ContextMenuParams m_v;
};

// Declared ahead because items point to models and models hold items.
class FakeMenuModel;

// One row of a menu. Copies are independent except for subMenu, which still points to the same
// model. The defaults describe a visible, enabled, unchecked row without a command, which
// separator() relies on.
struct MenuItem {
    int32_t commandId = -1;
    int32_t type = JSApiMenu::ItemNone;
    QString label;
    int32_t groupId = -1;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    // Set for sub-menu items and null for the others. It is a counted reference, so a copy of the
    // item keeps the sub-menu alive after the item has left the list.
    qz_stdptr<FakeMenuModel> subMenu;
};

// The item list is called from the Qt thread while thread 0 waits, and from
// thread 0 itself; its lock is held for list work only, never across a call
// out (a sub-menu's release included).
class FakeMenuModel final : public Fake<IJSApiCefMenuModel> {
public:
    explicit FakeMenuModel(bool subMenu) : m_isSubMenu(subMenu) { ++g_liveModels; }
    ~FakeMenuModel() override { --g_liveModels; }

    bool IsSubMenu() override { record("IsSubMenu"); return m_isSubMenu; }
    bool Clear() override
    {
        record("Clear");
        // The items are swapped into this local and destroyed when the method returns, after the
        // lock is let go. Clearing the list in place would release sub-menus while it is held.
        QVector<MenuItem> old;
        withLock(m_state, [&](State &s) { old.swap(s.items); });
        return true;
    }
    int32_t GetCount() override
    {
        record("GetCount");
        return withLock(m_state, [](State &s) { return int32_t(s.items.size()); });
    }
    bool AddSeparator() override { record("AddSeparator"); return insertAt(-1, separator()); }
    bool AddItem(int32_t commandId, const QString &label) override
    {
        record("AddItem", QString::number(commandId));
        return insertAt(-1, item(commandId, JSApiMenu::ItemCommand, label));
    }
    bool AddCheckItem(int32_t commandId, const QString &label) override
    {
        record("AddCheckItem", QString::number(commandId));
        return insertAt(-1, item(commandId, JSApiMenu::ItemCheck, label));
    }
    // The group id is stored with the item and reported back; it has no effect on the other items.
    bool AddRadioItem(int32_t commandId, const QString &label, int32_t groupId) override
    {
        record("AddRadioItem", QString::number(commandId));
        return insertAt(-1, item(commandId, JSApiMenu::ItemRadio, label, groupId));
    }
    HRESULT AddSubMenu(int32_t commandId, const QString &label, IJSApiCefMenuModel **out) override
    {
        record("AddSubMenu", QString::number(commandId));
        return insertSubMenu(-1, commandId, label, out);
    }
    // The index rules are those of insertAt(), so -1 appends here as well.
    bool InsertSeparatorAt(int32_t index) override
    {
        record("InsertSeparatorAt", QString::number(index));
        return insertAt(index, separator());
    }
    bool InsertItemAt(int32_t index, int32_t commandId, const QString &label) override
    {
        record("InsertItemAt", QString::number(commandId));
        return insertAt(index, item(commandId, JSApiMenu::ItemCommand, label));
    }
    bool InsertCheckItemAt(int32_t index, int32_t commandId, const QString &label) override
    {
        record("InsertCheckItemAt", QString::number(commandId));
        return insertAt(index, item(commandId, JSApiMenu::ItemCheck, label));
    }
    bool InsertRadioItemAt(int32_t index, int32_t commandId, const QString &label, int32_t groupId) override
    {
        record("InsertRadioItemAt", QString::number(commandId));
        return insertAt(index, item(commandId, JSApiMenu::ItemRadio, label, groupId));
    }
    HRESULT InsertSubMenuAt(int32_t index, int32_t commandId, const QString &label, IJSApiCefMenuModel **out) override
    {
        record("InsertSubMenuAt", QString::number(commandId));
        return insertSubMenu(index, commandId, label, out);
    }
    bool Remove(int32_t commandId) override
    {
        record("Remove", QString::number(commandId));
        // The search runs inside removeAt(), under the same lock as the removal, so the index
        // cannot go stale in between. If several items share the id, the first one goes and the
        // rest stay.
        return removeAt([&](State &s) { return s.indexOf(commandId); });
    }
    bool RemoveAt(int32_t index) override
    {
        record("RemoveAt", QString::number(index));
        // The state is not needed to find the position; removeAt() checks the range. Unlike the
        // insert methods, -1 does not mean the end here but is refused.
        return removeAt([&](State &) { return index; });
    }
    int32_t GetIndexOf(int32_t commandId) override
    {
        record("GetIndexOf", QString::number(commandId));
        return withLock(m_state, [&](State &s) { return s.indexOf(commandId); });
    }
    int32_t GetCommandIdAt(int32_t index) override
    {
        record("GetCommandIdAt", QString::number(index));
        // A result of -1 can mean an index out of range or a separator, which carries -1 as its
        // id.
        return readAt(index, -1, [](const MenuItem &i) { return i.commandId; });
    }
    bool SetCommandIdAt(int32_t index, int32_t commandId) override
    {
        record("SetCommandIdAt", QString::number(index));
        // The new id is not compared with those of other items. If it repeats one, lookups by id
        // reach whichever item comes first. On a separator the id is stored, yet lookups by id
        // still pass it over.
        return changeAt(index, [&](MenuItem &i) { i.commandId = commandId; });
    }
    QString GetLabel(int32_t commandId) override
    {
        record("GetLabel", QString::number(commandId));
        // An unknown id gives the same empty string as an item whose label is empty.
        return readOf(commandId, QString(), [](const MenuItem &i) { return i.label; });
    }
    QString GetLabelAt(int32_t index) override
    {
        record("GetLabelAt", QString::number(index));
        return readAt(index, QString(), [](const MenuItem &i) { return i.label; });
    }
    bool SetLabel(int32_t commandId, const QString &label) override
    {
        record("SetLabel", QString::number(commandId));
        return changeOf(commandId, [&](MenuItem &i) { i.label = label; });
    }
    bool SetLabelAt(int32_t index, const QString &label) override
    {
        record("SetLabelAt", QString::number(index));
        return changeAt(index, [&](MenuItem &i) { i.label = label; });
    }
    int32_t GetType(int32_t commandId) override
    {
        record("GetType", QString::number(commandId));
        return readOf(commandId, JSApiMenu::ItemNone, [](const MenuItem &i) { return i.type; });
    }
    int32_t GetTypeAt(int32_t index) override
    {
        record("GetTypeAt", QString::number(index));
        return readAt(index, JSApiMenu::ItemNone, [](const MenuItem &i) { return i.type; });
    }
    int32_t GetGroupId(int32_t commandId) override
    {
        record("GetGroupId", QString::number(commandId));
        return readOf(commandId, -1, [](const MenuItem &i) { return i.groupId; });
    }
    int32_t GetGroupIdAt(int32_t index) override
    {
        record("GetGroupIdAt", QString::number(index));
        return readAt(index, -1, [](const MenuItem &i) { return i.groupId; });
    }
    bool SetGroupId(int32_t commandId, int32_t groupId) override
    {
        record("SetGroupId", QString::number(commandId));
        return changeOf(commandId, [&](MenuItem &i) { i.groupId = groupId; });
    }
    bool SetGroupIdAt(int32_t index, int32_t groupId) override
    {
        record("SetGroupIdAt", QString::number(index));
        return changeAt(index, [&](MenuItem &i) { i.groupId = groupId; });
    }
    HRESULT GetSubMenu(int32_t commandId, IJSApiCefMenuModel **out) override
    {
        record("GetSubMenu", QString::number(commandId));
        // The counted copy is made under the lock and keeps the sub-menu alive until handOut() has
        // run, even if another thread removes the item meanwhile. An unknown id and an item
        // without a sub-menu both give null.
        const qz_stdptr<FakeMenuModel> sub =
            readOf(commandId, qz_stdptr<FakeMenuModel>(), [](const MenuItem &i) { return i.subMenu; });
        return handOut<IJSApiCefMenuModel>(sub.get(), out);
    }
    HRESULT GetSubMenuAt(int32_t index, IJSApiCefMenuModel **out) override
    {
        record("GetSubMenuAt", QString::number(index));
        const qz_stdptr<FakeMenuModel> sub =
            readAt(index, qz_stdptr<FakeMenuModel>(), [](const MenuItem &i) { return i.subMenu; });
        return handOut<IJSApiCefMenuModel>(sub.get(), out);
    }
    bool IsVisible(int32_t commandId) override
    {
        record("IsVisible", QString::number(commandId));
        // False stands for hidden and for not found alike; GetIndexOf() tells the two apart. The
        // enabled and checked getters answer in the same way.
        return readOf(commandId, false, [](const MenuItem &i) { return i.visible; });
    }
    bool IsVisibleAt(int32_t index) override
    {
        record("IsVisibleAt", QString::number(index));
        return readAt(index, false, [](const MenuItem &i) { return i.visible; });
    }
    bool SetVisible(int32_t commandId, bool visible) override
    {
        record("SetVisible", QString::number(commandId));
        return changeOf(commandId, [&](MenuItem &i) { i.visible = visible; });
    }
    bool SetVisibleAt(int32_t index, bool visible) override
    {
        record("SetVisibleAt", QString::number(index));
        return changeAt(index, [&](MenuItem &i) { i.visible = visible; });
    }
    bool IsEnabled(int32_t commandId) override
    {
        record("IsEnabled", QString::number(commandId));
        return readOf(commandId, false, [](const MenuItem &i) { return i.enabled; });
    }
    bool IsEnabledAt(int32_t index) override
    {
        record("IsEnabledAt", QString::number(index));
        return readAt(index, false, [](const MenuItem &i) { return i.enabled; });
    }
    bool SetEnabled(int32_t commandId, bool enabled) override
    {
        // Records the new state as well as the id, unlike the other setters: disabling command 5
        // is noted as "5,0", enabling it as "5,1".
        record("SetEnabled", QStringLiteral("%1,%2").arg(commandId).arg(enabled ? 1 : 0));
        return changeOf(commandId, [&](MenuItem &i) { i.enabled = enabled; });
    }
    bool SetEnabledAt(int32_t index, bool enabled) override
    {
        record("SetEnabledAt", QString::number(index));
        return changeAt(index, [&](MenuItem &i) { i.enabled = enabled; });
    }
    bool IsChecked(int32_t commandId) override
    {
        record("IsChecked", QString::number(commandId));
        return readOf(commandId, false, [](const MenuItem &i) { return i.checked; });
    }
    bool IsCheckedAt(int32_t index) override
    {
        record("IsCheckedAt", QString::number(index));
        return readAt(index, false, [](const MenuItem &i) { return i.checked; });
    }
    bool SetChecked(int32_t commandId, bool checked) override
    {
        record("SetChecked", QString::number(commandId));
        // Only the item found is changed. Checking one radio item does not uncheck the others in
        // its group; the caller has to do that.
        return changeOf(commandId, [&](MenuItem &i) { i.checked = checked; });
    }
    bool SetCheckedAt(int32_t index, bool checked) override
    {
        record("SetCheckedAt", QString::number(index));
        return changeAt(index, [&](MenuItem &i) { i.checked = checked; });
    }

    // Engine side: the items as they stand, sub-menus one depth further.
    QVector<MenuItem> items()
    {
        // Returns a copy taken under the lock, so the caller can walk it without holding the lock
        // while the client goes on editing the menu.
        return withLock(m_state, [](State &s) { return s.items; });
    }
    void snapshot(QVector<ContextMenuEntry> &out, int depth)
    {
        // Walks depth first, with a sub-menu's own row before its contents. A menu of A, S holding
        // X, and B, started at depth 0, gives A at 0, S at 0, X at 1 and B at 0. The loop runs
        // over a copy, so no model's lock is held while a sub-menu takes its own. Entries are
        // appended to out; what it already holds stays.
        for (const MenuItem &i : items()) {
            ContextMenuEntry e;
            e.depth = depth;
            e.commandId = i.commandId;
            e.type = i.type;
            e.label = i.label;
            e.enabled = i.enabled;
            e.visible = i.visible;
            e.checked = i.checked;
            out.push_back(e);
            if (i.subMenu)
                i.subMenu->snapshot(out, depth + 1);
        }
    }

private:
    // Keeps the list together with its mutex, so that withLock() can be given both as one object.
    // The methods here take no lock and must be called with it held.
    struct State {
        std::mutex mutex;
        QVector<MenuItem> items;
        // A separator has no command id; -1 is nobody's.
        int32_t indexOf(int32_t commandId) const
        {
            // An item may also have been added with -1 as its id. It is then out of reach by id
            // but can still be read, changed or removed by index.
            if (commandId == -1)
                return -1;
            // Searches from the top, so of several items with one id the first is found. Sub-menus
            // are not searched; an id inside one must be looked up on that model.
            for (int n = 0; n < items.size(); ++n)
                if (items[n].type != JSApiMenu::ItemSeparator && items[n].commandId == commandId)
                    return n;
            return -1;
        }
        // Also turns down the -1 that indexOf() returns for no match, which lets callers pass its
        // result straight in.
        bool valid(int32_t index) const { return index >= 0 && index < items.size(); }
    };

    static MenuItem separator()
    {
        MenuItem i;
        i.type = JSApiMenu::ItemSeparator;
        return i;
    }
    // Visible, enabled and unchecked come from the defaults in MenuItem; the methods that add
    // items leave them so.
    static MenuItem item(int32_t commandId, int32_t type, const QString &label, int32_t groupId = -1)
    {
        MenuItem i;
        i.commandId = commandId;
        i.type = type;
        i.label = label;
        i.groupId = groupId;
        return i;
    }
    // index -1: at the end.
    bool insertAt(int32_t index, MenuItem value)
    {
        return withLock(m_state, [&](State &s) {
            // The end is worked out under the lock, so two threads appending at once cannot act on
            // the same old size.
            if (index == -1)
                index = int32_t(s.items.size());
            // An index equal to the size is allowed and also appends. With three items, 0 to 3 and
            // -1 are accepted, while 4 and -2 return false and leave the list as it was.
            if (index < 0 || index > s.items.size())
                return false;
            s.items.insert(index, std::move(value));
            return true;
        });
    }
    HRESULT insertSubMenu(int32_t index, int32_t commandId, const QString &label, IJSApiCefMenuModel **out)
    {
        // Checked before anything is built, so a call without an out pointer does not leave a
        // sub-menu in the list that the caller cannot reach.
        if (!out)
            return E_POINTER;
        *out = nullptr;
        MenuItem i = item(commandId, JSApiMenu::ItemSubMenu, label);
        // attach() takes over the reference that new brings, so the model is not counted twice.
        i.subMenu.attach(new FakeMenuModel(true));
        // A second reference, needed because the item is moved away on the next line. If the
        // insert is refused, both references end with this method and the new model is destroyed.
        const qz_stdptr<FakeMenuModel> sub = i.subMenu;
        if (!insertAt(index, std::move(i)))
            return E_INVALIDARG;
        return handOut<IJSApiCefMenuModel>(sub.get(), out);
    }
    template <class Where>
    bool removeAt(Where where)
    {
        MenuItem gone;  // released after the lock
        return withLock(m_state, [&](State &s) {
            // The callable runs with the lock held, so it may look at the state it is given but
            // must not call a method that locks again.
            const int32_t index = where(s);
            if (!s.valid(index))
                return false;
            // The item is moved out instead of erased in place, so that a last reference to a
            // sub-menu goes with the local and not here.
            gone = s.items.takeAt(index);
            return true;
        });
    }
    template <class T, class Read>
    T readAt(int32_t index, T none, Read read)
    {
        // T is taken from the fallback value, and what is read is converted to it, so both
        // branches have one type. The value is copied under the lock; no reference into the list
        // gets out.
        return withLock(m_state, [&](State &s) { return s.valid(index) ? T(read(s.items[index])) : none; });
    }
    template <class T, class Read>
    T readOf(int32_t commandId, T none, Read read)
    {
        return withLock(m_state, [&](State &s) {
            // Search and read share one lock. Calling GetIndexOf() and then an index getter is two
            // steps, between which the list may change.
            const int32_t index = s.indexOf(commandId);
            return s.valid(index) ? T(read(s.items[index])) : none;
        });
    }
    template <class Change>
    bool changeAt(int32_t index, Change change)
    {
        return withLock(m_state, [&](State &s) {
            if (!s.valid(index))
                return false;
            // The change is applied in place under the lock, so it should do no more than set
            // fields. Copies handed out earlier by items() keep their old values, since QVector
            // detaches before it is written.
            change(s.items[index]);
            return true;
        });
    }
    template <class Change>
    bool changeOf(int32_t commandId, Change change)
    {
        return withLock(m_state, [&](State &s) {
            const int32_t index = s.indexOf(commandId);
            if (!s.valid(index))
                return false;
            // Only the first item with this id is changed, in the same lock as the search.
            change(s.items[index]);
            return true;
        });
    }

    // Fixed at construction; insertSubMenu() is where models are made with true.
    const bool m_isSubMenu;
    State m_state;
};

} // namespace engine
} // namespace hostsim
