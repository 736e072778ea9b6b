/*
 * Serves URLs from a VxWebViewSchemeHandler provider along two routes, both of which fetch the
 * whole content before the first read. On the engine's route, VCefSchemeHandlerFactory wraps the
 * bytes in a stream reader and gives it, with type, headers and status, to a VCefResourceHandler.
 * On the host's route, an adapter factory makes one adapter for each request, which holds the
 * bytes in a buffer and is read in pieces. VQrcSchemeHandler is a provider that takes its content
 * from Qt resources. The functions at the end build either factory with its provider already set.
 */
#include "resources/vcefschemehandlers.h"

#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "base/vcomobject.h"
#include "resources/vceflocaldataresources.h"
#include "resources/vresourcecount.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <climits>

namespace {

const std::wstring kTag = L"VCefSchemeHandler";
constexpr int kStatusOk = 200;
constexpr int kStatusNotFound = 404;
constexpr int kStatusServerError = 500;

// Asks the provider for the bytes of a URL; null data when it has none.
std::unique_ptr<char[]> providerData(VxWebViewSchemeHandler *provider, const QString &url, qint64 *size)
{
    char *data = nullptr;
    *size = 0;
    // Without a provider data stays null, which Create reports as 404.
    if (provider)
        provider->getData(url, &data, size);
    // A negative size becomes 0 but the array is kept, so the callers see content that is present
    // and empty, not missing.
    if (!data || *size < 0)
        *size = 0;
    // The array is released with delete[], so a provider has to allocate it with new[], as
    // VQrcSchemeHandler::getData does.
    return std::unique_ptr<char[]>(data);
}

} // namespace

// ---- VQrcSchemeHandler ----------------------------------------------------------

VQrcSchemeHandler::~VQrcSchemeHandler() = default;

VQrcSchemeHandler *VQrcSchemeHandler::shared()
{
    // Made on first use and never deleted, so pointers to it stay valid during static destruction
    // at exit.
    static VQrcSchemeHandler *const instance = new VQrcSchemeHandler;
    return instance;
}

QString VQrcSchemeHandler::getMimeType(const QString &url)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (!service)
        return QString();
    // The suffix of the path, so a query or fragment does not change it.
    const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    // For qrc:/a/page.html?v=2 the path is /a/page.html and the suffix html. Only the part after
    // the last dot counts: x.tar.gz gives gz.
    return service->GetMimeType(QFileInfo(path).suffix());
}

void VQrcSchemeHandler::getData(const QString &url, char **data, qint64 *size)
{
    if (!data || !size)
        return;
    *data = nullptr;
    *size = 0;
    // Turns the URL into Qt's resource path: qrc:/img/my%20a.png becomes :/img/my a.png. Scheme,
    // query and fragment are dropped.
    QFile file(QLatin1Char(':') + QUrl(url, QUrl::TolerantMode).path(QUrl::FullyDecoded));
    // Leaves *data null, the sign for a missing resource.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // A null array counts as no content. An empty one that is not null goes on and becomes a
    // resource of length 0.
    if (bytes.isNull())
        return;
    *size = bytes.size();
    *data = new char[size_t(bytes.size()) + 1];
    // The array has one byte more than *size says; it is neither set nor counted, so readers must
    // go by the size and not look for a terminator.
    std::copy(bytes.constData(), bytes.constData() + bytes.size(), *data);
}

QUrl VQrcSchemeHandler::toUrl(const QString &text) { return QUrl(text, QUrl::TolerantMode); }

QMap<QString, QString> VQrcSchemeHandler::getHeaders(const QString &, const QString &)
{
    // Lets pages of any origin read the content. The same map answers every URL.
    static const QMap<QString, QString> headers{{QStringLiteral("Access-Control-Allow-Origin"), QStringLiteral("*")}};
    return headers;
}

// ---- VCefResourceHandler --------------------------------------------------------

