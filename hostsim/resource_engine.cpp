/*
 * Serves resources to the simulated engine and reads them back as the engine would.
 * SchemeRegistry::handlerFor picks a handler for a request by scheme and domain, and
 * driveResourceHandler runs it: Open is tried first, then ProcessRequest, whose callback leads to
 * readBody on the IO thread. readBody collects status, headers, body and digest into one
 * ServedResource. The file and data handlers here decline Open and so take the second way. Preset
 * response headers, the scheme switch and the log of manager calls are shared by the whole
 * process, each with its own lock or atomic.
 */
#include "hostsim/resource_engine.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "platform/bounded_records.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace hostsim {

namespace {
std::mutex g_managerCallsMutex;
QVector<LocalResourceManagerCall> g_managerCalls;

// All managers write to this one log, so calls of several instances appear in the order in which
// they got the lock.
void recordManagerCall(const QString &op, const QStringList &args)
{
    std::lock_guard<std::mutex> lock(g_managerCallsMutex);
    g_managerCalls.push_back(LocalResourceManagerCall{op, args});
    records::keepNewest(g_managerCalls);
}
} // namespace

QVector<LocalResourceManagerCall> localResourceManagerCalls()
{
    std::lock_guard<std::mutex> lock(g_managerCallsMutex);
    return records::ownCopy(g_managerCalls);
}

void clearLocalResourceManagerCalls()
{
    std::lock_guard<std::mutex> lock(g_managerCallsMutex);
    g_managerCalls.clear();
}

namespace engine {

namespace {

std::atomic<bool> g_engineSchemeRoad{false};
std::mutex g_responseHeadersMutex;
JSApiHeaderMap g_responseHeaders;  // g_responseHeadersMutex

// The engine's read size, which is also the file read size.
constexpr int32_t kChunk = 64 * 1024;
// Bodies above this are checked by their digest only.
constexpr qint64 kKeptBody = 1024 * 1024;

// --- MIME types ---------------------------------------------------------------
// The system's media-types table, the one web servers use: lines of a type
// and its suffixes, "#" comments. The first type named for a suffix wins.
const char kMediaTypesFile[] = "/etc/mime.types";

// A line "text/html html htm # pages" maps both html and htm to text/html. Types and suffixes are
// stored in lower case, so lookups must be lowered as well. Without the file the table is empty
// and every lookup gives an empty string.
QHash<QString, QString> readMediaTypes(const QString &path)
{
    QHash<QString, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "hostsim: no media-types table at %s, resources get no MIME type\n", qPrintable(path));
        return table;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const int hash = line.indexOf(QLatin1Char('#'));
        // simplified() turns tabs and runs of blanks into single spaces, which is why splitting at
        // one space is enough. A blank or comment line yields no words, and a type without
        // suffixes adds nothing.
        const QStringList words =
            line.left(hash < 0 ? line.size() : hash).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 1; i < words.size(); ++i) {
            const QString suffix = words[i].toLower();
            if (!table.contains(suffix))
                table.insert(suffix, words[0].toLower());
        }
    }
    return table;
}

const QHash<QString, QString> &mimeTable()
{
    // Read once, on first use, and constant from then on, so threads can look things up without a
    // lock. Later changes to the file are not noticed.
    static const QHash<QString, QString> table = readMediaTypes(QString::fromLatin1(kMediaTypesFile));
    return table;
}

template <class Iface>
using Counted = RefCounted<Iface>;

