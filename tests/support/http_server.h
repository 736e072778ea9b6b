#pragma once
// A loopback HTTP server on the Qt thread for tests that download: each path
// answers a scripted status, headers and body, whole, in slow chunks or
// without end. It serves while the test runs the Qt event loop.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace vtest {

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray location;      // sent as Location (a redirect with a 3xx status)
    QByteArray body;
    // Bytes sent in all by repeating body: 0 sends body once, -1 never ends.
    qint64 totalBytes = 0;
    bool declareLength = true;  // Content-Length when the size is known
    // Chunked sending: chunkBytes per tick every intervalMs (0: whole at once).
    int chunkBytes = 0;
    int intervalMs = 0;
    int delayMs = 0;          // before anything is sent
};

class LoopbackHttpServer : public QObject {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    // The answer for a path (with its query, as the request line has it);
    // unscripted paths answer the fallback, a 404 unless set.
    void route(const QString &path, const HttpResponse &response);
    void setFallback(const HttpResponse &response);

    // http://127.0.0.1:<port><path>
    QString url(const QString &path) const;
    quint16 port() const;

    // Request-line paths in arrival order.
    QStringList requests() const { return m_requests; }
    int requestCount(const QString &path) const { return m_requests.count(path); }
    // Connections still open.
    int openConnections() const { return m_open; }

private:
    void accept();
    void answer(QTcpSocket *socket, const QString &path);

    QTcpServer *m_server = nullptr;
    QHash<QString, HttpResponse> m_routes;
    HttpResponse m_fallback;
    QStringList m_requests;
    int m_open = 0;
};

} // namespace vtest
