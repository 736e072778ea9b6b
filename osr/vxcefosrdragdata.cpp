// Drag data conversion in both directions, drop actions and cursor shapes.
#include "osr/vxcefosrdragdata.h"

#include "hostapi/jsapicef_service.h"
#include "hostapi/vxloggerlite.h"
#include "objectmodel/log_redact.h"
#include "osr/vxcefosrview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace {

const std::wstring kTag = L"VxCefOsrView";

const QString kMozUrl = QStringLiteral("text/x-moz-url");

// Index just behind label and the text up to the next "\n"; false when
// either is missing.
bool valueBehind(const QString &text, const QString &label, QString *value)
{
    // The first match of label counts, wherever it stands. The newline is required: a value that
    // runs to the end of the text without one is a miss, and *value keeps what it held.
    const int at = text.indexOf(label);
    if (at < 0)
        return false;
    const int from = at + label.size();
    const int end = text.indexOf(QLatin1Char('\n'), from);
    if (end < 0)
        return false;
    *value = text.mid(from, end - from);
    return true;
}

bool offsetBehind(const QString &text, const QString &label, int *offset)
{
    QString number;
    if (!valueBehind(text, label, &number))
        return false;
    bool ok = false;
    *offset = number.toInt(&ok);
    return ok;
}

} // namespace

namespace vxosr {

// Tries the bytes as UTF-16 first and as UTF-8 second. The order does not confuse the two: a
// UTF-16 newline is a unit with a zero byte, so UTF-8 text without zero bytes comes out of the
// first try as a single part and is refused there.
MozUrl parseMozUrl(const QByteArray &bytes)
{
    MozUrl out;
    auto take = [&out](const QString &text) {
        if (text.isEmpty())
            return false;
        const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts, Qt::CaseSensitive);
        // Exactly one newline is accepted: a link, a newline and nothing else passes with an empty
        // title, because empty parts are kept, while one line or three are refused.
        if (parts.size() != 2)
            return false;
        out.ok = true;
        out.url = parts.at(0);
        out.title = parts.at(1);
        return true;
    };
    // The copy gives the units an alignment the byte array does not promise. An odd last byte is
    // left out: 7 bytes give 3 units.
    QVector<ushort> units(bytes.size() / 2);
    if (!units.isEmpty())
        memcpy(units.data(), bytes.constData(), size_t(units.size()) * 2);
    if (take(QString::fromUtf16(units.constData(), units.size())))
        return out;
    // Written by the other direction as UTF-8, which holds no zero byte.
    if (!bytes.contains('\0'))
        take(QString::fromUtf8(bytes));
    return out;
}

// Finds the fragment by its comment markers and falls back on the header's offsets when there is
// no start marker. A miss leaves start or end at -1, which the range test at the end turns into an
// empty fragment.
HtmlFragment parseHtmlFragment(const QString &html)
{
    HtmlFragment out;
    valueBehind(html, QStringLiteral("SourceURL:"), &out.baseUrl);

    int start = -1;
    int end = -1;
    const int marker = html.indexOf(QLatin1String("<!--StartFragment"));
    if (marker >= 0) {
        const int close = html.indexOf(QLatin1Char('>'), marker);
        if (close >= 0) {
            start = close + 1;
            end = html.indexOf(QLatin1String("<!--EndFragment-->"));
        }
    } else if (!offsetBehind(html, QStringLiteral("StartFragment:"), &start)
               || !offsetBehind(html, QStringLiteral("EndFragment:"), &end)) {
        start = end = -1;
    }
    // Offsets outside the text, or an end before the start, give nothing.
    if (start >= 0 && end >= start && end <= html.size())
        out.fragment = html.mid(start, end - start);
    return out;
}

QString htmlClipboardText(const QString &fragment, const QString &baseUrl)
{
    static const QString header = QStringLiteral(
        "Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\nStartFragment:%3\r\nEndFragment:%4\r\n");
    static const QString before = QStringLiteral("<html>\r\n<body>\r\n<!--StartFragment-->");
    static const QString after = QStringLiteral("<!--EndFragment-->\r\n</body>\r\n</html>");
    const QString source =
        baseUrl.isEmpty() ? QString() : QStringLiteral("SourceURL:") + baseUrl + QStringLiteral("\r\n");
    // Each of the four two-character placeholders becomes ten digits, hence -8 + 40. The header is
    // 73 characters, so without a source line the document starts at 105, the fragment "abc" runs
    // from 141 to 144, and the document ends at 180.
    const int startHtml = header.size() - 8 + 40 + source.size();
    const int startFragment = startHtml + before.size();
    const int endFragment = startFragment + fragment.size();
    const int endHtml = startHtml + before.size() + fragment.size() + after.size();
    // The fixed width keeps the header's length independent of the numbers; otherwise writing the
    // offsets would shift them.
    auto digits = [](int v) { return QStringLiteral("%1").arg(v, 10, 10, QLatin1Char('0')); };
    // source and fragment are joined after arg has run, so a "%1" inside them stays as it is.
    return header.arg(digits(startHtml), digits(endHtml), digits(startFragment), digits(endFragment)) + source
           + before + fragment + after;
}

bool isAcceptableLocalPath(const QString &path)
{
    // A null character would cut the name short for C-string file calls, which would then see
    // another path than the one tested here.
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Network shares are not local; ":/" names Qt's own resources.
    if (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("\\\\"))
        || path.startsWith(QLatin1Char(':')))
        return false;
    return QDir::isAbsolutePath(path);
}

} // namespace vxosr

