// The standard font family of a creation request: the host's user-interface
// font, asked only while the product switch names it.

#include "hostapi/ivxwebview.h"
#include "hostsim/testing_app.h"
#include "hostsim/testing_host.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <QNetworkProxy>

#include <memory>

namespace {

struct FontCase {
    const char *name;
    bool switchOn;
    const char *expectedFamily;
    // Requests the host's font may get in one case. Zero with the switch off proves the host is
    // not asked at all, rather than asked and its answer dropped.
    int fontRequests;
};

const FontCase kFontCases[] = {
    {"SwitchOn", true, "Host Sans", 1},
    {"SwitchOff", false, "", 0},
};

class StandardFontFamily : public vtest::EngineLayoutTableTest<FontCase> {};

TEST_P(StandardFontFamily, ReachesTheHostOnlyWithTheSwitch)
{
    const FontCase &c = tableCase();
    hostsim::setProductFeature(QStringLiteral("EmbedderStandardFontFamily"), c.switchOn);
    hostsim::setUiFontFamily(QStringLiteral("Host Sans"));
    // Calls left from earlier would break the wait below, which needs a list of exactly one.
    hostsim::clearCreateBrowserCalls();
    auto view = vtest::makeWebView();
    static_cast<IVxWebView *>(view.get())
        ->createBrowser(QStringLiteral("https://font.test/"), QNetworkProxy(QNetworkProxy::NoProxy), QString(),
                        QString());
    // The creation call may arrive later, so it is awaited. The ASSERT also keeps at(0) off an
    // empty list.
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::createBrowserCalls().size() == 1; }));
    EXPECT_EQ(hostsim::createBrowserCalls().at(0).settings.standardFontFamily, QLatin1String(c.expectedFamily));
    EXPECT_EQ(hostsim::uiFontFamilyRequests(), c.fontRequests);
    // The view goes before the wait for an idle engine, and the events still queued run last,
    // inside this test.
    view.reset();
    EXPECT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
}

VTEST_ENGINE_LAYOUTS_TABLE(StandardFontFamily, kFontCases);

} // namespace
