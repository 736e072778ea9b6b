/*
 * Keeps a set of URL mappings and data providers in two factories and mirrors their prefixes to
 * the host's manager while one is set. Changes go to the factory first and to the manager second;
 * a manager that arrives later gets the lists replayed by SetResourceManager. A request runs
 * through the composite, and the script core turns the file or data handler found there into the
 * engine's handler. m_managerMutex guards only the manager pointer and is not held during calls
 * into the manager.
 */
#include "resources/vceflocalresourcemanagerwrapper.h"

#include "hostapi/ilumjscore.h"
#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "hostapi/zaduzid.h"
#include "resources/vresourcecount.h"

namespace {

const std::wstring kTag = L"VCefLocalResourceManagerWrapper";

// Keeps order and duplicates: entries for a, b, a give a, b, a.
QStringList prefixesOf(const VCefLocalDataResourceHandlerFactory::EntryList &providers)
{
    QStringList prefixes;
    for (const auto &entry : providers)
        prefixes.append(entry.first);
    return prefixes;
}

} // namespace

// ---- VCefLocalResourceHandlerFactory ------------------------------------------

VCefLocalResourceHandlerFactory::VCefLocalResourceHandlerFactory() { vres::objectMade(); }
VCefLocalResourceHandlerFactory::~VCefLocalResourceHandlerFactory() { vres::objectGone(); }

HRESULT VCefLocalResourceHandlerFactory::QueryInterface(REFIID iid, void **out)
{
    return vbase::queryInterfaceByList<vbase::InterfaceList<vbase::InterfaceEntry<IJSApiResourceHandlerFactory>,
                                                            vbase::InterfaceEntry<IUnknown, IJSApiResourceHandlerFactory>>>(
        this, iid, out);
}

// Takes no lock, so it has to run before another thread can reach GetResourceHandler; the
// wrapper's constructor calls it before the composite is handed to anyone.
void VCefLocalResourceHandlerFactory::setFactories(std::shared_ptr<VCefLocalFileResourceHandlerFactory> files,
                                                   std::shared_ptr<VCefLocalDataResourceHandlerFactory> data)
{
    m_files = std::move(files);
    m_data = std::move(data);
}

HRESULT VCefLocalResourceHandlerFactory::GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                            IJSApiCefRequest *request, IJSApiResourceHandler **out)
{
    if (!out)
        return S_OK;
    if (m_files)
        m_files->GetResourceHandler(browser, frame, request, out);
    // The factories' return codes are not looked at: a filled *out is the sign that the files had
    // a match. *out should come in null, since nothing here clears it and a leftover pointer would
    // keep the data factory from being asked.
    if (!*out && m_data)
        m_data->GetResourceHandler(browser, frame, request, out);
    return S_OK;
}

// ---- VCefLocalResourceManagerWrapper ------------------------------------------

VCefLocalResourceManagerWrapper::VCefLocalResourceManagerWrapper()
    : m_files(std::make_shared<VCefLocalFileResourceHandlerFactory>()),
      m_data(std::make_shared<VCefLocalDataResourceHandlerFactory>())
{
    vres::objectMade();
    // Held by its concrete type at first, because setFactories cannot be called through the
    // interface pointer m_composite.
    auto *composite = new vbase::VJCQZ_RefCountWarp<VCefLocalResourceHandlerFactory>();
    composite->setFactories(m_files, m_data);
    m_composite.attach(composite);
}

VCefLocalResourceManagerWrapper::~VCefLocalResourceManagerWrapper()
{
    IJSApiCefService *service = GetJSApiCefService();
    // A wrong thread is only logged and teardown goes on; without a service the check is skipped.
    if (service && !service->CurrentlyOn(5))
        VxLoggerLite::writeWarning(kTag, L"destroyed off the IO thread");
    // Drops only the wrapper's shares. If the host still holds the composite, both factories live
    // on until that goes too.
    m_data.reset();
    m_files.reset();
    m_composite.clear();
    m_manager.clear();
    vres::objectGone();
}

HRESULT VCefLocalResourceManagerWrapper::QueryInterface(REFIID iid, void **out)
{
    return vbase::queryInterfaceByList<
        vbase::InterfaceList<vbase::InterfaceEntry<IJSApiLocalResourceManagerWrapper>,
                             vbase::InterfaceEntry<IUnknown, IJSApiLocalResourceManagerWrapper>>>(this, iid, out);
}

// Returns a counted pointer taken under the lock, so the caller can use the manager after the lock
// is gone, even if SetResourceManager replaces it meanwhile.
vbase::qz_comptr<IJSApiLocalResourceManager> VCefLocalResourceManagerWrapper::manager() const
{
    std::lock_guard<std::mutex> lock(m_managerMutex);
    return m_manager;
}

