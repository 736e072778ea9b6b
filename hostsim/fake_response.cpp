// The engine's fake response.

#include "hostsim/fake_response.h"

#include "hostsim/engine_browser.h"

namespace hostsim {
namespace engine {

// Fills in the origin of a response under one lock, so host, port and time change together; the
// free functions create responses and pass such details on.
void FakeResponse::setRemote(const QString &host, uint16_t port, int64_t time)
{
    std::lock_guard<std::mutex> l(m);
    remoteHost = host;
    remotePort = port;
    responseTime = time;
}

IJSApiCefResponse *newResponse() { return new FakeResponse; }

void setResponseRemote(IJSApiCefResponse *response, const QString &host, uint16_t port, int64_t time)
{
    // A null pointer or another implementation is ignored.
    if (auto *fake = dynamic_cast<FakeResponse *>(response))
        fake->setRemote(host, port, time);
}

} // namespace engine
} // namespace hostsim
