#pragma once
// The simulated engine's side of resources: its MIME table and stream
// readers, the engine resource handlers the script core makes for local
// file and data handlers, the scheme factories a context or browser keeps,
// the host's recording local-resource manager, and the driver that reads a
// resource handler as the engine does.

#include "hostapi/cef_resources.h"
#include "hostsim/engine_objects.h"
#include "hostsim/testing_browser.h"

#include <mutex>
#include <QString>
#include <QVector>

#include <functional>

namespace hostsim {
namespace engine {

QString mimeTypeForExtension(const QString &extension);
IJSApiCefStreamReader *newStreamReader(const void *data, int64_t size);

// Engine handlers serving a file or data handler; one reference each.
IJSApiCefResourceHandler *newFileResourceHandler(IJSApiFileResourceHandler *handler);
IJSApiCefResourceHandler *newDataResourceHandler(IJSApiDataResourceHandler *handler);

// Scheme factories: the engine's (request context) and the host's (the
// context's and the browser's extensions).
class SchemeRegistry {
public:
    void addEngine(const QString &scheme, const QString &domain, IJSApiCefSchemeHandlerFactory *factory);
    void addHost(const QString &scheme, const QString &domain, IJSApiResourceHandlerFactory *factory);
    void clear();
    // A handler for the request from the first factory of its scheme and
    // host, host factories first; null without one.
    qz_stdptr<IJSApiCefResourceHandler> handlerFor(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                   IJSApiCefRequest *request);

private:
    struct Entry {
        QString scheme;
        QString domain;
        qz_stdptr<IJSApiCefSchemeHandlerFactory> engine;
        qz_stdptr<IJSApiResourceHandlerFactory> host;
    };
    std::mutex m_mutex;
    QVector<Entry> m_entries;
};

// The factories of the fake browser and of its request context for the
// request (fake_browser.cpp); null when none serves it.
qz_stdptr<IJSApiCefResourceHandler> schemeHandlerFor(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                     IJSApiCefRequest *request);

// The host's local resource manager, recording each call.
IJSApiLocalResourceManager *newRecordingResourceManager();

// Reads handler for request as the engine does (Open, ProcessRequest,
// GetResponseHeaders, ReadResponse in chunks); done runs once, on thread 5.
void driveResourceHandler(const qz_stdptr<IJSApiCefResourceHandler> &handler,
                          const qz_stdptr<IJSApiCefRequest> &request, std::function<void(const ServedResource &)> done);

} // namespace engine
} // namespace hostsim