VCefResourceHandler::VCefResourceHandler() { vres::objectMade(); }
VCefResourceHandler::~VCefResourceHandler() { vres::objectGone(); }

// Must run before the engine gets the handler. The length is announced as given, so it has to
// match what the reader will deliver.
void VCefResourceHandler::init(const QString &mimeType, vbase::qz_comptr<IJSApiCefStreamReader> reader,
                               qint64 length, QMap<QString, QString> headers, int status)
{
    m_mimeType = mimeType;
    m_reader = std::move(reader);
    m_length = length;
    m_headers = std::move(headers);
    m_status = status;
}

bool VCefResourceHandler::ProcessRequest(IJSApiCefRequest *, IJSApiCefCallback *callback)
{
    // The content was fetched before this handler was made, so the engine may go on at once
    // instead of waiting for a later Continue.
    if (callback)
        callback->Continue();
    return true;
}

void VCefResourceHandler::GetResponseHeaders(IJSApiCefResponse *response, int64_t *length, QString &)
{
    if (response) {
        if (!m_headers.isEmpty()) {
            JSApiHeaderMap map;
            // Starts from the headers the response already has, so that SetHeaderMap does not drop
            // them.
            response->GetHeaderMap(map);
            for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
                // A refused header is left out by itself; the others are still sent.
                if (vres::headerValueAcceptable(it.key(), it.value()))
                    map.emplace(it.key(), it.value());
            }
            response->SetHeaderMap(map);
        }
        response->SetMimeType(m_mimeType);
    }
    // Stands outside the response check, so the length is reported even without a response object.
    if (length)
        *length = m_length;
    if (response)
        response->SetStatus(m_status);
}

bool VCefResourceHandler::ReadResponse(void *dest, int32_t bytesToRead, int32_t *bytesRead, IJSApiCefCallback *)
{
    int32_t n = 0;
    // With an element size of 1 the count returned is a count of bytes. A body of 100 bytes read
    // in pieces of 64 gives 64, then 36, then 0 with false, which ends the response. A missing
    // reader ends it at the first call.
    if (m_reader && dest && bytesToRead > 0)
        n = int32_t(m_reader->Read(dest, 1, size_t(bytesToRead)));
    if (bytesRead)
        *bytesRead = n;
    return n > 0;
}

// Both values false make CEF fall back to ProcessRequest. Changing either one would take the
// request off the ProcessRequest and ReadResponse path that this class implements.
bool VCefResourceHandler::Open(IJSApiCefRequest *, bool *handleRequest, IJSApiCefCallback *)
{
    if (handleRequest)
        *handleRequest = false;
    return false;
}

bool VCefResourceHandler::Skip(int64_t, int64_t *bytesSkipped, IJSApiCefCallback *)
{
    // A negative count reports failure: skipping is not supported.
    if (bytesSkipped)
        *bytesSkipped = -2;
    return false;
}

bool VCefResourceHandler::Read(void *, int32_t, int32_t *bytesRead, IJSApiCefCallback *)
{
    // In CEF, -1 together with false means that ReadResponse is to be called instead.
    if (bytesRead)
        *bytesRead = -1;
    return false;
}

// ---- VCefSchemeHandlerFactory ---------------------------------------------------

VCefSchemeHandlerFactory::VCefSchemeHandlerFactory() { vres::objectMade(); }
VCefSchemeHandlerFactory::~VCefSchemeHandlerFactory() { vres::objectGone(); }

