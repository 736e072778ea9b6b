/*
 * Forwards each call to the single engine object a wrapper holds, and answers with a fixed
 * fallback when that pointer is null, so receivers need no null checks of their own. Nothing is
 * cached: every getter asks the engine again. Header access copies between the engine's header map
 * and Qt maps, so editing a returned map changes nothing until it is written back.
 */
#include "resources/vcefwrappers.h"

#include <QMultiMap>

namespace {
// The engine's resource type of "another sub-resource".
constexpr int kSubResourceOther = 6;
} // namespace

void VCefFrame::executeJavaScript(const QString &code, const QString &scriptUrl, int startLine)
{
    if (m_frame)
        m_frame->ExecuteJavaScript(code, scriptUrl, startLine);
}

QString VCefFrame::getUrl() { return m_frame ? m_frame->GetURL() : QString(); }

void VCefRequest::getHeaders(QMap<QString, QString> &headers)
{
    if (!m_request)
        return;
    // Comes after the null check, so without a request the caller's map keeps its old content.
    headers.clear();
    JSApiHeaderMap map;
    m_request->GetHeaderMap(map);
    for (const auto &entry : map)
        headers.insert(entry.first, entry.second);
}

void VCefRequest::setHeaders(QMap<QString, QString> headers)
{
    if (!m_request)
        return;
    JSApiHeaderMap map;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        map.emplace(it.key(), it.value());
    m_request->SetHeaderMap(map);
}

void VCefRequest::addHeaders(QMap<QString, QString> headers)
{
    if (!m_request)
        return;
    JSApiHeaderMap map;
    // SetHeaderMap writes the whole set, so the present headers are read first; starting from an
    // empty map would drop them.
    m_request->GetHeaderMap(map);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        map.emplace(it.key(), it.value());
    m_request->SetHeaderMap(map);
}

int VCefRequest::getResourceType() { return m_request ? m_request->GetResourceType() : kSubResourceOther; }
QString VCefRequest::getUrl() { return m_request ? m_request->GetURL() : QString(); }
QString VCefRequest::getMethod() { return m_request ? m_request->GetMethod() : QString(); }

// Without a response, error and status read -1, but time, port and HTTP code read 0, so a 0 there
// does not prove that a response exists.
int VCefResponse::getError() { return m_response ? m_response->GetError() : -1; }
int VCefResponse::getStatus() { return m_response ? m_response->GetStatus() : -1; }
QString VCefResponse::getStatusText() { return m_response ? m_response->GetStatusText() : QString(); }
QString VCefResponse::getMimeType() { return m_response ? m_response->GetMimeType() : QString(); }
QString VCefResponse::getUrl() { return m_response ? m_response->GetURL() : QString(); }
qint64 VCefResponse::getResponseTime() { return m_response ? m_response->GetResponseTime() : 0; }
QString VCefResponse::getRemoteHost() { return m_response ? m_response->GetRemoteHost() : QString(); }
int VCefResponse::getRemotePort() { return m_response ? int(m_response->GetRemotePort()) : 0; }
int VCefResponse::getHttpCode() { return m_response ? m_response->GetHttpCode() : 0; }

QMap<QString, QString> VCefResponse::getHeaders()
{
    // QMultiMap's insert adds where QMap's would replace. With Qt 5 it derives from QMap, so the
    // returned map keeps the repeats: for one name with a, then b, values(name) gives b, a, while
    // value(name) gives only b.
    QMultiMap<QString, QString> headers;
    if (!m_response)
        return std::move(headers);
    JSApiHeaderMap map;
    m_response->GetHeaderMap(map);
    for (const auto &entry : map)
        headers.insert(entry.first, entry.second);
    return std::move(headers);
}

void VCefRequestCallBack::continueRequest(bool allow)
{
    // Without a callback the decision is dropped silently.
    if (m_callback)
        m_callback->Continue(allow);
}
