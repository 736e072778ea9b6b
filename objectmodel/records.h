#pragma once
// Small records the module keeps beside the host's.

#include "base/qz_comptr.h"

#include <QString>

#include <functional>
#include <memory>

struct IJSApiCefSchemeHandlerFactory;
struct IWebViewResourceProviderCallback;

// A custom scheme registered with the request context. The factory's
// interface must be complete where an entry is copied or destroyed.
struct VCefSchemeHandlerEntry {
    QString scheme;
    QString domain;  // empty: every domain
    vbase::qz_comptr<IJSApiCefSchemeHandlerFactory> factory;
};

// A provider function of the local data resources; it answers through the
// callback and returns whether it took the request.
using VxResourceProvider = std::function<bool(std::shared_ptr<IWebViewResourceProviderCallback>)>;

// A named function: a URL prefix and the provider that serves it.
struct VxNamedCallback {
    QString name;
    VxResourceProvider callback;
};
