#pragma once
// The host's factory of pop-up containers, named by the pop-up policy. Host
// factories are usually QObjects too and may carry properties the web view
// reads (for example "PopChildUseApiIntegrity").

class QWidget;

struct IWebViewContainerFactory {
    virtual ~IWebViewContainerFactory() = default;
    // A new container for a pop-up, owned by the caller; null when none.
    virtual QWidget *createContainer() = 0;
};
