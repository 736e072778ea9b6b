/*
 * Hooks two signals of a view so that one slot appends an entry to the context menu model and the
 * other claims that entry's command.
 */
#include "demo/menu_driver.h"

#include <cstdio>

MenuDriver::MenuDriver(QObject *view, QObject *parent) : QObject(parent)
{
    // Direct, so the slot edits the emitter's own model before the emit returns. Qt's signature
    // matching drops const references, which pairs these texts with the slots' const parameters.
    connect(view, SIGNAL(beforeContextMenu(VxWebViewContextParams, VxWebViewContextModel &)), this,
            SLOT(onBeforeContextMenu(VxWebViewContextParams, VxWebViewContextModel &)), Qt::DirectConnection);
    connect(view, SIGNAL(contextMenuCommand(VxWebViewContextParams, int, int, bool &)), this,
            SLOT(onContextMenuCommand(VxWebViewContextParams, int, int, bool &)), Qt::DirectConnection);
}

void MenuDriver::onBeforeContextMenu(const VxWebViewContextParams &, VxWebViewContextModel &model)
{
    model.AddSeparator();
    model.AddItem(kHelloCommand, QStringLiteral("Say hello"));
    std::printf("context menu: host entry added, %d entries\n", model.GetCount());
}

void MenuDriver::onContextMenuCommand(const VxWebViewContextParams &, int commandId, int, bool &handled)
{
    if (commandId != kHelloCommand)
        return;
    handled = true;
    m_handled = true;
    std::printf("context menu: hello from the host's own entry\n");
}
