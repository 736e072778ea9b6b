// The request context of a new browser: the handler's per-context settings
// handed to the host's extension of the context.
#include "handler/vxcefhandler.h"

#include "hostapi/iids.h"
#include "hostapi/vxloggerlite.h"
#include "resources/vceflocalresourcemanagerwrapper.h"
#include "resources/vcefschemehandlers.h"

void VxCefHandler::initRequestContext(const QString &url, const QNetworkProxy &proxy,
                                      const QVector<VxWebViewScheme> &schemes, IJSApiCefRequestContext *context)
{
    if (!context)
        return;
    const vbase::qz_comptr<IJSApiCefRequestContextExt> contextExt(context);
    if (!contextExt) {
        // Nothing is handed over; the early cookies go to the cookie manager.
        VxLoggerLite::writeInfo(m_logTag, L"initRequestContext: the request context has no extension");
        handOverCookies(context, nullptr);
        return;
    }
    handOverContextSettings(url, proxy, contextExt.get());
    initResourceParameters(contextExt.get(), schemes);
    handOverCookies(context, contextExt.get());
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
