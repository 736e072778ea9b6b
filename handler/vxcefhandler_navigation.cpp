// Navigation policy, address changes and the interception switches.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnBeforeBrowse(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                     IJSApiCefRequest *request, bool userGesture, bool isRedirect,
                                     bool *cancel)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnBeforeBrowse(browser, frame, request, userGesture, isRedirect, cancel);
}

HRESULT VxCefHandler::InterceptNavigation(bool intercept)
{
    m_interceptNavigation.store(intercept, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::InterceptRequest(bool intercept)
{
    m_interceptRequest.store(intercept, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::InterceptReliableProtocol(bool intercept)
{
    m_interceptReliableProtocol.store(intercept, std::memory_order_release);
    return S_OK;
}

HRESULT VxCefHandler::markBrowserDestroying()
{
    std::lock_guard<std::mutex> lock(m_interceptionMutex);
    m_destroying = true;
    return S_OK;
}
