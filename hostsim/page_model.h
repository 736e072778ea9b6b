#pragma once
// The simulated engine's page model: the callback sequence of a main-frame
// load, the history of a browser, and scripts run on its main frame.

#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "base/qz_comptr.h"
#include "hostsim/testing_browser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

namespace hostsim {
namespace engine {

// What a browser and its main frame share with the loads running for them.
struct PageState {
    std::mutex mutex;
    const int browserId;
    vbase::qz_comptr<IJSApiCefClient> client;  // null once the browser is closed
    // The page queries' receiver given at creation; null once closed.
    vbase::qz_comptr<IJSApiCefMessageRouterBrowserSideHandler> router;
    bool closed = false;
    bool loading = false;
    uint64_t loadSeq = 0;   // the load that counts; older ones are dropped
    QString url;            // of the main frame
    QString loadingUrl;     // of the load in flight
    QString title;
    QByteArray body;        // what the main frame's last committed load served
    QString mimeType;
    QStringList history;
    int historyIndex = -1;

    explicit PageState(int id) : browserId(id) {}
};

enum class LoadKind {
    New,      // LoadURL / LoadRequest: a new history entry
    Reload,   // the current entry again
    Back,     // the entry before the current one
    Forward,  // the entry after it
};

// How a navigation began, as the engine tells the client.
struct NavigationOrigin {
    int32_t transitionType = 1;  // explicit: the host or the user typed it
    int32_t resourceType = 0;    // main frame
    bool userGesture = false;
};

// The page scripted for exactly that URL, or the default page.
ScriptedPage scriptedPageFor(const QString &url);

// Starts a load on thread 0 (posted, whatever thread the caller is on).
// Browser and frame are kept by the load until it ends. The main request
// (and each redirect's) carries the headers.
void startLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const std::shared_ptr<PageState> &page,
               const QString &url, LoadKind kind = LoadKind::New, const JSApiHeaderMap &headers = {},
               const NavigationOrigin &origin = NavigationOrigin());
// An SSL information object of a scripted certificate error (one reference).
IJSApiCefSSLInfo *newSslInfo(const ScriptedPage &page);
// Ends the load in flight (OnLoadError -3, loading state false) on thread 0.
void stopLoad(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, const std::shared_ptr<PageState> &page);
// A script ran on the main frame: a scripted console message follows on
// thread 0.
void scriptRan(IJSApiCefBrowser *browser, const std::shared_ptr<PageState> &page, const QString &code);

} // namespace engine
} // namespace hostsim
