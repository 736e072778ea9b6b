// Favicons: the first URL a page reports becomes the web view's icons, read
// from a mapped local folder or downloaded with the private's network
// manager, and decoded as SVG, ICO or any image Qt reads.

#include "webview/vxcefwebview_private.h"

#include "hostapi/host_app.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "trace/vtimelens.h"
#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_emit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPixmap>
#include <QSslConfiguration>
#include <QSvgRenderer>
#include <QTimer>

#include <atomic>

namespace {

const std::wstring kTag = L"VxCefWebViewPrivate";

// Icons are small; a larger body or file is not an icon.
constexpr qint64 kMaxFaviconBytes = 1024 * 1024;
constexpr int kFaviconTimeoutMs = 15000;
std::atomic<int> g_faviconDeadlineMs{kFaviconTimeoutMs};

// Marks on a reply: the report it answers and why it was cut short.
const char kReportProperty[] = "vcefFaviconReport";
const char kAbortProperty[] = "vcefFaviconAbort";

const QList<QSize> &svgFaviconSizes()
{
    static const QList<QSize> sizes = [] {
        QList<QSize> list;
        for (int side : {12, 14, 16, 18, 24, 32, 36, 48})
            list << QSize(side, side);
        return list;
    }();
    return sizes;
}

// A data URL is logged by its length (its body is the rest of it), as
// vlog::url does.
QString faviconUrlForLog(const QString &url)
{
    return vlog::url(url);
}

bool isFetchedScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("data");
}

void logFavicon(const QString &message)
{
    VxLoggerLite::writeWarning(kTag, message.toStdWString());
}

// The file a mapped URL names, when it lies inside the mapped folder once
// cleaned and resolved and is not too large; else empty.
QString containedFaviconFile(const QString &path, const QString &directory, QString *refusal)
{
    const QString folder = QFileInfo(directory).canonicalFilePath();
    const QFileInfo file(QDir::cleanPath(path));
    const QString resolved = file.canonicalFilePath();
    if (folder.isEmpty() || resolved.isEmpty() || !file.isFile())
        return QString();
    if (!resolved.startsWith(folder + QLatin1Char('/'))) {
        *refusal = QStringLiteral("outside the mapped folder");
        return QString();
    }
    if (QFileInfo(resolved).size() > kMaxFaviconBytes) {
        *refusal = QStringLiteral("file larger than %1 bytes").arg(kMaxFaviconBytes);
        return QString();
    }
    return resolved;
}

} // namespace

QList<QIcon> VxCefWebViewPrivate::getFavicons() { return m_favicons; }

void VxCefWebViewPrivate::addLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings)
{
    m_faviconMappings.append(mappings);
}

void VxCefWebViewPrivate::removeLocalFaviconMapping(const QList<QPair<QString, QString>> &mappings)
{
    for (const QPair<QString, QString> &mapping : mappings)
        m_faviconMappings.removeOne(mapping);
}

void VxCefWebViewPrivate::clearLocalFaviconMapping() { m_faviconMappings.clear(); }

void VxCefWebViewPrivate::OnFaviconURLChange(const QStringList &urls)
{
    if (urls.isEmpty() || urls.first().isEmpty())
        return;
    const QString url = urls.first();
    // Every report counts, also one a mapping answers: a slower reply for an
    // earlier page must not replace this page's icon.
    const quint64 report = ++m_faviconReport;
    if (matchFaviconMapping(url))
        return;
    startFaviconDownload(url, report);
}

void VxCefWebViewPrivate::startFaviconDownload(const QString &url, quint64 report)
{
    if (!m_networkManager)
        return;
    const QUrl target(url, QUrl::TolerantMode);
    // Refused: a page's file:, UNC or qrc: icon URL would make the host read local files or shares.
    if (!target.isValid() || !isFetchedScheme(target.scheme().toLower())) {
        logFavicon(QStringLiteral("favicon URL refused, url=%1").arg(faviconUrlForLog(url)));
        return;
    }
    QNetworkRequest request(target);
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    // Followed, or a moved icon never shows; never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_networkManager, &QNetworkAccessManager::finished, this, &VxCefWebViewPrivate::OnDownloadFaviconFinished,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));

    QNetworkReply *reply = m_networkManager->get(request);
    reply->setProperty(kReportProperty, report);
    auto cut = [reply](const QString &why) {
        if (reply->isFinished())
            return;
        reply->setProperty(kAbortProperty, why);
        reply->abort();
    };
    auto capBody = [reply, cut] {
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > kMaxFaviconBytes || reply->bytesAvailable() > kMaxFaviconBytes)
            cut(QStringLiteral("body larger than %1 bytes").arg(kMaxFaviconBytes));
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, capBody);
    connect(reply, &QNetworkReply::readyRead, reply, capBody);
    // The whole transfer has one deadline, so a trickling body ends too.
    const int deadlineMs = faviconDeadlineMs();
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply,
            [cut, deadlineMs] { cut(QStringLiteral("no complete body within %1 ms").arg(deadlineMs)); });
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
}

int VxCefWebViewPrivate::faviconDeadlineMs() { return g_faviconDeadlineMs.load(std::memory_order_relaxed); }

