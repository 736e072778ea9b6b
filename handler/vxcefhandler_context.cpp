// The request context of a new browser: the handler's per-context settings
// handed to the host's extension of the context.
#include "handler/vxcefhandler.h"

#include "hostapi/iids.h"
#include "hostapi/vxloggerlite.h"
#include "resources/vceflocalresourcemanagerwrapper.h"
#include "resources/vcefschemehandlers.h"

void VxCefHandler::initRequestContext(const QString &, const QNetworkProxy &, const QVector<VxWebViewScheme> &schemes,
                                      IJSApiCefRequestContext *context)
{
    if (!context)
        return;
    const vbase::qz_comptr<IJSApiCefRequestContextExt> contextExt(context);
    if (!contextExt) {
        // Nothing is handed over; early cookies stay pending.
        VxLoggerLite::writeInfo(m_logTag, L"initRequestContext: the request context has no extension");
        return;
    }
    // The extension's other per-context settings (headers, proxy
    // configuration, integrity, reliable protocols, early cookies) are
    // handed over here once their bodies are built.
    initResourceParameters(contextExt.get(), schemes);
}

void VxCefHandler::initResourceParameters(IJSApiCefRequestContextExt *contextExt,
                                          const QVector<VxWebViewScheme> &schemes)
{
    std::vector<JSApiSchemeHandlerEntry> entries;
    entries.reserve(size_t(schemes.size()));
    for (const VxWebViewScheme &scheme : schemes)
        entries.push_back(JSApiSchemeHandlerEntry{scheme.scheme, scheme.domain, vres::newAdapterFactory(scheme.handler)});
    contextExt->SetSchemeHandlerFactories(entries);

    EnsureLocalResourceManager();
    const vbase::qz_comptr<IUnknown> holder = localResourceManagerHolder();
    if (holder) {
        vbase::qz_comptr<IJSApiLocalResourceManagerWrapper> wrapper(
            static_cast<VCefLocalResourceManagerHolder *>(holder.get())->get());
        contextExt->SetLocalResourceManager(wrapper.get());
    }
}
