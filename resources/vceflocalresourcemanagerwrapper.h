#pragma once
// The local resource manager of one client handler: keeps the file mappings
// and data providers, tells the host's manager about them, and finds the
// handler of each request of the browser on engine thread 5.

#include "hostapi/cef_resources.h"
#include "base/qz_comptr.h"
#include "base/vcomobject.h"
#include "objectmodel/vjsdeleteonthread.h"
#include "resources/vceflocaldataresources.h"
#include "resources/vceflocalfileresources.h"

#include <memory>
#include <mutex>

// Combines the two factories, files first. It may outlive the wrapper in the
// host's hands: the factories are shared with it, so it never reaches freed
// ones.
class VCefLocalResourceHandlerFactory : public IJSApiResourceHandlerFactory {
public:
    VCefLocalResourceHandlerFactory();
    virtual ~VCefLocalResourceHandlerFactory();
    HRESULT QueryInterface(REFIID iid, void **out) override;
    HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                               IJSApiResourceHandler **out) override;
    void setFactories(std::shared_ptr<VCefLocalFileResourceHandlerFactory> files,
                      std::shared_ptr<VCefLocalDataResourceHandlerFactory> data);

private:
    std::shared_ptr<VCefLocalFileResourceHandlerFactory> m_files;  // set before the composite is shared
    std::shared_ptr<VCefLocalDataResourceHandlerFactory> m_data;
};

class VCefLocalResourceManagerWrapper : public IJSApiLocalResourceManagerWrapper {
public:
    VCefLocalResourceManagerWrapper();
    virtual ~VCefLocalResourceManagerWrapper();

    HRESULT QueryInterface(REFIID iid, void **out) override;
    HRESULT SetResourceManager(IJSApiLocalResourceManager *manager) override;
    virtual HRESULT GetResourceHandler(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefRequest *request,
                                       IJSApiCefResourceHandler **out);

    // false when an entry was refused (the others are kept).
    bool addFileMappings(const VCefLocalFileResourceHandlerFactory::MappingList &mappings, int notConsulted);
    bool addDataProviders(const VCefLocalDataResourceHandlerFactory::EntryList &providers);
    bool removeFileMappings(const QStringList &prefixes);
    void clearLocalResources();
    // The Qt-resource reader, tried for "qrc:" URLs after every provider;
    // the host manager hears of its prefix once.
    void ensureQrcFallback(const VCefResourceProvider &reader);

    VCefLocalFileResourceHandlerFactory::MappingList fileMappings() const;
    VCefLocalDataResourceHandlerFactory::EntryList dataProviders() const;

private:
    vbase::qz_comptr<IJSApiLocalResourceManager> manager() const;

    mutable std::mutex m_managerMutex;
    vbase::qz_comptr<IJSApiLocalResourceManager> m_manager;  // m_managerMutex
    vbase::qz_comptr<IJSApiResourceHandlerFactory> m_composite;
    std::shared_ptr<VCefLocalFileResourceHandlerFactory> m_files;
    std::shared_ptr<VCefLocalDataResourceHandlerFactory> m_data;
};

using VCefLocalResourceManagerHolder = vbase::VComObject<VJSDeleteOnThread<VCefLocalResourceManagerWrapper, 5>>;