// --- stream reader over a copy of bytes ----------------------------------------
class DataStreamReader final : public Counted<IJSApiCefStreamReader> {
public:
    // A negative size counts as 0 and gives an empty stream. The bytes are copied, so the caller
    // may free its buffer afterwards.
    DataStreamReader(const void *data, int64_t size)
        : m_bytes(static_cast<const char *>(data), static_cast<const char *>(data) + std::max<int64_t>(size, 0))
    {
    }
    // Counts in whole items, as fread does, and returns how many were copied. With 10 bytes left,
    // size 4 and n 5 it copies 8 bytes and returns 2; the last 2 bytes stay unread and Eof still
    // says 0. The size check also prevents a division by zero.
    size_t Read(void *ptr, size_t size, size_t n) override
    {
        if (!ptr || size == 0)
            return 0;
        const size_t left = (m_bytes.size() - m_pos) / size;
        const size_t count = std::min(n, left);
        std::memcpy(ptr, m_bytes.data() + m_pos, count * size);
        m_pos += count * size;
        return count;
    }
    int32_t Seek(int64_t offset, int32_t whence) override
    {
        // A whence of 1 counts from the current position, 2 from the end, and any other value from
        // the start. In a stream of 10 bytes, Seek(-3, 2) goes to 7. The end itself is a valid
        // target; anything outside fails and leaves the position as it was.
        const int64_t base = whence == 1 ? int64_t(m_pos) : whence == 2 ? int64_t(m_bytes.size()) : 0;
        const int64_t to = base + offset;
        if (to < 0 || to > int64_t(m_bytes.size()))
            return -1;
        m_pos = size_t(to);
        return 0;
    }
    int64_t Tell() override { return int64_t(m_pos); }
    int32_t Eof() override { return m_pos >= m_bytes.size() ? 1 : 0; }
    bool MayBlock() override { return false; }

private:
    std::vector<char> m_bytes;
    size_t m_pos = 0;
};

// Merges the extra headers into those the response already has, since SetHeaderMap is given the
// whole map. Headers put there before the handler was asked are therefore carried along.
void applyHeaders(IJSApiCefResponse *response, const JSApiHeaderMap &extra)
{
    if (extra.empty())
        return;
    JSApiHeaderMap map;
    response->GetHeaderMap(map);
    map.insert(extra.begin(), extra.end());
    response->SetHeaderMap(map);
}

// What both script-core handlers answer alike: cookies allowed, the older
// ProcessRequest/ReadResponse road instead of Open/Skip/Read.
class CoreHandlerBase : public Counted<IJSApiCefResourceHandler> {
public:
    bool CanGetCookie(const JSApiCookie &) override { return true; }
    bool CanSetCookie(const JSApiCookie &) override { return true; }
    void Cancel() override {}
    // Returning false with handleRequest false is what sends driveResourceHandler on to
    // ProcessRequest.
    bool Open(IJSApiCefRequest *, bool *handleRequest, IJSApiCefCallback *) override
    {
        if (handleRequest)
            *handleRequest = false;
        return false;
    }
    bool Skip(int64_t, int64_t *skipped, IJSApiCefCallback *) override
    {
        if (skipped)
            *skipped = -2;
        return false;
    }
    bool Read(void *, int32_t, int32_t *bytesRead, IJSApiCefCallback *) override
    {
        if (bytesRead)
            *bytesRead = -1;
        return false;
    }
};

// --- the script core's handler of a local file ---------------------------------
class FileResourceHandler final : public CoreHandlerBase {
public:
    explicit FileResourceHandler(IJSApiFileResourceHandler *handler) : m_handler(handler) {}

    // A missing file is not refused here: the request goes on and is answered with status 404 and
    // length 0. m_file and m_found must be set before Continue, because the reading may then start
    // at once on another thread.
    bool ProcessRequest(IJSApiCefRequest *, IJSApiCefCallback *callback) override
    {
        const QString path = m_handler->GetFilePath();
        const QFileInfo info(path);
        m_file.setFileName(path);
        m_found = info.isFile() && m_file.open(QIODevice::ReadOnly);
        if (callback)
            callback->Continue();
        return true;
    }
    void GetResponseHeaders(IJSApiCefResponse *response, int64_t *length, QString &) override
    {
        // The type given by the script core wins; the suffix table only fills in when it is empty.
        // A file that was not found gets no type at all.
        QString mime = m_handler->GetMimeType();
        if (mime.isEmpty())
            mime = mimeTypeForExtension(QFileInfo(m_file.fileName()).suffix());
        if (response) {
            applyHeaders(response, m_handler->GetHeaders());
            response->SetMimeType(m_found ? mime : QString());
            response->SetStatus(m_found ? 200 : 404);
        }
        if (length)
            *length = m_found ? m_file.size() : 0;
    }
    bool ReadResponse(void *dest, int32_t bytesToRead, int32_t *bytesRead, IJSApiCefCallback *) override
    {
        int32_t n = 0;
        if (m_found && dest && bytesToRead > 0) {
            // Straight into the engine's buffer, a chunk at most.
            const qint64 got = m_file.read(static_cast<char *>(dest), std::min(bytesToRead, kChunk));
            // Both the end of the file (0) and a failed read (-1), such as after Cancel has closed
            // the file, become 0 bytes, which ends the reading.
            n = got > 0 ? int32_t(got) : 0;
        }
        if (bytesRead)
            *bytesRead = n;
        return n > 0;
    }
    void Cancel() override { m_file.close(); }

private:
    qz_stdptr<IJSApiFileResourceHandler> m_handler;
    QFile m_file;
    bool m_found = false;
};

