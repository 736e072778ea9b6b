// Off-screen switches of the private part and the drag-drop switch.

#include "webview/vxcefwebview_private.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/iclienthandler.h"
#include "hostapi/vrt.h"
#include "hostapi/vxloggerlite.h"
#include "osr/ivcefosrviewhandler.h"
#include "osr/vxcefosrview.h"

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

bool applySwitch(bool enable, bool (*allowed)(), const wchar_t *name, bool &value)
{
    if (enable && !allowed())
        return false;
    VxLoggerLite::writeInfo(L"VxCefWebView", name);
    value = enable;
    return true;
}

} // namespace

// Both switches: the setting vetoes switching on only; the handler reads
// the proxy's copy.
void VxCefWebViewPrivate::setOsrEnable(bool enable)
{
    if (applySwitch(enable, osrAllowed, L"setOsrEnable", m_osrEnabled) && m_proxy)
        m_proxy->setOsrEnable(enable);
}

void VxCefWebViewPrivate::setUseQOsrWidget(bool enable)
{
    if (applySwitch(enable, qOsrWidgetAllowed, L"setUseQOsrWidget", m_useQOsrWidget) && m_proxy)
        m_proxy->setUseQOsrWidget(enable);
}

void VxCefWebViewPrivate::setDragDropEnabled(bool enabled)
{
    if (deferCall([=] { setDragDropEnabled(enabled); }))
        return;
    if (m_cefHandler)
        m_cefHandler->setDragDropEnabled(enabled);
}

void VxCefWebViewPrivate::OnCursorChange(int cursorType)
{
    if (!m_osrView)
        return;
    if (IVCefOsrViewHandler *handler = m_osrView->handler())
        handler->OnCursorChange(cursorType);
}
