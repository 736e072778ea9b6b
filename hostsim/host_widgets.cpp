/*
 * Provides the simulated host's widgets and helpers: a page for browser process errors, web view
 * containers, a window drag recorder, a user agent source and a custom-scheme base. The
 * containers, the drag helper and the user agent code each keep one process-wide record with its
 * own mutex. Functions in hostsim set those records up or read them back, and the host classes
 * answer from them. Recorded or registered widgets are held through QPointer, so a destroyed one
 * reads as null.
 */
#include "hostapi/cef_resources.h"
#include "hostapi/host_widgets.h"
#include "hostsim/testing_widgets.h"
#include "platform/bounded_records.h"

#include <QHash>
#include <QPointer>

#include <mutex>

// --- failed page -----------------------------------------------------------

VxWebFailedPage::VxWebFailedPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VxWebFailedPage"));
}

VxWebFailedPage::~VxWebFailedPage() = default;

void VxWebFailedPage::onBrowserProcError(int code)
{
    // Stored before show(), so the code is already in place when the page handles its show event.
    m_lastErrorCode = code;
    show();
}

// Stores the flag only. The parameter hides QWidget::show() here, and the page's own visibility
// does not change.
void VxWebFailedPage::showCloseButton(bool show) { m_closeButtonShown = show; }

bool hostsim::pressFailedPageButton(VxWebFailedPage *page, bool reload)
{
    // A slot connected to reload() or closePage() may delete the page, so it is touched after the
    // emit only if the guard still holds it. The result is false when the page died. The page
    // passed in must not be null.
    const QPointer<VxWebFailedPage> guard(page);
    if (reload)
        emit page->reload();
    else
        emit page->closePage();
    if (!guard)
        return false;
    page->update();
    return true;
}

// --- containers ------------------------------------------------------------

namespace {

// Shared by all containers, not kept per instance: headers set by a test apply to each
// VxCefWebViewContainer.
struct ContainerState {
    std::mutex mutex;
    QMap<QString, QString> headers;
    QMap<QString, QString> partialHeaders;
    // Does not own the containers. An entry whose container was destroyed stays in the table and
    // reads as null.
    QHash<QString, QPointer<VxCefWebViewContainer>> clones;
};

ContainerState &containerState()
{
    static ContainerState s;
    return s;
}

} // namespace

VxAbstractWebViewContainer::VxAbstractWebViewContainer(QWidget *parent) : QWidget(parent) {}
VxAbstractWebViewContainer::~VxAbstractWebViewContainer() = default;
QWidget *VxAbstractWebViewContainer::webView() const { return m_webView; }
void VxAbstractWebViewContainer::setWebView(QWidget *view) { m_webView = view; }

VxCefWebViewContainer::VxCefWebViewContainer(QWidget *parent) : VxAbstractWebViewContainer(parent) {}
VxCefWebViewContainer::~VxCefWebViewContainer() = default;

