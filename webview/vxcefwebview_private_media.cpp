// The host's media access policy and answers, kept by the client handler.

#include "webview/vxcefwebview_private.h"

#include "hostapi/iclienthandler.h"

void VxCefWebViewPrivate::enableMediaAccessRequest(bool on)
{
    if (m_cefHandler)
        m_cefHandler->enableMediaAccessRequest(on);
}

void VxCefWebViewPrivate::enableAutoMediaAccess(bool grantAll)
{
    if (m_cefHandler)
        m_cefHandler->enableAutoMediaAccess(grantAll);
}

bool VxCefWebViewPrivate::setMediaAccessPermission(int requestId, bool allow, int permissions)
{
    return m_cefHandler && m_cefHandler->setMediaAccessPermission(requestId, allow, permissions);
}
