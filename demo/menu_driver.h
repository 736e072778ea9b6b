#pragma once
// The demo host's context menu: one entry of its own added before the
// engine shows the menu, and its command handled when picked.

#include "hostapi/webview_values.h"

#include <QObject>

class MenuDriver : public QObject {
    Q_OBJECT
public:
    static constexpr int kHelloCommand = 26500;  // the engine's first free command id

    MenuDriver(QObject *view, QObject *parent);

    bool handled() const { return m_handled; }

public slots:
    void onBeforeContextMenu(const VxWebViewContextParams &params, VxWebViewContextModel &model);
    void onContextMenuCommand(const VxWebViewContextParams &params, int commandId, int eventFlags, bool &handled);

private:
    bool m_handled = false;
};
