#include "handler/download_name.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace vxcef {

namespace {

const QString kFallbackName = QStringLiteral("download");

bool forbidden(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
        return true;
    switch (u) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return true;
    default:
        return false;
    }
}

bool trimmable(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); }

QString trimDotsAndSpaces(const QString &s)
{
    int from = 0;
    int to = s.size();
    while (from < to && trimmable(s.at(from)))
        ++from;
    while (to > from && trimmable(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

// Windows opens a device for these whatever extension follows.
bool reservedDeviceName(const QString &name)
{
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (!stem.isEmpty() && stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    static const QStringList kPlain = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                       QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kPlain.contains(stem))
        return true;
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
    return false;
}

// Cuts s to at most max units without splitting a surrogate pair.
QString cutUnits(const QString &s, int max)
{
    if (s.size() <= max)
        return s;
    int n = max;
    if (n > 0 && s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

// An extension worth keeping when the name is cut: short, after a stem.
QString keptExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > 32)
        return QString();
    return name.mid(dot);
}

// At most kMaxFileNameLength units, the extension kept, nothing to trim
// at either end.
QString fitLength(const QString &name)
{
    if (name.size() <= kMaxFileNameLength)
        return name;
    const QString ext = keptExtension(name);
    return trimDotsAndSpaces(cutUnits(name.left(name.size() - ext.size()), kMaxFileNameLength - ext.size()) + ext);
}

} // namespace

QString safeDownloadFileName(const QString &name)
{
    // Both separators count, whatever system the page had in mind.
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString bare = name.mid(slash + 1);
    for (QChar &c : bare) {
        if (forbidden(c))
            c = QLatin1Char('_');
    }
    // A lone surrogate is no character a file system stores.
    for (int i = 0; i < bare.size(); ++i) {
        const QChar c = bare.at(i);
        const bool pairedHigh = c.isHighSurrogate() && i + 1 < bare.size() && bare.at(i + 1).isLowSurrogate();
        if (pairedHigh) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            bare[i] = QLatin1Char('_');
    }
    bare = fitLength(trimDotsAndSpaces(bare));
    if (reservedDeviceName(bare))
        bare = fitLength(QLatin1Char('_') + bare);
    if (bare.isEmpty())
        return kFallbackName;
    return bare;
}

bool acceptableDownloadPath(const QString &path)
{
    if (path.isEmpty())
        return true;
    if (path.contains(QChar(0)) || QDir::isRelativePath(path))
        return false;
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

} // namespace vxcef
