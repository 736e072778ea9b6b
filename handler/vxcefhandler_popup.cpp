// Pop-ups and cloned web views.
#include "objectmodel/engine_assert.h"
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::OnBeforePopup(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                    const QString &targetUrl, const QString &targetFrameName,
                                    int32_t disposition, bool userGesture,
                                    const JSApiPopupFeatures &popupFeatures,
                                    JSApiWindowInfo &windowInfo, IJSApiCefClient **client,
                                    JSApiBrowserSettings &settings,
                                    IJSApiCefDictionaryValue **extraInfo, bool *noJavascriptAccess,
                                    bool *cancel)
{
    vxRequireUIThread();
    return VJSCefClientDefault::OnBeforePopup(browser, frame, targetUrl, targetFrameName, disposition,
                                              userGesture, popupFeatures, windowInfo, client,
                                              settings, extraInfo, noJavascriptAccess, cancel);
}
