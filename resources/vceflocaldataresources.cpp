/*
 * Serves requests from bytes and headers that a provider function returns in a map. The factory
 * snapshots its prefix index, offers the request to each matching entry in turn and creates a new
 * handler for each attempt; the handler passes the provider a callback object whose finish carries
 * the map back. From then on the engine reads the handler, either after polling or after a ready
 * callback. The handler's mutex joins the provider's side and the engine's side, and neither
 * providers nor engine callbacks are called while a lock of these classes is held.
 */
#include "resources/vceflocaldataresources.h"

#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "base/vcomobject.h"
#include "resources/vceflogline.h"
#include "resources/vresourcecount.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const std::wstring kTag = L"VCefLocalDataResourceHandler";
const std::wstring kModule = L"vcefwebview";
// Compared directly with what the request's GetResourceType answers, so these must keep the
// engine's numbering.
constexpr int kMainFrame = 0;
constexpr int kSubFrame = 1;
constexpr int kMedia = 8;

} // namespace

namespace vres {

// Name and value are both tested, as a line break in either would start a new header line:
// "a\r\nX: 1" would read as two headers. The whole header is dropped rather than repaired, and the
// warning gives its name but not its value.
bool headerValueAcceptable(const QString &name, const QString &value)
{
    for (const QString *text : {&name, &value}) {
        if (text->contains(QLatin1Char('\r')) || text->contains(QLatin1Char('\n')) || text->contains(QChar(0))) {
            VxLoggerLite::writeWarning(kTag, QStringLiteral("header refused: %1 carries CR, LF or NUL")
                                                 .arg(vlog::text(name))
                                                 .toStdWString());
            return false;
        }
    }
    return true;
}

} // namespace vres

// ---- VCefLocalDataResourceHandler --------------------------------------------

VCefLocalDataResourceHandler::VCefLocalDataResourceHandler() { vres::objectMade(); }
VCefLocalDataResourceHandler::~VCefLocalDataResourceHandler() { vres::objectGone(); }

// IUnknown is answered through the IJSApiDataResourceHandler base, one fixed path, because COM
// demands the same IUnknown pointer from an object every time.
HRESULT VCefLocalDataResourceHandler::QueryInterface(REFIID iid, void **out)
{
    return vbase::queryInterfaceByList<vbase::InterfaceList<
        vbase::InterfaceEntry<IJSApiDataResourceHandler>, vbase::InterfaceEntry<IUnknown, IJSApiDataResourceHandler>,
        vbase::InterfaceEntry<IJSApiAsyncResourceHandler>>>(this, iid, out);
}

// False means there was nothing to call or the provider declined; the factory then releases this
// handler and goes on to the next candidate.
bool VCefLocalDataResourceHandler::Init(const VCefResourceProvider &provider, IJSApiCefBrowser *, IJSApiCefFrame *,
                                        IJSApiCefRequest *request)
{
    if (!provider || !request)
        return false;
    // Both fields are set before the provider runs and not changed afterwards, which is why
    // GetFileSuffix and GetHeaders read them without the mutex.
    m_url = request->GetURL();
    m_resourceType = request->GetResourceType();
    // Captured next to the raw this, so the handler outlives a late answer even if the engine has
    // already let go of it.
    vbase::qz_comptr<IJSApiDataResourceHandler> self(static_cast<IJSApiDataResourceHandler *>(this));
    auto finish = [this, self](const QVariantMap &result) { onProviderResult(result); };
    auto callback = std::make_shared<VCefResourceProviderHandler>(vbase::qz_comptr<IJSApiCefRequest>(request),
                                                                  std::move(finish));
    // No copy of the callback is kept here. A provider that returns true without storing it
    // therefore triggers the callback's destructor at once, and the handler gets an empty result.
    return provider(std::move(callback));
}

// Records that an answer came (m_ready) separately from whether it had bytes (m_buffer). A missing
// or empty resourceData leaves the buffer null, yet the engine is still told to continue.
void VCefLocalDataResourceHandler::onProviderResult(const QVariantMap &result)
{
    vbase::qz_comptr<IJSApiCefCallback> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ready)
            return;
        m_result = result;
        m_data = result.value(QStringLiteral("resourceData")).toByteArray();
        m_buffer.reset();
        if (!m_data.isEmpty()) {
            m_buffer.reset(new QBuffer);
            m_buffer->setData(m_data);
            m_buffer->open(QIODevice::ReadOnly);
        }
        m_ready = true;
        // Taken out under the lock but called after it: Continue may lead straight back into Read
        // or GetHeaders, which lock the same non-recursive mutex.
        pending = std::move(m_pending);
    }
    if (pending)
        pending->Continue();
}

