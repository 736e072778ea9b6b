// The auth-info steps of the browser's life span: the two strings are
// bound to the browser once it exists, and in script-API client mode the
// host tracks where the browser was when it closes. The strings are the
// host's secrets and never reach a log.
#include "handler/vxcefhandler.h"
#include "hostapi/orv_extension.h"
#include "objectmodel/creation_mode.h"

void VxCefHandler::bindAuthInfo(IJSApiCefBrowser *target)
{
    if (!target)
        return;
    QString first;
    QString second;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        first = m_authInfoFirst;
        second = m_authInfoSecond;
    }
    // The host's answer is not used.
    VOrvExtension::associateAuthInfoId(target->GetIdentifier(), first, second);
}

void VxCefHandler::reportAuthInfoTrack(IJSApiCefBrowser *target)
{
    if (!target || !hasModeBit2(getMode()))
        return;
    vbase::qz_comptr<IJSApiCefFrame> frame;
    if (FAILED(target->GetMainFrame(frame.receive())))
        frame.clear();
    VOrvExtension::reportTrackAuthInfo(target->GetIdentifier(), frame ? frame->GetURL() : QString());
}
