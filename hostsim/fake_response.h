/*
 * Keeps the values of a response in plain fields behind getters and setters that both sides may
 * call from different threads. Each accessor records its call first and then takes the lock m just
 * for the field access. The remote host, port and time have no setter in the interface and are
 * filled by the engine through setRemote.
 */
#pragma once
// The engine's fake response: status, headers and where it came from.

#include "hostapi/cef_objects.h"
#include "hostsim/engine_objects.h"

#include <QString>

#include <cstdint>

namespace hostsim {
namespace engine {

class FakeResponse final : public FakeWithHeaders<IJSApiCefResponse> {
public:
    bool IsReadOnly() override { record("IsReadOnly"); return false; }
    // The lock lasts until the function returns, so the value is copied out while no setter can
    // change it.
    int32_t GetError() override { record("GetError"); std::lock_guard<std::mutex> l(m); return error; }
    void SetError(int32_t v) override { record("SetError", QString::number(v)); std::lock_guard<std::mutex> l(m); error = v; }
    int32_t GetStatus() override { record("GetStatus"); std::lock_guard<std::mutex> l(m); return status; }
    void SetStatus(int32_t v) override { record("SetStatus", QString::number(v)); std::lock_guard<std::mutex> l(m); status = v; }
    QString GetStatusText() override { record("GetStatusText"); std::lock_guard<std::mutex> l(m); return statusText; }
    void SetStatusText(const QString &v) override { record("SetStatusText", v); std::lock_guard<std::mutex> l(m); statusText = v; }
    QString GetMimeType() override { record("GetMimeType"); std::lock_guard<std::mutex> l(m); return mimeType; }
    void SetMimeType(const QString &v) override { record("SetMimeType", v); std::lock_guard<std::mutex> l(m); mimeType = v; }
    QString GetCharset() override { record("GetCharset"); std::lock_guard<std::mutex> l(m); return charset; }
    void SetCharset(const QString &v) override { record("SetCharset", v); std::lock_guard<std::mutex> l(m); charset = v; }
    QString GetURL() override { record("GetURL"); std::lock_guard<std::mutex> l(m); return url; }
    void SetURL(const QString &v) override { record("SetURL", v); std::lock_guard<std::mutex> l(m); url = v; }
    QString GetRemoteHost() override { record("GetRemoteHost"); std::lock_guard<std::mutex> l(m); return remoteHost; }
    uint16_t GetRemotePort() override { record("GetRemotePort"); std::lock_guard<std::mutex> l(m); return remotePort; }
    // Reads the same field as GetStatus, so a SetStatus(404) shows up in both.
    int32_t GetHttpCode() override { record("GetHttpCode"); std::lock_guard<std::mutex> l(m); return status; }
    // Host, port and time are read by separate calls, so a setRemote between them can give a mix
    // of old and new.
    int64_t GetResponseTime() override { record("GetResponseTime"); std::lock_guard<std::mutex> l(m); return responseTime; }

    // Engine side: where the response came from.
    void setRemote(const QString &host, uint16_t port, int64_t time);

private:
    int32_t error = 0;
    // Stays 0 until SetStatus is called.
    int32_t status = 0;
    QString statusText;
    QString mimeType;
    QString charset;
    QString url;
    QString remoteHost;
    uint16_t remotePort = 0;
    int64_t responseTime = 0;
};

} // namespace engine
} // namespace hostsim
