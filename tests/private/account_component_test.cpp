// The web view asks the application's account component, once at
// construction, whether the account's cookies go with its browser.

#include "hostsim/testing_app.h"
#include "tests/support/private_access.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"

#include <gtest/gtest.h>

namespace {

struct AccountCase {
    const char *name;
    bool sdkPresent;
    bool secureLogin;
    bool deviceControl;
    bool attach;
    // The feature names a view built for this row should ask about, in order. A yes to SecureLogin
    // ends the asking, so that row lists one name and the device-only row lists both.
    QStringList asked;
};

TEST(PrivateAccount, SecureLoginOrDeviceControlAttachesTheCookies)
{
    const QString secure = QStringLiteral("SecureLogin");
    const QString device = QStringLiteral("DeviceSafeControl");
    const AccountCase cases[] = {
        {"no component", false, true, true, false, {}},
        {"neither feature", true, false, false, false, {secure, device}},
        {"secure login", true, true, false, true, {secure}},
        {"device control only", true, false, true, true, {secure, device}},
    };
    const QStringList before = hostsim::accountFeaturesAsked();
    // The record of questions grows from view to view, so the expectation starts from what is
    // already there and gains each row's names.
    QStringList asked = before;
    for (const AccountCase &c : cases) {
        hostsim::setAccountSdkPresent(c.sdkPresent);
        hostsim::setAccountFeature(secure, c.secureLogin);
        hostsim::setAccountFeature(device, c.deviceControl);
        // The three switches have to be set before this line, since a finished view does not ask
        // again.
        auto view = vtest::makeWebView();
        EXPECT_EQ(vtest::Access::attachAuthCookies(view->webViewPrivate()), c.attach) << c.name;
        asked += c.asked;
        EXPECT_EQ(hostsim::accountFeaturesAsked(), asked) << c.name;
    }
    // Views built by later tests find no component again.
    hostsim::setAccountSdkPresent(false);
}

} // namespace