void VxCefWebViewPrivate::setFaviconDeadlineForTesting(int ms)
{
    g_faviconDeadlineMs.store(ms > 0 ? ms : kFaviconTimeoutMs, std::memory_order_relaxed);
}

bool VxCefWebViewPrivate::matchFaviconMapping(const QString &url)
{
    if (url.isEmpty() || m_faviconMappings.isEmpty())
        return false;
    // A copy: the host may change the mappings while an icon is announced.
    const QList<QPair<QString, QString>> mappings = m_faviconMappings;
    for (const QPair<QString, QString> &mapping : mappings) {
        if (url.startsWith(mapping.first, Qt::CaseSensitive) && handleFaviconMapping(url, mapping))
            return true;
    }
    return false;
}

bool VxCefWebViewPrivate::handleFaviconMapping(const QString &url, const QPair<QString, QString> &mapping)
{
    VTIMELENS_FUNCTION_SCOPE("VxCefWebViewPrivate::handleFaviconMapping");
    const QString &prefix = mapping.first;
    const QString &directory = mapping.second;
    if (url.isEmpty() || prefix.isEmpty() || directory.isEmpty() || !url.startsWith(prefix, Qt::CaseSensitive)
        || !m_public)
        return false;

    // Only the leading prefix names the folder; the rest, query included,
    // is the file below it.
    const QString path = directory + url.mid(prefix.size());
    QString refusal;
    const QString resolved = containedFaviconFile(path, directory, &refusal);
    if (resolved.isEmpty()) {
        if (!refusal.isEmpty())
            logFavicon(QStringLiteral("handleFaviconMapping: %1, url=%2").arg(refusal, faviconUrlForLog(url)));
        return false;
    }
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QPixmap pixmap;
    if (!pixmap.loadFromData(file.read(kMaxFaviconBytes)))
        return false;
    publishFavicons({QIcon(pixmap)});
    return true;
}

void VxCefWebViewPrivate::OnDownloadFaviconFinished(QNetworkReply *reply)
{
    // The manager answers only favicon downloads; a reply without the mark
    // is somebody else's.
    if (!reply || !reply->property(kReportProperty).isValid())
        return;
    const bool newest = reply->property(kReportProperty).toULongLong() == m_faviconReport;
    const QString aborted = reply->property(kAbortProperty).toString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error status's body is the server's error page, not this page's icon.
    const bool failed = reply->error() != QNetworkReply::NoError || status >= 400;
    const QString url = reply->url().toString();
    QByteArray data;
    if (!failed)
        data = reply->read(kMaxFaviconBytes + 1);
    reply->deleteLater();

    if (!aborted.isEmpty())
        logFavicon(QStringLiteral("favicon download aborted: %1, url=%2").arg(aborted, faviconUrlForLog(url)));
    if (failed || !newest || data.size() > kMaxFaviconBytes)
        return;

    QList<QIcon> icons;
    VThreadTiming *timing = vcoreThreadTiming();
    if (timing && timing->isThreadTimingFinished()) {
        QIcon icon;
        if (makeFaviconIcon(data, icon) || VxCefWebView::icoToQicon(data, icon))
            icons.append(icon);
    }
    if (icons.isEmpty() && !data.isEmpty() && data.compare("ico", Qt::CaseInsensitive) != 0) {
        QPixmap pixmap;
        if (pixmap.loadFromData(data))
            icons.append(QIcon(pixmap));
    }
    if (!icons.isEmpty())
        publishFavicons(icons);
}

void VxCefWebViewPrivate::publishFavicons(const QList<QIcon> &icons)
{
    m_favicons = icons;
    // A copy: the receiver may destroy this object.
    const QList<QIcon> announced = icons;
    emitToView(&VxCefWebView::faviconChange, announced);
}

bool VxCefWebViewPrivate::makeFaviconIcon(const QByteArray &data, QIcon &icon)
{
    if (!isSvgData(data))
        return false;
    icon = svgToIcon(data, svgFaviconSizes());
    return !icon.isNull();
}

bool VxCefWebViewPrivate::isSvgData(const QByteArray &data)
{
    return data.size() >= 5 && data.at(0) == '<' && data.mid(1, 3).compare("svg", Qt::CaseInsensitive) == 0;
}

QIcon VxCefWebViewPrivate::svgToIcon(const QByteArray &data, const QList<QSize> &sizes)
{
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    for (const QSize &size : sizes) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    }
    return icon;
}

bool VxCefWebView::icoToQicon(const QByteArray &data, QIcon &icon)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const int count = reader.imageCount();
    if (count >= 1) {
        QIcon read;
        for (int i = 0; i < count; ++i) {
            QImage image;
            if (reader.jumpToImage(i) && reader.read(&image))
                read.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
        }
        if (!read.isNull()) {
            icon = read;
            VxLoggerLite::writeInfo(L"VxCefWebView",
                                    QStringLiteral("icoToQicon success, imageCount=%1").arg(count).toStdWString());
            return true;
        }
    }
    VxLoggerLite::writeInfo(L"VxCefWebView", L"icoToQicon failed");
    return false;
}