void VxCefWebViewContainer::OnCustomHeader(const QUrl &, QMap<QString, QString> &headers)
{
    ContainerState &s = containerState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Adds to the caller's map: a key set by the test overwrites the caller's value, and other
    // keys stay. The URL plays no part, so the same headers go to all of them.
    for (auto it = s.headers.cbegin(); it != s.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
}

void VxCefWebViewContainer::OnCustomHeaderPartial(const QUrl &, QMap<QString, QString> &headers)
{
    ContainerState &s = containerState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Same merging as above, but from a separate map, so a test can tell which of the two calls
    // supplied a header.
    for (auto it = s.partialHeaders.cbegin(); it != s.partialHeaders.cend(); ++it)
        headers.insert(it.key(), it.value());
}

VxCefWebViewContainer *VxCefWebViewContainer::findClonedContainer(const QString &name) const
{
    ContainerState &s = containerState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An unknown name and a destroyed container both come back as null.
    return s.clones.value(name).data();
}

VxWebViewContainer::VxWebViewContainer(QWidget *parent) : QWidget(parent) {}
VxWebViewContainer::~VxWebViewContainer() = default;
VxAbstractWebViewContainer *VxWebViewContainer::getPrivate() const { return m_private; }
void VxWebViewContainer::setPrivate(VxAbstractWebViewContainer *p) { m_private = p; }

// --- window drag helper ----------------------------------------------------

namespace {

// While installed is false, as at the start, vcoreWindowDragHelper() returns null.
struct DragState {
    std::mutex mutex;
    bool installed = false;
    QVector<hostsim::DragMove> moves;
};

DragState &dragState()
{
    static DragState s;
    return s;
}

// Notes the requested moves and leaves the window where it is, so a test reads the deltas from
// windowDragMoves().
class RecordingDragHelper final : public IVxWindowDragHelper {
public:
    void moveWindow(QWidget *from, const QPoint &delta) override
    {
        DragState &s = dragState();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The record may outlive the widget, hence the QPointer.
        s.moves.push_back({QPointer<QWidget>(from), delta});
        records::keepNewest(s.moves);
    }
};

// Has no data of its own and lives for the process. A caller that kept the pointer can go on using
// it after the helper is uninstalled, and its moves are still recorded.
RecordingDragHelper g_dragHelper;

} // namespace

IVxWindowDragHelper *vcoreWindowDragHelper()
{
    DragState &s = dragState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.installed ? &g_dragHelper : nullptr;
}

// --- user agent ------------------------------------------------------------

namespace {

struct UserAgentState {
    std::mutex mutex;
    QString targetUrl = QStringLiteral("https://www.rezero.example/");
    // Built by a lambda because domain and path have to be set after construction, while the
    // member needs one initialising expression.
    QNetworkCookie cookie = [] {
        // As the suite sets it: for its own domain, so the engine takes it.
        QNetworkCookie c(QByteArrayLiteral("rezero_ua"), QByteArrayLiteral("desktop"));
        c.setDomain(QStringLiteral(".rezero.example"));
        c.setPath(QStringLiteral("/"));
        return c;
    }();
};

UserAgentState &userAgentState()
{
    static UserAgentState s;
    return s;
}

} // namespace

QString VxUserAgentUtil::getUserAgentTargetUrl()
{
    UserAgentState &s = userAgentState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.targetUrl;
}

QNetworkCookie VxUserAgentUtil::getUserAgentCookie()
{
    UserAgentState &s = userAgentState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.cookie;
}

// --- controls --------------------------------------------------------------

namespace hostsim {

void setWindowDragHelperInstalled(bool installed)
{
    DragState &s = dragState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.installed = installed;
}

QVector<DragMove> windowDragMoves()
{
    DragState &s = dragState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return records::ownCopy(s.moves);
}

void clearWindowDragMoves()
{
    DragState &s = dragState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Forgets the moves only; the helper stays installed or not, as it was.
    s.moves.clear();
}

void setUserAgentCookie(const QString &targetUrl, const QNetworkCookie &cookie)
{
    UserAgentState &s = userAgentState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // URL and cookie belong together and are replaced under one lock.
    s.targetUrl = targetUrl;
    s.cookie = cookie;
}

void setContainerCustomHeaders(const QMap<QString, QString> &headers)
{
    ContainerState &s = containerState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaces the whole set, so headers from an earlier call are gone and an empty map turns the
    // feature off.
    s.headers = headers;
}

void setContainerCustomHeadersPartial(const QMap<QString, QString> &headers)
{
    ContainerState &s = containerState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.partialHeaders = headers;
}

void setClonedContainer(const QString &name, VxCefWebViewContainer *container)
{
    ContainerState &s = containerState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null container takes the name out of the table; a name already in use is pointed at the
    // new container.
    if (container)
        s.clones.insert(name, QPointer<VxCefWebViewContainer>(container));
    else
        s.clones.remove(name);
}

} // namespace hostsim

// The host declarations live under hostapi/, outside this target's folder.

// ---- the host's custom-scheme provider base ----

VxWebViewSchemeHandler::VxWebViewSchemeHandler() = default;
VxWebViewSchemeHandler::~VxWebViewSchemeHandler() = default;

QString VxWebViewSchemeHandler::getResourcePath(const QString &path)
{
    // The host resolves a scheme path to its own resource path; here the
    // path stands for itself.
    return path;
}