// The match is exact: "text/plain;charset=utf-8" is not accepted. A format added here also needs a
// branch in mimeDataToDragData, whose last branch treats whatever is left as HTML.
bool VxCefOsrView::isAcceptedMimeFormat(const QString &format)
{
    static const QStringList accepted = {QStringLiteral("text/plain"), QStringLiteral("text/html"),
                                         QStringLiteral("text/uri-list"), QStringLiteral("text/x-moz-url")};
    return accepted.contains(format, Qt::CaseSensitive);
}

// Creates the drag data first, then copies each accepted format into it. The answer says that an
// accepted format was offered, not that it held something usable: a malformed link still gives
// true. Without a service, data stays as the caller passed it.
bool VxCefOsrView::mimeDataToDragData(const QMimeData *mime, vbase::qz_comptr<IJSApiCefDragData> &data)
{
    IJSApiCefService *service = GetJSApiCefService();
    if (service)
        service->CreateDragData(data.receive());
    const vbase::qz_comptr<IJSApiCefDragData> drag = data;
    if (!mime || !drag)
        return false;

    bool result = false;
    for (const QString &format : mime->formats()) {
        if (!isAcceptedMimeFormat(format))
            continue;
        result = true;
        if (format == kMozUrl) {
            const vxosr::MozUrl link = vxosr::parseMozUrl(mime->data(format));
            if (link.ok) {
                drag->SetLinkURL(link.url);
                drag->SetLinkTitle(link.title);
            }
        } else if (format == QLatin1String("text/uri-list")) {
            for (const QUrl &url : mime->urls()) {
                // Empty for a URL that is not a local file, so web links in the list are skipped;
                // missing files are skipped too.
                const QString path = url.toLocalFile();
                if (!path.isEmpty() && QFile::exists(path))
                    drag->AddFile(path, QFileInfo(path).fileName());
            }
        } else if (format == QLatin1String("text/plain")) {
            drag->SetFragmentText(mime->text());
        } else {
            const QString text = mime->html();
            vxosr::HtmlFragment html = vxosr::parseHtmlFragment(text);
            // HTML from a Qt drag (not the clipboard format) has no fragment
            // markers: all of it is the fragment.
            if (!text.contains(QLatin1String("StartFragment")))
                html.fragment = text;
            if (!html.baseUrl.isEmpty())
                drag->SetFragmentBaseURL(html.baseUrl);
            if (!html.fragment.isEmpty())
                drag->SetFragmentHtml(html.fragment);
        }
    }
    return result;
}

QMimeData *dragDataToMimeData(IJSApiCefDragData *data)
{
    auto *mime = new QMimeData;
    if (!data)
        return mime;
    const QString text = data->GetFragmentText();
    if (!text.isEmpty())
        mime->setText(text);
    // The newline between link and title is what parseMozUrl splits on when such data comes back.
    if (data->IsLink())
        mime->setData(kMozUrl, (data->GetLinkURL() + QLatin1Char('\n') + data->GetLinkTitle()).toUtf8());
    const QString html = data->GetFragmentHtml();
    if (!html.isEmpty())
        mime->setHtml(vxosr::htmlClipboardText(html, data->GetFragmentBaseURL()));
    QStringList names;
    if (data->GetFileNames(names)) {
        QList<QUrl> urls;
        for (const QString &name : names) {
            if (vxosr::isAcceptableLocalPath(name))
                urls.append(QUrl::fromLocalFile(name));
            else
                VxLoggerLite::writeWarning(kTag, QStringLiteral("dragged file name dropped, not an absolute "
                                                                "local path: %1")
                                                     .arg(vlog::text(name))
                                                     .toStdWString());
        }
        // With no acceptable name left the URL list is not set, so the drop target is not offered
        // an empty file list.
        if (!urls.isEmpty())
            mime->setUrls(urls);
    }
    return mime;
}

// Combined bits map one by one: copy and move together give CopyAction | MoveAction. Bits without
// a case here are left out.
Qt::DropActions dragOperationsToDropActions(JSApiCef::DragOperationsMask ops)
{
    Qt::DropActions actions;
    if (ops & JSApiCef::DRAG_OPERATION_COPY)
        actions |= Qt::CopyAction;
    if (ops & JSApiCef::DRAG_OPERATION_LINK)
        actions |= Qt::LinkAction;
    if (ops & JSApiCef::DRAG_OPERATION_MOVE)
        actions |= Qt::MoveAction;
    return actions;
}

JSApiCef::DragOperationsMask dropActionToDragOperation(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return JSApiCef::DRAG_OPERATION_COPY;
    case Qt::MoveAction:
        return JSApiCef::DRAG_OPERATION_MOVE;
    case Qt::LinkAction:
        return JSApiCef::DRAG_OPERATION_LINK;
    // Also covers Qt::IgnoreAction, so a refused drop comes back as no operation.
    default:
        return JSApiCef::DRAG_OPERATION_NONE;
    }
}

Qt::CursorShape cursorTypeToShape(int engineCursorType)
{
    switch (engineCursorType) {
    case 1:
        return Qt::CrossCursor;
    case 2:
        return Qt::PointingHandCursor;
    case 3:
        return Qt::IBeamCursor;
    case 4:
        return Qt::WaitCursor;
    case 5:
        return Qt::WhatsThisCursor;
    case 38:
        return Qt::ForbiddenCursor;
    case 41:
        return Qt::OpenHandCursor;
    case 42:
        return Qt::ClosedHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Expects a single operation: a mask of two matches no case and shows the arrow.
Qt::CursorShape dragOperationToCursorShape(int engineDragOperation)
{
    switch (engineDragOperation) {
    case JSApiCef::DRAG_OPERATION_COPY:
        return Qt::DragCopyCursor;
    case JSApiCef::DRAG_OPERATION_LINK:
        return Qt::DragLinkCursor;
    case JSApiCef::DRAG_OPERATION_MOVE:
        return Qt::DragMoveCursor;
    default:
        return Qt::ArrowCursor;
    }
}