// Continues the engine's callback when the data handler is ready.
class ReadyForwarder final : public Counted<IJSApiCefCallback> {
public:
    explicit ReadyForwarder(IJSApiCefCallback *engine) : m_engine(engine) {}
    void Continue() override
    {
        if (m_engine)
            m_engine->Continue();
    }
    void Cancel() override
    {
        if (m_engine)
            m_engine->Cancel();
    }

private:
    // The reference keeps the engine's callback alive for as long as the data handler holds on to
    // this forwarder.
    qz_stdptr<IJSApiCefCallback> m_engine;
};

// --- the script core's handler of provider data --------------------------------
class DataResourceHandler final : public CoreHandlerBase {
public:
    explicit DataResourceHandler(IJSApiDataResourceHandler *handler) : m_handler(handler) {}

    bool ProcessRequest(IJSApiCefRequest *, IJSApiCefCallback *callback) override
    {
        // Asks the data handler for its asynchronous interface. A handler that has one continues
        // the request itself through the forwarder once its data is ready; for any other the
        // request continues at once.
        qz_stdptr<IJSApiAsyncResourceHandler> async(m_handler.get());
        if (async) {
            qz_stdptr<ReadyForwarder> forwarder;
            // attach takes over the reference that comes with new, so the local pointer releases
            // it at the end and the forwarder lives on only if the data handler keeps it.
            forwarder.attach(new ReadyForwarder(callback));
            async->SetReadyCallback(forwarder.get());
        } else if (callback) {
            callback->Continue();
        }
        return true;
    }
    void GetResponseHeaders(IJSApiCefResponse *response, int64_t *length, QString &) override
    {
        // Readiness is asked once, so that status and length agree: 200 with the data's length, or
        // 404 with 0.
        const bool ready = m_handler->IsReady();
        QString mime = m_handler->GetMimeType();
        if (mime.isEmpty())
            mime = mimeTypeForExtension(m_handler->GetFileSuffix());
        if (response) {
            applyHeaders(response, m_handler->GetHeaders());
            response->SetMimeType(mime);
            response->SetStatus(ready ? 200 : 404);
        }
        if (length)
            *length = ready ? m_handler->GetDataLength() : 0;
    }
    bool ReadResponse(void *dest, int32_t bytesToRead, int32_t *bytesRead, IJSApiCefCallback *) override
    {
        qint64 n = 0;
        bool atEnd = false;
        // A nonzero result of Read is a failure and counts as 0 bytes. The end is told to the
        // engine by such an empty read, not by atEnd.
        if (!dest || bytesToRead <= 0 || m_handler->Read(static_cast<char *>(dest), bytesToRead, &n, &atEnd) != 0)
            n = 0;
        if (bytesRead)
            *bytesRead = int32_t(n);
        return n > 0;
    }

private:
    qz_stdptr<IJSApiDataResourceHandler> m_handler;
};

// --- the host's local resource manager -----------------------------------------
class RecordingResourceManager final : public Counted<IJSApiLocalResourceManager> {
public:
    HRESULT SetResourceHandlerFactory(IJSApiResourceHandlerFactory *factory) override
    {
        recordManagerCall(QStringLiteral("SetResourceHandlerFactory"),
                          {factory ? QStringLiteral("set") : QStringLiteral("null")});
        std::lock_guard<std::mutex> lock(m_mutex);
        m_factory = factory;
        return S_OK;
    }
    HRESULT AddFileMappings(const JSApiFileMappingList &mappings) override
    {
        QStringList args;
        for (const auto &m : mappings)
            args << m.first + QStringLiteral(" -> ") + m.second;
        recordManagerCall(QStringLiteral("AddFileMappings"), args);
        return S_OK;
    }
    HRESULT RemoveFileMappings(const QStringList &prefixes) override
    {
        recordManagerCall(QStringLiteral("RemoveFileMappings"), prefixes);
        return S_OK;
    }
    HRESULT SetDataPrefixes(const QStringList &prefixes) override
    {
        recordManagerCall(QStringLiteral("SetDataPrefixes"), prefixes);
        return S_OK;
    }

private:
    std::mutex m_mutex;
    qz_stdptr<IJSApiResourceHandlerFactory> m_factory;  // m_mutex
};

