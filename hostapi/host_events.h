#pragma once
// The host's browser failure event: sent to the web view's watched objects
// when the browser process fails or a browser cannot be created.

#include "base/export.h"

#include <QEvent>
#include <QString>

#include <cstdint>

class VHOST_API VBrowserFailureEvent : public QEvent {
public:
    static constexpr int kType = 0x827F;
    enum Kind : int32_t {
        BrowserProcessFailed = 0,
        CreateBrowserFailed = 1,
    };

    VBrowserFailureEvent(int32_t kind, const QString &browserId);
    ~VBrowserFailureEvent() override;

    // After the QEvent base, in this order.
    int32_t kind;
    QString browserId;
};
