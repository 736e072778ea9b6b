// Off-screen switches of the private part and the drag-drop switch.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"

namespace {

// Read once per process; the setting can only veto switching on.
bool settingAllows(const QString &key)
{
    vrt::VPluginsSettings settings;
    settings.beginGroup(QStringLiteral("vcef"));
    const bool allowed = settings.value(key, true).toBool();
    settings.endGroup();
    return allowed;
}

bool osrAllowed()
{
    static const bool allowed = settingAllows(QStringLiteral("OsrEnable"));
    return allowed;
}

bool qOsrWidgetAllowed()
{
    static const bool allowed = settingAllows(QStringLiteral("isQOsrWidgetEnable"));
    return allowed;
}

} // namespace

void VxCefWebViewPrivate::setOsrEnable(bool enable)
{
    if (enable && !osrAllowed())
        return;
    VxLoggerLite::writeInfo(L"VxCefWebView", L"setOsrEnable");
    m_osrEnabled = enable;
    if (m_proxy)
        m_proxy->setOsrEnable(enable);
}

void VxCefWebViewPrivate::setUseQOsrWidget(bool enable)
{
    if (enable && !qOsrWidgetAllowed())
        return;
    VxLoggerLite::writeInfo(L"VxCefWebView", L"setUseQOsrWidget");
    m_useQOsrWidget = enable;
    if (m_proxy)
        m_proxy->setUseQOsrWidget(enable);
}

void VxCefWebViewPrivate::setDragDropEnabled(bool enabled)
{
    if (deferCall([=] { setDragDropEnabled(enabled); }))
        return;
    if (m_cefHandler)
        m_cefHandler->setDragDropEnabled(enabled);
}