// The engine's continue callback of one drive.
class DriveCallback final : public Counted<IJSApiCefCallback> {
public:
    explicit DriveCallback(std::function<void(bool)> go) : m_go(std::move(go)) {}
    void Continue() override { fire(true); }
    void Cancel() override { fire(false); }
    ~DriveCallback() override { fire(false); }

private:
    void fire(bool go)
    {
        std::function<void(bool)> fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The function is taken out under the lock but called after it, so it may come back to
            // this object without a deadlock. Emptying m_go also frees what it captured, including
            // the handler, which may itself be holding this callback.
            fn = std::move(m_go);
            m_go = nullptr;
        }
        if (fn)
            fn(go);
    }
    std::mutex m_mutex;
    std::function<void(bool)> m_go;
};

// Runs the handler from its headers to its last byte on the current thread, then calls done there.
// Reading stops at the first read that returns false or gives no bytes.
void readBody(const qz_stdptr<IJSApiCefResourceHandler> &handler, const std::function<void(const ServedResource &)> &done)
{
    ServedResource served;
    qz_stdptr<IJSApiCefResponse> response;
    response.attach(newResponse());
    {
        std::lock_guard<std::mutex> lock(g_responseHeadersMutex);
        // The preset headers go in before the handler is asked, so it sees them and can add to
        // them or replace them.
        if (!g_responseHeaders.empty())
            response->SetHeaderMap(g_responseHeaders);
    }
    int64_t length = 0;
    QString redirect;
    handler->GetResponseHeaders(response.get(), &length, redirect);
    served.httpStatus = response->GetStatus();
    served.mimeType = response->GetMimeType();
    JSApiHeaderMap headers;
    response->GetHeaderMap(headers);
    for (const auto &h : headers)
        served.headers.push_back({h.first, h.second});
    QCryptographicHash digest(QCryptographicHash::Sha256);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    int32_t n = 0;
    while (handler->ReadResponse(buffer.get(), kChunk, &n, nullptr) && n > 0) {
        digest.addData(buffer.get(), n);
        // The digest covers every byte, but the body is kept only up to 1 MiB. With full reads, a
        // body of exactly that size takes 16 and is kept; one more byte makes a 17th, and the body
        // is emptied below while length and digest stay complete.
        if (served.length + n <= kKeptBody)
            served.body.append(buffer.get(), n);
        served.length += n;
        ++served.reads;
    }
    if (served.length > kKeptBody)
        served.body.clear();
    served.sha256 = digest.result().toHex();
    done(served);
}

} // namespace

QString mimeTypeForExtension(const QString &extension)
{
    return mimeTable().value(extension.toLower());
}

IJSApiCefStreamReader *newStreamReader(const void *data, int64_t size)
{
    return new DataStreamReader(data, size);
}

// The caller takes over the one reference of the new object, as handlerFor does with attach for
// the data handler. A null handler gives null.
IJSApiCefResourceHandler *newFileResourceHandler(IJSApiFileResourceHandler *handler)
{
    return handler ? new FileResourceHandler(handler) : nullptr;
}

IJSApiCefResourceHandler *newDataResourceHandler(IJSApiDataResourceHandler *handler)
{
    return handler ? new DataResourceHandler(handler) : nullptr;
}

IJSApiLocalResourceManager *newRecordingResourceManager() { return new RecordingResourceManager; }

// An entry carries either an engine factory or a host factory, and handlerFor tells them apart by
// which one is set. Duplicates are kept; among entries of the same kind the earlier one is asked
// first.
void SchemeRegistry::addEngine(const QString &scheme, const QString &domain, IJSApiCefSchemeHandlerFactory *factory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(Entry{scheme, domain, qz_stdptr<IJSApiCefSchemeHandlerFactory>(factory), {}});
}

void SchemeRegistry::addHost(const QString &scheme, const QString &domain, IJSApiResourceHandlerFactory *factory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(Entry{scheme, domain, {}, qz_stdptr<IJSApiResourceHandlerFactory>(factory)});
}

