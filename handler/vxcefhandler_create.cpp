// Engine-side browser creation and close.
#include "handler/vxcefhandler.h"

HRESULT VxCefHandler::CreateBrowser(std::shared_ptr<JSApiWindowInfo>, IJSApiCefClient *, const QString &,
                                    const JSApiBrowserSettings &, const JSApiRequestContextSettings &,
                                    const QNetworkProxy &, const QVector<VxWebViewScheme> &, int,
                                    const QString &)
{
    return E_NOTIMPL;
}