HRESULT VCefSchemeHandlerFactory::Create(IJSApiCefBrowser *, IJSApiCefFrame *frame, const QString &,
                                         IJSApiCefRequest *request, IJSApiCefResourceHandler **out)
{
    if (!out)
        return E_POINTER;
    const QString url = request ? request->GetURL() : QString();
    const QString mimeType = m_provider ? m_provider->getMimeType(url) : QString();
    qint64 size = 0;
    const std::unique_ptr<char[]> data = providerData(m_provider, url, &size);
    // The reader is a member and outlives the call. Without this, a request with no bytes would be
    // given the reader of the request before it.
    m_reader.clear();
    if (data && size > 0) {
        // With no service the reader stays empty, which counts as unreadable below and gives a
        // 500.
        if (IJSApiCefService *service = GetJSApiCefService())
            service->CreateStreamReaderForData(data.get(), size, m_reader.receive());
    }
    const QString frameUrl = frame ? frame->GetURL() : QString();
    // Asked for whatever the outcome, so error answers carry the provider's headers too.
    const QMap<QString, QString> headers = m_provider ? m_provider->getHeaders(url, frameUrl) : QMap<QString, QString>();
    // No bytes at all is a missing resource; an empty one is still there.
    // Bytes the engine made no reader for would be a 200 that promises a
    // body and delivers none: they answer as a server error.
    const bool unreadable = data && size > 0 && !m_reader;
    const int status = !data ? kStatusNotFound : unreadable ? kStatusServerError : kStatusOk;
    if (!data)
        VxLoggerLite::writeInfo(kTag, QStringLiteral("no content for %1").arg(vlog::url(url)).toStdWString());
    if (unreadable)
        VxLoggerLite::writeWarning(kTag, QStringLiteral("no stream reader for %1").arg(vlog::url(url)).toStdWString());
    auto *handler = vbase::VComObject<VCefResourceHandler>::CreateInstance();
    if (!handler)
        return E_FAIL;
    // The length follows the status: 10 bytes with a reader give 200 and 10, 10 bytes without one
    // give 500 and 0, and no data gives 404 and 0.
    handler->init(mimeType, m_reader, data && !unreadable ? size : 0, headers, status);
    *out = handler;
    return S_OK;
}

// ---- VCefSchemeHandlerAdapter ---------------------------------------------------

struct VCefSchemeHandlerAdapter::Private {
    // Not owned. GetMimeType and GetHeaders ask it again after Init, so it must outlive the
    // adapter.
    VxWebViewSchemeHandler *provider = nullptr;
    QString url;
    QString frameUrl;
    std::unique_ptr<char[]> bytes;
    QBuffer buffer;
};

VCefSchemeHandlerAdapter::VCefSchemeHandlerAdapter() : d(new Private) { vres::objectMade(); }
VCefSchemeHandlerAdapter::~VCefSchemeHandlerAdapter() { vres::objectGone(); }

HRESULT VCefSchemeHandlerAdapter::QueryInterface(REFIID iid, void **out)
{
    return vbase::queryInterfaceByList<vbase::InterfaceList<vbase::InterfaceEntry<IJSApiDataResourceHandler>,
                                                            vbase::InterfaceEntry<IUnknown, IJSApiDataResourceHandler>>>(
        this, iid, out);
}

void VCefSchemeHandlerAdapter::Init(VxWebViewSchemeHandler *provider, IJSApiCefBrowser *, IJSApiCefFrame *frame,
                                    IJSApiCefRequest *request)
{
    d->provider = provider;
    // The URLs are taken as text here, so later calls need neither the request nor the frame.
    d->url = request ? request->GetURL() : QString();
    d->frameUrl = frame ? frame->GetURL() : QString();
    qint64 size = 0;
    d->bytes = providerData(provider, d->url, &size);
    // The buffer takes its length as an int: 3000000000 would turn into -1294967296 in the cast
    // below. Larger content is dropped and the adapter carries on as empty.
    if (size > INT_MAX) {
        VxLoggerLite::writeWarning(kTag, QStringLiteral("content of %1 refused: %2 bytes is more than one buffer holds")
                                             .arg(vlog::url(d->url))
                                             .arg(size)
                                             .toStdWString());
        d->bytes.reset();
        size = 0;
    }
    // QBuffer makes its own copy of the bytes. A null array with size 0 gives an empty buffer,
    // which still opens.
    d->buffer.setData(d->bytes.get(), int(size));
    d->buffer.open(QIODevice::ReadOnly);
}