void SchemeRegistry::clear()
{
    // Declared before the lock and so destroyed after it: the factories are released with the
    // mutex free, and may call back into the registry as they go.
    QVector<Entry> gone;
    std::lock_guard<std::mutex> lock(m_mutex);
    gone.swap(m_entries);
}

// Returns the first handler that a matching entry provides, or null when the request is null or no
// entry gives one. A factory that gives nothing usable does not end the search.
qz_stdptr<IJSApiCefResourceHandler> SchemeRegistry::handlerFor(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                               IJSApiCefRequest *request)
{
    qz_stdptr<IJSApiCefResourceHandler> result;
    if (!request)
        return result;
    const QUrl url(request->GetURL());
    QVector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Works on a copy, so that the factories are called without the lock and may add or clear
        // entries meanwhile.
        entries = m_entries;
    }
    // Host factories first: they stand for the host's own handling. A test
    // may take them out to reach the engine's own factories.
    if (g_engineSchemeRoad.load())
        entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry &e) { return bool(e.host); }),
                      entries.end());
    // The sort is stable to keep the order of registration within each kind: engine A, host B,
    // engine C becomes B, A, C.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return bool(a.host) && !bool(b.host); });
    for (const Entry &e : entries) {
        if (e.scheme.compare(url.scheme(), Qt::CaseInsensitive) != 0)
            continue;
        // An empty domain matches every host.
        if (!e.domain.isEmpty() && e.domain.compare(url.host(), Qt::CaseInsensitive) != 0)
            continue;
        if (e.host) {
            qz_stdptr<IJSApiResourceHandler> found;
            e.host->GetResourceHandler(browser, frame, request, found.receive());
            // Only a handler that also offers the data interface is used from a host factory; with
            // any other the search goes on.
            qz_stdptr<IJSApiDataResourceHandler> data(found.get());
            if (data) {
                result.attach(newDataResourceHandler(data.get()));
                return result;
            }
        } else if (e.engine) {
            e.engine->Create(browser, frame, url.scheme(), request, result.receive());
            if (result)
                return result;
        }
    }
    return result;
}

// Calls done with the outcome of one request. If Open takes the request, or ProcessRequest refuses
// it, done runs on the caller's thread; otherwise on the IO thread, possibly after this function
// has returned. An errorCode of -3 means cancelled and -2 refused.
void driveResourceHandler(const qz_stdptr<IJSApiCefResourceHandler> &handler,
                          const qz_stdptr<IJSApiCefRequest> &request, std::function<void(const ServedResource &)> done)
{
    bool handle = false;
    qz_stdptr<IJSApiCefResourceHandler> h = handler;
    if (h->Open(request.get(), &handle, nullptr) && handle) {
        readBody(h, done);
        return;
    }
    // Shared by the callback and the refusal below, so that only one of them reports. If the
    // handler continues and then still returns false, the read already posted counts.
    auto once = std::make_shared<std::atomic<bool>>(false);
    qz_stdptr<DriveCallback> callback;
    callback.attach(new DriveCallback([h, done, once](bool go) {
        if (once->exchange(true))
            return;
        // The engine reads on its IO thread, whichever thread continued.
        postToEngine(JSApiCef::TID_IO, [h, done, go] {
            if (!go) {
                ServedResource cancelled;
                cancelled.errorCode = -3;
                done(cancelled);
                return;
            }
            readBody(h, done);
        });
    }));
    if (!h->ProcessRequest(request.get(), callback.get())) {
        ServedResource refused;
        refused.errorCode = -2;
        // Must be set before the callback is released at the end of the function, or its
        // destructor would report a cancel on top of the refusal.
        if (!once->exchange(true))
            done(refused);
    }
}

} // namespace engine

// Read anew by each handlerFor call, so it applies from the next request on.
void setEngineSchemeRoad(bool engineOnly) { engine::g_engineSchemeRoad = engineOnly; }

void setEngineResponseHeaders(const QVector<QPair<QString, QString>> &headers)
{
    JSApiHeaderMap map;
    for (const auto &h : headers)
        map.emplace(h.first, h.second);
    // The map is built before locking and swapped in, which keeps the lock short; the old headers
    // are freed after it is released. The new set replaces the old one entirely, and an empty list
    // removes it.
    std::lock_guard<std::mutex> lock(engine::g_responseHeadersMutex);
    engine::g_responseHeaders.swap(map);
}

} // namespace hostsim