// Works in either order: whichever of this call and the answer gets the mutex second calls
// Continue, so the callback is neither missed nor called by both. Before the answer, a newly set
// callback replaces the previous one.
HRESULT VCefLocalDataResourceHandler::SetReadyCallback(IJSApiCefCallback *callback)
{
    bool continueNow = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ready)
            continueNow = true;
        else
            m_pending = callback;
    }
    if (continueNow && callback)
        callback->Continue();
    return S_OK;
}

// True when there are bytes to read, not merely when an answer has come: after an empty answer it
// stays false.
bool VCefLocalDataResourceHandler::IsReady()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffer && m_buffer->isOpen();
}

// The full size, however much Read has consumed; 0 before the answer as well as for an empty one.
qint64 VCefLocalDataResourceHandler::GetDataLength()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffer ? m_buffer->size() : 0;
}

// Looks at the last path segment without the query: "a/b.tar.gz?x=1" gives "gz", while "a/page"
// and "a/" give "html". A name that ends in a dot gives an empty suffix.
QString VCefLocalDataResourceHandler::GetFileSuffix()
{
    const QString name = QUrl(m_url, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || !name.contains(QLatin1Char('.')))
        return QStringLiteral("html");
    return QFileInfo(name).suffix();
}

JSApiHeaderMap VCefLocalDataResourceHandler::GetHeaders()
{
    JSApiHeaderMap headers;
    headers.emplace(QStringLiteral("Access-Control-Allow-Origin"), QStringLiteral("*"));
    if (m_url.startsWith(QLatin1String("qrc"))) {
        if (m_resourceType == kMainFrame || m_resourceType == kSubFrame)
            headers.emplace(QStringLiteral("Is-Needs-Sign-Verify"), QStringLiteral("true"));
        else if (m_resourceType == kMedia)
            headers.emplace(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
    }
    QVariantMap extra;
    {
        // Copied out so that converting, checking and logging happen without the lock. Before the
        // answer the map is empty and just the fixed headers are returned.
        std::lock_guard<std::mutex> lock(m_mutex);
        extra = m_result.value(QStringLiteral("headerMap")).toMap();
    }
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        const QString value = it.value().toString();
        if (vres::headerValueAcceptable(it.key(), value))
            headers.emplace(it.key(), value);
    }
    return headers;
}

// Returns 0 on success and -2 otherwise, leaving the outputs untouched in that case. The position
// moves with each call: 10 bytes read with a maximum of 4 come as 4, 4 and 2, and atEnd turns true
// on the third.
int VCefLocalDataResourceHandler::Read(char *dest, qint64 maximum, qint64 *bytesRead, bool *atEnd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_buffer || !dest || maximum < 0)
        return -2;
    const qint64 n = m_buffer->read(dest, maximum);
    if (n < 0)
        return -2;
    if (bytesRead)
        *bytesRead = n;
    if (atEnd)
        *atEnd = m_buffer->atEnd();
    return 0;
}

// ---- VCefResourceProviderHandler ---------------------------------------------

VCefResourceProviderHandler::VCefResourceProviderHandler(vbase::qz_comptr<IJSApiCefRequest> request,
                                                         FinishFunction finish)
    : m_request(std::move(request)), m_finish(std::move(finish))
{
}

// Needs no lock, since the last owner is gone and no finish can be running. After an earlier
// finish the function is empty and nothing is sent.
VCefResourceProviderHandler::~VCefResourceProviderHandler()
{
    // A provider that let go without an answer still ends the request.
    FinishFunction finish = std::move(m_finish);
    if (finish)
        finish(QVariantMap());
}

// Keeps the low 32 bits: a wider identifier such as 0x100000005 is reported as 5.
int VCefResourceProviderHandler::getRequestId()
{
    return m_request ? int(uint32_t(m_request->GetIdentifier())) : -1;
}

QString VCefResourceProviderHandler::getUrl() { return m_request ? m_request->GetURL() : QString(); }
QString VCefResourceProviderHandler::getMethod() { return m_request ? m_request->GetMethod() : QString(); }

void VCefResourceProviderHandler::getHeaders(JSApiHeaderMap &headers)
{
    if (m_request)
        m_request->GetHeaderMap(headers);
}

