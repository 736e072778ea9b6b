/*
 * Turns the accepted types of a page into dialog filter text and vets folder paths that a page
 * supplies. Filters are built by appending each pattern and ";;"; the save variant first expands
 * MIME types through Qt's MIME database. pageFolder() runs the text-only checks of
 * pageFolderRefusal() before it touches the file system, then returns the canonical path.
 */
#include "webview/file_dialog_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace vxcef {
namespace {

const QString kAllFiles = QStringLiteral("All files (*.*);;");
const QString kSeparator = QStringLiteral(";;");

QString asPattern(const QString &filter)
{
    return filter.startsWith(QLatin1Char('.')) ? QLatin1Char('*') + filter : filter;
}

bool looksLikeMimeType(const QString &filter)
{
    static const QRegularExpression mime(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&.+^_-]*/([A-Za-z0-9!#$&.+^_-]+|\\*)$"));
    return mime.match(filter).hasMatch();
}

// The glob patterns of a MIME type; "type/*" takes those of every type of
// that kind.
QStringList mimeGlobs(const QMimeDatabase &db, const QString &mimeType)
{
    QStringList globs;
    if (mimeType.endsWith(QLatin1String("/*"))) {
        const QString kind = mimeType.left(mimeType.size() - 1);
        for (const QMimeType &t : db.allMimeTypes())
            if (t.name().startsWith(kind, Qt::CaseInsensitive))
                globs += t.globPatterns();
    } else {
        const QMimeType t = db.mimeTypeForName(mimeType);
        if (t.isValid())
            globs = t.globPatterns();
    }
    globs.removeDuplicates();
    return globs;
}

} // namespace

QString fileDialogFilters(const QStringList &acceptFilters)
{
    QString out;
    for (const QString &f : acceptFilters)
        out += asPattern(f) + kSeparator;
    return out;
}

QString saveDialogFilters(const QStringList &acceptFilters)
{
    const QMimeDatabase db;
    // A page may repeat a type many times; each is looked up once.
    QHash<QString, QStringList> known;
    // For ".txt" and "image/png" the result is "All files (*.*);;*.txt;;*.png;;".
    QString out = kAllFiles;
    for (const QString &f : acceptFilters) {
        if (!looksLikeMimeType(f)) {
            out += asPattern(f) + kSeparator;
            continue;
        }
        auto it = known.find(f);
        if (it == known.end())
            it = known.insert(f, mimeGlobs(db, f));
        const QStringList &globs = it.value();
        if (!globs.isEmpty())
            out += globs.join(QLatin1Char(' ')) + kSeparator;
    }
    return out;
}

const char *pageFolderRefusal(const QString &path)
{
    // At least two characters must precede the colon, so "file:" is a scheme while the drive in
    // "C:\data" is not.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (path.isEmpty())
        return "empty path";
    if (path.contains(QChar(0)))
        return "not a local path";
    if (scheme.match(path).hasMatch())
        return "a URL, not a local path";
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.startsWith(QLatin1String("//")))
        return "a network share";
    // Compares whole path parts: "C:/a/../b" is refused, "C:/a..b" is not.
    if (slashed.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return "a parent reference";
    if (!QDir::isAbsolutePath(slashed))
        return "not an absolute path";
    return nullptr;
}

QString pageFolder(const QString &path, QString *refusal)
{
    QString why;
    QString folder;
    if (const char *early = pageFolderRefusal(path)) {
        why = QString::fromLatin1(early);
    } else {
        const QFileInfo info(path);
        if (!info.exists())
            why = QStringLiteral("no such folder");
        else if (!info.isDir())
            why = QStringLiteral("not a folder");
        else
            folder = info.canonicalFilePath();
        // The folder can vanish after the checks above, which leaves the canonical path empty.
        // This keeps the rule that either the folder or the reason is set, never both or neither.
        if (why.isEmpty() && folder.isEmpty())
            why = QStringLiteral("no such folder");
    }
    // Also written on success, as an empty text that clears an old reason.
    if (refusal)
        *refusal = why;
    return folder;
}

} // namespace vxcef