HRESULT VCefLocalResourceManagerWrapper::SetResourceManager(IJSApiLocalResourceManager *manager)
{
    vbase::qz_comptr<IJSApiLocalResourceManager> current(manager);
    vbase::qz_comptr<IJSApiLocalResourceManager> previous;
    {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        // The old manager is moved out and released after the lock ends. Its release may run
        // foreign code, and a call back into manager() from there would deadlock on this mutex.
        previous = std::move(m_manager);
        m_manager = current;
    }
    previous.clear();
    if (!current)
        return S_OK;
    // Stored before the lists are read: an add running now reaches the
    // manager at least once.
    current->SetResourceHandlerFactory(m_composite.get());
    const auto files = m_files->fileMappings();
    if (!files.isEmpty())
        current->AddFileMappings(files);
    QStringList prefixes = prefixesOf(m_data->dataProviders());
    // The fallback is kept apart from the providers, so it is added by hand, last: providers a:
    // and b: with fallback qrc: are sent as a:, b:, qrc:.
    const QString fallback = m_data->fallbackPrefix();
    if (!fallback.isEmpty())
        prefixes.append(fallback);
    if (!prefixes.isEmpty())
        current->SetDataPrefixes(prefixes);
    return S_OK;
}

bool VCefLocalResourceManagerWrapper::addFileMappings(const VCefLocalFileResourceHandlerFactory::MappingList &mappings,
                                                      int)
{
    // The factory must take the entries before the manager is looked up. The other way round, a
    // manager set in between could have read the lists too early and would never hear of them.
    const bool all = m_files->addFileMappings(mappings);
    if (const auto current = manager()) {
        VCefLocalFileResourceHandlerFactory::MappingList accepted;
        for (const auto &mapping : mappings) {
            // The same test by which the factory refuses entries, so the manager hears only of
            // those kept: of three mappings, one without a directory, two are passed on and the
            // result is false.
            if (!mapping.first.isEmpty() && !mapping.second.isEmpty())
                accepted.append(mapping);
        }
        current->AddFileMappings(accepted);
    }
    return all;
}

bool VCefLocalResourceManagerWrapper::addDataProviders(const VCefLocalDataResourceHandlerFactory::EntryList &providers)
{
    const bool all = m_data->addDataProviders(providers);
    if (const auto current = manager()) {
        QStringList prefixes;
        for (const auto &entry : providers) {
            // An entry without a prefix or without a provider is not announced.
            if (!entry.first.isEmpty() && entry.second)
                prefixes.append(entry.first);
        }
        current->SetDataPrefixes(prefixes);
    }
    return all;
}

bool VCefLocalResourceManagerWrapper::removeFileMappings(const QStringList &prefixes)
{
    // The result is true whether or not a prefix was mapped.
    m_files->removeFileMappings(prefixes);
    if (const auto current = manager())
        current->RemoveFileMappings(prefixes);
    return true;
}

// Changes nothing; removeFileMappings is the way to drop a mapping.
void VCefLocalResourceManagerWrapper::clearLocalResources()
{
    VxLoggerLite::writeInfo(kTag, L"clearLocalResources: mappings and providers stay as they are");
}

void VCefLocalResourceManagerWrapper::ensureQrcFallback(const VCefResourceProvider &reader)
{
    const QString prefix = QStringLiteral("qrc:");
    // The manager is told only when setFallback returns true. One that is set later learns the
    // prefix from SetResourceManager.
    if (!m_data->setFallback(prefix, reader))
        return;
    if (const auto current = manager())
        current->SetDataPrefixes(QStringList{prefix});
}

VCefLocalFileResourceHandlerFactory::MappingList VCefLocalResourceManagerWrapper::fileMappings() const
{
    return m_files->fileMappings();
}

VCefLocalDataResourceHandlerFactory::EntryList VCefLocalResourceManagerWrapper::dataProviders() const
{
    return m_data->dataProviders();
}

// Answers S_OK on every path and leaves *out alone when nothing matches, so the caller presets it
// to null and tests it, not the result.
HRESULT VCefLocalResourceManagerWrapper::GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame,
                                                            IJSApiCefRequest *request, IJSApiCefResourceHandler **out)
{
    vbase::qz_comptr<IJSApiResourceHandler> found;
    m_composite->GetResourceHandler(browser, frame, request, found.receive());
    if (!found)
        return S_OK;
    vbase::qz_comptr<IJSApiFileResourceHandler> file;
    vbase::qz_comptr<IJSApiDataResourceHandler> data;
    found->QueryInterface(vbase::uuidOf<IJSApiFileResourceHandler>(), reinterpret_cast<void **>(file.receive()));
    // Data is asked for only when the handler is no file handler, so at most one of the two
    // pointers is set below.
    if (!file)
        found->QueryInterface(vbase::uuidOf<IJSApiDataResourceHandler>(), reinterpret_cast<void **>(data.receive()));
    if (!file && !data)
        return S_OK;
    ILUMJSCore *core = zaduzid::GetLUMJSCore();
    if (!core) {
        VxLoggerLite::writeWarning(kTag, L"GetResourceHandler: no script core to serve a local resource");
        return S_OK;
    }
    if (file)
        core->HandleFileResource(file.get(), out);
    else
        core->HandleDataResource(data.get(), out);
    return S_OK;
}