void VCefResourceProviderHandler::finish(const QVariantMap &result)
{
    FinishFunction finish;
    {
        std::lock_guard<std::mutex> lock(m_finishMutex);
        finish = std::move(m_finish);
        // The standard leaves a moved-from std::function unspecified, so this explicit null is
        // what lets a second finish and the destructor see that the answer was given.
        m_finish = nullptr;
    }
    if (!finish) {
        VxLoggerLite::writeWarning(kTag, QStringLiteral("second finish ignored for %1")
                                             .arg(vlog::url(getUrl()))
                                             .toStdWString());
        return;
    }
    // Called outside m_finishMutex, as the result can run on into the engine's Continue. When the
    // local function goes out of scope, its reference to the handler goes too.
    finish(result);
}

// ---- VCefLocalDataResourceHandlerFactory -------------------------------------

VCefLocalDataResourceHandlerFactory::VCefLocalDataResourceHandlerFactory()
    : m_index(std::make_shared<const vres::VPrefixIndex<VCefResourceProvider>>())
{
}

VCefLocalDataResourceHandlerFactory::~VCefLocalDataResourceHandlerFactory() = default;

// Entries are judged one by one: the good ones are added even when the return value is false.
bool VCefLocalDataResourceHandlerFactory::addDataProviders(const EntryList &providers)
{
    EntryList accepted;
    bool all = true;
    for (const Entry &entry : providers) {
        if (entry.first.isEmpty() || !entry.second) {
            VxLoggerLite::writeWarning(kTag, QStringLiteral("data provider refused: empty prefix or function "
                                                            "(prefix %1)")
                                                 .arg(vlog::url(entry.first))
                                                 .toStdWString());
            all = false;
            continue;
        }
        accepted.append(entry);
    }
    // The index is never edited in place. Reading the old list and swapping in the new index under
    // one lock keeps two simultaneous additions from losing each other's entries, while requests
    // in progress keep the index they took.
    std::lock_guard<std::mutex> lock(m_listMutex);
    EntryList list = m_index->entries();
    list.append(accepted);
    m_index = std::make_shared<const vres::VPrefixIndex<VCefResourceProvider>>(std::move(list));
    return all;
}

VCefLocalDataResourceHandlerFactory::EntryList VCefLocalDataResourceHandlerFactory::dataProviders() const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_index->entries();
}

// The first valid call wins; later ones return false and change nothing.
bool VCefLocalDataResourceHandlerFactory::setFallback(const QString &prefix, const VCefResourceProvider &provider)
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    if (m_fallback || prefix.isEmpty() || !provider)
        return false;
    m_fallbackPrefix = prefix;
    m_fallback = provider;
    return true;
}

QString VCefLocalDataResourceHandlerFactory::fallbackPrefix() const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_fallbackPrefix;
}

// The new handler carries one reference, which goes to the caller through *out on success and is
// released here when Init fails. On failure *out is not written.
bool VCefLocalDataResourceHandlerFactory::tryEntry(const VCefResourceProvider &provider, const QString &url,
                                                   IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                   IJSApiCefRequest *request, IJSApiResourceHandler **out)
{
    auto *handler = new vbase::VJCQZ_RefCountWarp<VCefLocalDataResourceHandler>();
    if (!handler->Init(provider, browser, frame, request)) {
        handler->Release();
        return false;
    }
    VCefLogLine(VxLoggerLite::Info(), kModule, "VCefLocalDataResourceHandlerFactory::GetResourceHandler",
                "Get data type local resource handler.")
        .field("url", vlog::url(url));
    *out = static_cast<IJSApiDataResourceHandler *>(handler);
    return true;
}

// The result is S_OK in every case, so a caller learns of a match from *out alone and has to clear
// it beforehand.
HRESULT VCefLocalDataResourceHandlerFactory::GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                                IJSApiCefRequest *request,
                                                                IJSApiResourceHandler **out)
{
    if (!request || !out)
        return S_OK;
    const QString url = request->GetURL();
    vres::VPrefixIndexPtr<VCefResourceProvider> index;
    QString fallbackPrefix;
    VCefResourceProvider fallback;
    {
        // Providers are host code and may call addDataProviders themselves; running them under
        // this lock would deadlock.
        std::lock_guard<std::mutex> lock(m_listMutex);
        index = m_index;
        fallbackPrefix = m_fallbackPrefix;
        fallback = m_fallback;
    }
    // The numbers are positions in this same index, so they must not be used with a newer m_index.
    for (const int at : index->match(url)) {
        if (tryEntry(index->entries().at(at).second, url, browser, frame, request, out))
            return S_OK;
    }
    if (fallback && url.startsWith(fallbackPrefix))
        tryEntry(fallback, url, browser, frame, request, out);
    return S_OK;
}
