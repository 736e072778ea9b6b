#pragma once
// Engine callback objects, context-menu objects and the host's browser
// extension, as far as the web view passes or calls them. Slot numbers are
// declaration order; extend a block at its end only.

#include "hostapi/cef_objects.h"
#include "hostapi/iids.h"
#include "hostapi/vbase/unknown.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct IJSApiResourceHandlerFactory;
struct IJSAPICefBrowseWindowMessageHandle;

// Answer of an asynchronous engine question (script queries among others).
struct IJSApiCefCallback : IUnknown {
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

// Answers a file dialog the engine asked for.
struct IJSApiCefFileDialogCallback : IUnknown {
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
    virtual int32_t GetTypeFlags() = 0;           // 5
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
    virtual int32_t GetEditStateFlags() = 0;      // 21
    virtual bool IsCustomMenu() = 0;              // 22
    virtual bool IsPepperMenu() = 0;              // 23
};

// The context menu being built.
struct IJSApiCefMenuModel : IUnknown {
    virtual bool Clear() = 0;
    virtual int32_t GetCount() = 0;
    virtual bool AddSeparator() = 0;
    virtual bool AddItem(int32_t commandId, const QString &label) = 0;
    virtual bool Remove(int32_t commandId) = 0;
    virtual bool IsVisible(int32_t commandId) = 0;
    virtual bool SetEnabled(int32_t commandId, bool enabled) = 0;
};

// The host's extension of an engine browser, reached by QueryInterface.

// IDs the simulated host answers for these engine objects.
VX_DECLARE_IID(IJSApiCefCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f50")
VX_DECLARE_IID(IJSApiCefFileDialogCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f52")
VX_DECLARE_IID(IJSApiCefRunContextMenuCallback, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f53")
VX_DECLARE_IID(IJSApiCefContextMenuParams, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f54")
VX_DECLARE_IID(IJSApiCefMenuModel, "5d3b6f0e-2a41-4c77-9d61-0e4a7c1b8f55")
