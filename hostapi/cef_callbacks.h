/*
 * Declares the interfaces and constants through which the module answers engine questions and
 * works on context menus. The three methods of IUnknown fill slots 0 to 2, which is why each
 * interface here starts at slot 3. For a context menu, the client callbacks in
 * hostapi/cef_client.h receive a params object that tells what was clicked and a menu model that
 * can be edited; a menu the host runs itself ends with Continue or Cancel of its callback. The
 * JSApiMenu constants name the numbers these objects exchange, and the IDs at the end identify the
 * interfaces to QueryInterface.
 */
#pragma once
// Engine callback objects, context-menu objects and the host's browser
// extension, as far as the web view passes or calls them. Slot numbers are
// declaration order; extend a block at its end only.

#include "hostapi/cef_objects.h"
#include "hostapi/iids.h"
#include "base/unknown.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Names are enough for pointers, so the definitions need not be included;
// IJSAPICefBrowseWindowMessageHandle is defined in hostapi/cef_client.h.
struct IJSApiResourceHandlerFactory;
struct IJSAPICefBrowseWindowMessageHandle;

// Answer of an asynchronous engine question (script queries among others).
struct IJSApiCefCallback : IUnknown {
    // The answer is an object so that it can come after the engine's call has returned. Whoever
    // keeps the pointer until then needs a reference of its own, by the COM rule for interface
    // parameters.
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

// Answers a file dialog the engine asked for.
struct IJSApiCefFileDialogCallback : IUnknown {
    // Several files can be chosen, so the paths come as a list. QString and std::vector cross the
    // interface as C++ objects, so both sides need the same Qt and runtime library layout.
    virtual void Continue(int32_t selectedAcceptFilter, const std::vector<QString> &filePaths) = 0;
    virtual void Cancel() = 0;
};

// Answers a context menu the host runs itself.
struct IJSApiCefRunContextMenuCallback : IUnknown {
    virtual void Continue(int32_t commandId, int32_t eventFlags) = 0;
    virtual void Cancel() = 0;
};

// Parameters of a context menu (slots 3 to 23).
struct IJSApiCefContextMenuParams : IUnknown {
    virtual int32_t GetXCoord() = 0;              // 3
    virtual int32_t GetYCoord() = 0;              // 4
    // A combination of the JSApiMenu Type bits; test it with a mask, since one click can match
    // several at once.
    virtual int32_t GetTypeFlags() = 0;           // 5
    // A QString returned by value is built in storage the caller provides through a hidden
    // argument, so changing the return type breaks the binary call even though the slot stays.
    virtual QString GetLinkUrl() = 0;             // 6
    virtual QString GetUnfilteredLinkUrl() = 0;   // 7
    virtual QString GetSourceUrl() = 0;           // 8
    virtual bool HasImageContents() = 0;          // 9
    virtual QString GetTitleText() = 0;           // 10
    virtual QString GetPageUrl() = 0;             // 11
    virtual QString GetFrameUrl() = 0;            // 12
    virtual QString GetFrameCharset() = 0;        // 13
    virtual int32_t GetMediaType() = 0;           // 14
    virtual int32_t GetMediaStateFlags() = 0;     // 15
    virtual QString GetSelectionText() = 0;       // 16
    virtual QString GetMisspelledWord() = 0;      // 17
    virtual bool GetDictionarySuggestions(QStringList &suggestions) = 0;  // 18
    virtual bool IsEditable() = 0;                // 19
    virtual bool IsSpellCheckEnabled() = 0;       // 20
    // A combination of the JSApiMenu Edit bits; cut and copy alone give 4 | 8 = 12.
    virtual int32_t GetEditStateFlags() = 0;      // 21
    virtual bool IsCustomMenu() = 0;              // 22
    virtual bool IsPepperMenu() = 0;              // 23
};

// The context menu being built, in the engine's order (slots 3 to 44).
// Indices count from 0; an unknown command id or index answers false, -1,
// an empty label or the type None. A sub-menu comes with one reference.
struct IJSApiCefMenuModel : IUnknown {
    // Many methods come in pairs: the plain one finds an entry by command id, the one ending in At
    // by index. Indices shift when an earlier entry is inserted or removed, so one taken from
    // GetIndexOf has to be looked up again after such a change.
    virtual bool IsSubMenu() = 0;                                                                // 3
    virtual bool Clear() = 0;                                                                    // 4
    virtual int32_t GetCount() = 0;                                                              // 5
    virtual bool AddSeparator() = 0;                                                             // 6
    virtual bool AddItem(int32_t commandId, const QString &label) = 0;                           // 7
    virtual bool AddCheckItem(int32_t commandId, const QString &label) = 0;                      // 8
    virtual bool AddRadioItem(int32_t commandId, const QString &label, int32_t groupId) = 0;     // 9
    // Returns HRESULT where the other Add methods return bool, because the new sub-menu goes out
    // through the pointer. The caller fills it and then releases its reference.
    virtual HRESULT AddSubMenu(int32_t commandId, const QString &label, IJSApiCefMenuModel **out) = 0;  // 10
    virtual bool InsertSeparatorAt(int32_t index) = 0;                                           // 11
    virtual bool InsertItemAt(int32_t index, int32_t commandId, const QString &label) = 0;       // 12
    virtual bool InsertCheckItemAt(int32_t index, int32_t commandId, const QString &label) = 0;  // 13
    virtual bool InsertRadioItemAt(int32_t index, int32_t commandId, const QString &label,
                                   int32_t groupId) = 0;                                         // 14
    virtual HRESULT InsertSubMenuAt(int32_t index, int32_t commandId, const QString &label,
                                    IJSApiCefMenuModel **out) = 0;                               // 15
    virtual bool Remove(int32_t commandId) = 0;                                                  // 16
    // Later entries move down by one, so a loop that removes by index has to run from the end:
    // after removing index 1 of 4, the old entry 2 sits at 1 and an upward loop would skip it.
    virtual bool RemoveAt(int32_t index) = 0;                                                    // 17
    virtual int32_t GetIndexOf(int32_t commandId) = 0;                                           // 18
    virtual int32_t GetCommandIdAt(int32_t index) = 0;                                           // 19
    virtual bool SetCommandIdAt(int32_t index, int32_t commandId) = 0;                           // 20
    virtual QString GetLabel(int32_t commandId) = 0;                                             // 21
    virtual QString GetLabelAt(int32_t index) = 0;                                               // 22
    virtual bool SetLabel(int32_t commandId, const QString &label) = 0;                          // 23
    virtual bool SetLabelAt(int32_t index, const QString &label) = 0;                            // 24
    // ItemNone answers for a missing entry, so this also serves as a test of whether an id is in
    // the menu.
    virtual int32_t GetType(int32_t commandId) = 0;                                              // 25
    virtual int32_t GetTypeAt(int32_t index) = 0;                                                // 26
    virtual int32_t GetGroupId(int32_t commandId) = 0;                                           // 27
    virtual int32_t GetGroupIdAt(int32_t index) = 0;                                             // 28
    virtual bool SetGroupId(int32_t commandId, int32_t groupId) = 0;                             // 29
    virtual bool SetGroupIdAt(int32_t index, int32_t groupId) = 0;                               // 30
    virtual HRESULT GetSubMenu(int32_t commandId, IJSApiCefMenuModel **out) = 0;                 // 31
    virtual HRESULT GetSubMenuAt(int32_t index, IJSApiCefMenuModel **out) = 0;                   // 32
    virtual bool IsVisible(int32_t commandId) = 0;                                               // 33
    virtual bool IsVisibleAt(int32_t index) = 0;                                                 // 34
    virtual bool SetVisible(int32_t commandId, bool visible) = 0;                                // 35
    virtual bool SetVisibleAt(int32_t index, bool visible) = 0;                                  // 36
    virtual bool IsEnabled(int32_t commandId) = 0;                                               // 37
    virtual bool IsEnabledAt(int32_t index) = 0;                                                 // 38
    virtual bool SetEnabled(int32_t commandId, bool enabled) = 0;                                // 39
    virtual bool SetEnabledAt(int32_t index, bool enabled) = 0;                                  // 40
    virtual bool IsChecked(int32_t commandId) = 0;                                               // 41
    virtual bool IsCheckedAt(int32_t index) = 0;                                                 // 42
    virtual bool SetChecked(int32_t commandId, bool checked) = 0;                                // 43
    virtual bool SetCheckedAt(int32_t index, bool checked) = 0;                                  // 44
};

// The engine's published numbering of menu item types, context types,
// edit-state flags and the command ids of its own entries.
namespace JSApiMenu {
constexpr int32_t ItemNone = 0;
constexpr int32_t ItemCommand = 1;
constexpr int32_t ItemCheck = 2;
constexpr int32_t ItemRadio = 3;
constexpr int32_t ItemSeparator = 4;
constexpr int32_t ItemSubMenu = 5;

// Each constant is one bit, the shift being the bit number. Selected text in an editable field
// sets two of them, 16 | 32 = 48, so a comparison with == would miss it.
constexpr int32_t TypePage = 1 << 0;
constexpr int32_t TypeFrame = 1 << 1;
constexpr int32_t TypeLink = 1 << 2;
constexpr int32_t TypeMedia = 1 << 3;
constexpr int32_t TypeSelection = 1 << 4;
constexpr int32_t TypeEditable = 1 << 5;

constexpr int32_t EditCanUndo = 1 << 0;
constexpr int32_t EditCanRedo = 1 << 1;
constexpr int32_t EditCanCut = 1 << 2;
constexpr int32_t EditCanCopy = 1 << 3;
constexpr int32_t EditCanPaste = 1 << 4;
constexpr int32_t EditCanDelete = 1 << 5;
constexpr int32_t EditCanSelectAll = 1 << 6;

// These have to equal the engine's own numbers, since a command is recognised by its id alone; the
// gap from 104 to 110 belongs to the numbering.
constexpr int32_t IdBack = 100;
constexpr int32_t IdForward = 101;
constexpr int32_t IdReload = 102;
constexpr int32_t IdReloadNoCache = 103;
constexpr int32_t IdStopLoad = 104;
constexpr int32_t IdUndo = 110;
constexpr int32_t IdRedo = 111;
constexpr int32_t IdCut = 112;
constexpr int32_t IdCopy = 113;
constexpr int32_t IdPaste = 114;
constexpr int32_t IdDelete = 115;
constexpr int32_t IdSelectAll = 116;
// Entries the module adds itself take ids from 26500 to 28500, both ends included, which leaves
// room for 2001. An id outside that range could meet one of the engine's own commands.
constexpr int32_t IdUserFirst = 26500;
constexpr int32_t IdUserLast = 28500;
} // namespace JSApiMenu

// The host's extension of an engine browser, reached by QueryInterface.

// IDs the simulated host answers for these engine objects.
VX_DECLARE_IID(IJSApiCefCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f50")
VX_DECLARE_IID(IJSApiCefFileDialogCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f52")
VX_DECLARE_IID(IJSApiCefRunContextMenuCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f53")
VX_DECLARE_IID(IJSApiCefContextMenuParams, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f54")
VX_DECLARE_IID(IJSApiCefMenuModel, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f55")
