#include "webview/vxcefwebview_private.h"

#include "webview/vxcefwebview.h"

#include <QNetworkAccessManager>

#include <chrono>

namespace {

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

VxCefWebViewPrivate::VxCefWebViewPrivate(VxCefWebView *q, int creationFlags)
    : QObject(q)
    , m_public(q)
    , m_networkManager(new QNetworkAccessManager(this))
    , m_perfBaseTime(steadyMilliseconds())
    , m_creationFlags(creationFlags)
{
    q->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_taskRunner = new VxCefWebViewTaskRunner(this);
}

VxCefWebViewPrivate::~VxCefWebViewPrivate() = default;

void VxCefWebViewPrivate::setParentClassName(const QString &name) { m_parentClassName = name; }
QString VxCefWebViewPrivate::parentClassName() const { return m_parentClassName; }

double VxCefWebViewPrivate::getZoomLevel() const { return m_zoomLevel; }

QString VxCefWebViewPrivate::getAppId() { return m_appId; }
void VxCefWebViewPrivate::setDpiScaleEnabled(bool enabled) { m_dpiScaleEnabled = enabled; }
void VxCefWebViewPrivate::enableRedrawOnPaint(bool enabled) { m_redrawOnPaint = enabled; }
VxWebViewAttributes VxCefWebViewPrivate::getWebViewAttributes() { return m_attributes; }
void VxCefWebViewPrivate::setWebViewAttributes(VxWebViewAttributes attributes) { m_attributes = attributes; }
std::shared_ptr<VCefOsrViewDelegate> VxCefWebViewPrivate::getCefOsrViewDelegate() { return m_osrViewDelegate; }
bool VxCefWebViewPrivate::isWebviewVisible() const { return m_public && m_public->isVisible(); }

void VxCefWebViewPrivate::onContainerExitFullScreen() {}
