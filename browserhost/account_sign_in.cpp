/*
 * Asks for the account component and its provider afresh on each call, once a Qt application
 * object exists, and keeps neither between calls.
 */
#include "browserhost/account_sign_in.h"

#include "hostapi/host_app.h"

#include <QCoreApplication>

namespace vxcef {

void signRequestIn(IJSApiCefFrame *frame, IJSApiCefRequest *request)
{
    if (!QCoreApplication::instance())
        return;
    vacctoutsdk::VAccountSdkProxy *sdk = vcoreAccountSdk();
    if (!sdk)
        return;
    if (vacctoutsdk::IAuthProvider *provider = sdk->getAuthProvider())
        provider->onBeforeResourceLoad(frame, request);
}

} // namespace vxcef
