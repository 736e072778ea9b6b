/*
 * Answers scripted HTTP responses from the Qt event loop, without a thread of its own. A new
 * connection collects bytes until the request head is complete, its path picks a response, and a
 * timer then feeds the body to the socket until the total is reached or the client leaves. The
 * per-connection state lives in shared pointers held by the lambdas, and the timer is a child of
 * its socket, so both go away with the connection.
 */
#include "tests/support/http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vtest {

namespace {

// Keeps the socket's send queue short, so endless bodies go out as the
// client reads them.
constexpr qint64 kMaxQueued = 256 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Sends one response's body after its head.
struct BodySender {
    // Becomes null when the socket is deleted, which the timer callback tests before each write.
    QPointer<QTcpSocket> socket;
    HttpResponse response;
    qint64 total = 0;  // -1: endless
    qint64 sent = 0;

    // Next bytes of the repeated body, at most n.
    QByteArray next(qint64 n) const
    {
        if (total >= 0)
            n = std::min(n, total - sent);
        QByteArray out;
        const QByteArray &b = response.body;
        // An empty body has nothing to repeat, and the modulo below would divide by zero.
        if (b.isEmpty())
            return out;
        // Resumes inside the repeated body: with body "abc", sent 4 and n 4, it starts at index 1,
        // takes "bc", then wraps to take "ab".
        qint64 at = sent % b.size();
        while (out.size() < n) {
            const qint64 take = std::min<qint64>(n - out.size(), b.size() - at);
            out.append(b.constData() + at, int(take));
            at = 0;
        }
        return out;
    }
    bool done() const { return total >= 0 && sent >= total; }
};

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
    : m_server(new QTcpServer(this))
{
    m_fallback.status = 404;
    m_fallback.body = "not found";
    // Port 0 lets the system choose a free port, so parallel test processes do not collide; port()
    // tells which one it was.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

void LoopbackHttpServer::route(const QString &path, const HttpResponse &response) { m_routes.insert(path, response); }
void LoopbackHttpServer::setFallback(const HttpResponse &response) { m_fallback = response; }

QString LoopbackHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

quint16 LoopbackHttpServer::port() const { return m_server->serverPort(); }

void LoopbackHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        ++m_open;
        // A request may arrive in several pieces, so the bytes are kept between readyRead signals
        // until the blank line shows up.
        auto head = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head, answered] {
            head->append(socket->readAll());
            if (*answered || !head->contains("\r\n\r\n"))
                return;  // one request per connection
            *answered = true;
            // "GET /a?x=1 HTTP/1.1" yields "/a?x=1"; a line without a second word yields an empty
            // path.
            const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
            const QString path = QString::fromLatin1(requestLine.value(1));
            m_requests << path;
            answer(socket, path);
        });
    }
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const QString &path)
{
    auto sender = std::make_shared<BodySender>();
    sender->socket = socket;
    sender->response = m_routes.value(path, m_fallback);
    const HttpResponse &r = sender->response;
    sender->total = r.totalBytes == 0 ? r.body.size() : r.totalBytes;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    if (!r.location.isEmpty())
        head += "Location: " + r.location + "\r\n";
    // Without a length, the client learns where the body ends from the closing connection.
    if (sender->total >= 0 && r.declareLength)
        head += "Content-Length: " + QByteArray::number(sender->total) + "\r\n";
    head += "Connection: close\r\n\r\n";

    auto *timer = new QTimer(socket);
    timer->setInterval(r.intervalMs);
    auto tick = [sender, timer] {
        QTcpSocket *s = sender->socket;
        if (!s || s->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // Skips this tick while the client is behind; a later tick tries again. The check comes
        // before the write, so the queue can pass the limit by up to one chunk.
        if (s->bytesToWrite() < kMaxQueued) {
            const qint64 n = sender->response.chunkBytes > 0 ? sender->response.chunkBytes : kMaxQueued;
            const QByteArray chunk = sender->next(n);
            sender->sent += chunk.size();
            s->write(chunk);
        }
        if (sender->done()) {
            timer->stop();
            // Closes only after the bytes still queued have been written.
            s->disconnectFromHost();
        }
    };
    connect(timer, &QTimer::timeout, socket, tick);
    // The socket is the context object, so a connection deleted during the delay cancels the
    // answer. The timer starts before the first tick because a short body finishes in that tick,
    // and its stop() must come last.
    QTimer::singleShot(r.delayMs, socket, [socket, head, timer, tick] {
        socket->write(head);
        timer->start();
        tick();
    });
}

} // namespace vtest