// Tells that Init has run, not that content was found: a missing resource is ready too, with
// length 0.
bool VCefSchemeHandlerAdapter::IsReady() { return d->buffer.isOpen(); }
qint64 VCefSchemeHandlerAdapter::GetDataLength() { return d->buffer.size(); }
QString VCefSchemeHandlerAdapter::GetMimeType() { return d->provider ? d->provider->getMimeType(d->url) : QString(); }

JSApiHeaderMap VCefSchemeHandlerAdapter::GetHeaders()
{
    JSApiHeaderMap headers;
    if (!d->provider)
        return headers;
    const QMap<QString, QString> map = d->provider->getHeaders(d->url, d->frameUrl);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (vres::headerValueAcceptable(it.key(), it.value()))
            headers.emplace(it.key(), it.value());
    }
    return headers;
}

// Returns 0 for success and -2 for failure. Reaching the end is no failure: 100 bytes read with a
// maximum of 64 give 64 with atEnd false, then 36 with atEnd true, then 0.
int VCefSchemeHandlerAdapter::Read(char *dest, qint64 maximum, qint64 *bytesRead, bool *atEnd)
{
    if (!dest || maximum < 0)
        return -2;
    // Negative when Init has not opened the buffer yet.
    const qint64 n = d->buffer.read(dest, maximum);
    if (n < 0)
        return -2;
    if (bytesRead)
        *bytesRead = n;
    if (atEnd)
        *atEnd = d->buffer.atEnd();
    return 0;
}

// ---- VCefSchemeHandlerAdapterFactory --------------------------------------------

VCefSchemeHandlerAdapterFactory::VCefSchemeHandlerAdapterFactory() { vres::objectMade(); }
VCefSchemeHandlerAdapterFactory::~VCefSchemeHandlerAdapterFactory() { vres::objectGone(); }

HRESULT VCefSchemeHandlerAdapterFactory::QueryInterface(REFIID iid, void **out)
{
    return vbase::queryInterfaceByList<vbase::InterfaceList<vbase::InterfaceEntry<IJSApiResourceHandlerFactory>,
                                                            vbase::InterfaceEntry<IUnknown, IJSApiResourceHandlerFactory>>>(
        this, iid, out);
}

HRESULT VCefSchemeHandlerAdapterFactory::GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                            IJSApiCefRequest *request, IJSApiResourceHandler **out)
{
    if (!out)
        return E_POINTER;
    auto *adapter = new vbase::VJCQZ_RefCountWarp<VCefSchemeHandlerAdapter>();
    // Fetches the content within this call. The adapter is handed out even when the provider had
    // nothing, so a non-null *out does not mean that the resource exists.
    adapter->Init(m_provider, browser, frame, request);
    *out = adapter;
    return S_OK;
}

namespace vres {

vbase::qz_comptr<IJSApiResourceHandlerFactory> newAdapterFactory(VxWebViewSchemeHandler *provider)
{
    auto *factory = new vbase::VJCQZ_RefCountWarp<VCefSchemeHandlerAdapterFactory>();
    factory->setSchemeHandler(provider);
    return vbase::adoptRef<IJSApiResourceHandlerFactory>(factory);
}

vbase::qz_comptr<IJSApiCefSchemeHandlerFactory> newSchemeHandlerFactory(VxWebViewSchemeHandler *provider)
{
    auto *factory = vbase::VComObject<VCefSchemeHandlerFactory>::CreateInstance();
    // CreateInstance can fail and return null, so callers have to test the pointer they get.
    if (factory)
        factory->setSchemeHandler(provider);
    return vbase::adoptRef<IJSApiCefSchemeHandlerFactory>(factory);
}

} // namespace vres
