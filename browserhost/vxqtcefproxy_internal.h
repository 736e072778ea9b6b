#pragma once
// What more than one of the proxy's sources uses; for browserhost/vxqtcefproxy*.cpp only.

#include "browserhost/vxqtcefproxy.h"

// The reference a queued JSApiCefBrowserPtr carries, released on every path.
struct CarriedBrowser {
    CarriedBrowser(VxQtCefProxy *proxy, IJSApiCefBrowser *browser) : m_proxy(proxy), m_browser(browser) {}
    ~CarriedBrowser() { m_proxy->dropCarriedBrowser(m_browser); }
    CarriedBrowser(const CarriedBrowser &) = delete;
    CarriedBrowser &operator=(const CarriedBrowser &) = delete;
    VxQtCefProxy *m_proxy;
    IJSApiCefBrowser *m_browser;
};
