#include "handler/external_protocol_text.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace vxprotocol {

namespace {

bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool breaksCommandLine(ushort u)
{
    switch (u) {
    case ' ': case '"': case '\'': case '<': case '>': case '^': case '|':
        return true;
    default:
        // C0 and C1 controls, DEL, and the Unicode line separators.
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
    }
}

void appendEscaped(QString &out, ushort u)
{
    // UTF-8 of one BMP unit; surrogates never break a command line, so they
    // are never passed here.
    QByteArray bytes = QString(QChar(u)).toUtf8();
    for (const char b : bytes)
        out += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool isSchemeSyntax(const QString &scheme)
{
    if (scheme.isEmpty() || !isAsciiLetter(scheme.at(0)))
        return false;
    for (const QChar c : scheme) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

QString shellFileArgument(const QString &url)
{
    QString out;
    out.reserve(url.size());
    for (const QChar c : url) {
        if (breaksCommandLine(c.unicode()))
            appendEscaped(out, c.unicode());
        else
            out += c;
    }
    return out;
}

// The page's URL becomes one parameter of the document centre's command;
// encoded, an "&" in it cannot add parameters of its own.
QString documentCentreCommand(const QString &privateUrl)
{
    return QStringLiteral("rovudivovere:////type=habcommand&params=")
        + QString::fromLatin1(QUrl::toPercentEncoding(privateUrl));
}

QString cloudServiceCommand(const QString &privateUrl)
{
    return QStringLiteral("rodizar://type=habcommand&params=")
        + QString::fromLatin1(privateUrl.toUtf8().toBase64());
}

FocusPart focusPartOf(const QString &frameName)
{
    FocusPart part;
    int found = 0;
    for (const QString &piece : frameName.split(QLatin1Char('_'), Qt::KeepEmptyParts)) {
        bool hasDigit = false;
        for (const QChar c : piece)
            hasDigit = hasDigit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!hasDigit || ++found < 3)
            continue;
        part.present = true;
        part.mode = piece.toInt(&part.parsed, 10);
        if (!part.parsed)
            part.mode = 0;
        break;
    }
    return part;
}

} // namespace vxprotocol
