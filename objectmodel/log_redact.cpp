#include "objectmodel/log_redact.h"

namespace vlog {

namespace {

bool isSchemeChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '-' ||
           u == '.';
}

// A browser drops tabs and line breaks anywhere in a URL before parsing it.
bool isInvisible(QChar c) { return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// "%09", "%0a" or "%0d" at i.
bool isEscapedInvisible(const QString &s, int i)
{
    if (i + 2 >= s.size() || s[i] != QLatin1Char('%') || s[i + 1] != QLatin1Char('0'))
        return false;
    const QChar c = s[i + 2].toLower();
    return c == QLatin1Char('9') || c == QLatin1Char('a') || c == QLatin1Char('d');
}

bool isSlash(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The first "?" or "#" at or after from; -1 without one.
int queryOrFragment(const QString &s, int from = 0)
{
    for (int i = from; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('?') || s[i] == QLatin1Char('#'))
            return i;
    }
    return -1;
}

// Where the scheme that ends at the colon begins.
int schemeStart(const QString &s, int colon)
{
    int start = colon;
    while (start > 0 && (isSchemeChar(s[start - 1]) || isInvisible(s[start - 1])))
        --start;
    return start;
}

// The schemes a browser gives an authority also without "//".
bool isSpecialScheme(const QString &s, int start, int colon)
{
    QString name;
    for (int i = start; i < colon && name.size() <= 5; ++i) {
        if (!isInvisible(s[i]))
            name += s[i].toLower();
    }
    for (const char *special : {"http", "https", "ws", "wss", "ftp", "file"}) {
        if (name == QLatin1String(special))
            return true;
    }
    return false;
}

// Where the authority of the URL whose scheme ends at the colon starts, as a
// browser reads it: after any run of "/" and "\\" for the special schemes,
// after "//" for the others; -1 when that colon starts none.
int authorityStart(const QString &s, int colon, bool *special)
{
    *special = isSpecialScheme(s, schemeStart(s, colon), colon);
    int i = colon + 1;
    if (*special) {
        // An encoder may have escaped the tab or line break a browser drops.
        for (;;) {
            if (i < s.size() && (isSlash(s[i]) || isInvisible(s[i])))
                ++i;
            else if (isEscapedInvisible(s, i))
                i += 3;
            else
                return i;
        }
    }
    int slashes = 0;
    for (; i < s.size() && slashes < 2 && (s[i] == QLatin1Char('/') || isInvisible(s[i])); ++i)
        slashes += s[i] == QLatin1Char('/') ? 1 : 0;
    return slashes == 2 ? i : -1;
}

// Removes "user-info@" from the authority that starts at start. The
// authority ends at the first slash (a backslash too for the special
// schemes, as browsers read them); its last "@" ends the user-info.
// Answers whether it removed any.
bool dropUserInfo(QString &s, int start, bool special)
{
    int end = start;
    while (end < s.size() && s[end] != QLatin1Char('/') && !(special && s[end] == QLatin1Char('\\')))
        ++end;
    for (int i = end - 1; i >= start; --i) {
        if (s[i] == QLatin1Char('@')) {
            s.remove(start, i + 1 - start);
            return true;
        }
    }
    return false;
}

// The first colon at or after from that starts a URL's authority; -1
// without one.
int firstAuthorityColon(const QString &s, int from)
{
    for (int colon = s.indexOf(QLatin1Char(':'), from); colon >= 0; colon = s.indexOf(QLatin1Char(':'), colon + 1)) {
        bool special = false;
        if (authorityStart(s, colon, &special) >= 0)
            return colon;
    }
    return -1;
}

// Every authority in s from "from" on loses its user-info, also one of a
// URL nested in the path of another. The next URL may start inside the
// authority just done ("x://://u@h"); what follows a removal may make a new
// authority for the same scheme ("https:@/u@h").
void dropAllUserInfo(QString &s, int from)
{
    for (int colon = firstAuthorityColon(s, from); colon >= 0; colon = firstAuthorityColon(s, colon + 1)) {
        for (;;) {
            bool special = false;
            const int start = authorityStart(s, colon, &special);
            if (start < 0 || !dropUserInfo(s, start, special))
                break;
        }
    }
}

QString lengthNote(int fullLength) { return QStringLiteral("... (%1 characters)").arg(fullLength); }

// At most kMaxValueLength units of s with control characters escaped and
// unpaired surrogates replaced; a cut is noted with fullLength.
QString finish(const QString &s, int fullLength)
{
    // Most values need nothing: hand back the same string, no copy.
    if (s.size() <= kMaxValueLength) {
        bool plain = true;
        for (const QChar c : s) {
            const ushort u = c.unicode();
            if (u < 0x20 || u == 0x7f || c.isSurrogate()) {
                plain = false;
                break;
            }
        }
        if (plain)
            return s;
    }
    QString out;
    out.reserve(qMin(s.size(), kMaxValueLength));
    int i = 0;
    for (; i < s.size() && out.size() < kMaxValueLength; ++i) {
        const QChar c = s[i];
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            if (out.size() + 2 > kMaxValueLength)
                break;
            out += c;
            out += s[++i];
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    if (i < s.size())
        out += lengthNote(fullLength);
    return out;
}

// The scheme of a URL that is itself code or content, in lower case; empty
// for any other URL.
QString contentScheme(const QString &url)
{
    int start = 0;
    while (start < url.size() && url[start].unicode() <= 0x20)
        ++start;
    int colon = start;
    while (colon < url.size() && colon - start <= 10 && isSchemeChar(url[colon]))
        ++colon;
    if (colon >= url.size() || url[colon] != QLatin1Char(':'))
        return QString();
    const QStringView scheme = QStringView(url).mid(start, colon - start);
    for (const QLatin1String content : {QLatin1String("javascript"), QLatin1String("data")}) {
        if (scheme.compare(content, Qt::CaseInsensitive) == 0)
            return content;
    }
    return QString();
}

} // namespace

QString url(const QString &url)
{
    const QString content = contentScheme(url);
    if (!content.isEmpty())
        return content + QLatin1Char(':') + lengthNote(url.size());
    QString s = url;
    const int cut = queryOrFragment(s);
    if (cut >= 0)
        s.truncate(cut);
    // A scheme-relative URL starts with its authority, after the blanks a
    // browser trims and any run of two or more slashes.
    for (bool dropped = true; dropped;) {
        int start = 0;
        while (start < s.size() && s[start].unicode() <= 0x20)
            ++start;
        int slashes = 0;
        for (; start < s.size() && (isSlash(s[start]) || isInvisible(s[start])); ++start)
            slashes += isSlash(s[start]) ? 1 : 0;
        dropped = slashes >= 2 && dropUserInfo(s, start, true);
    }
    dropAllUserInfo(s, 0);
    return finish(s, url.size());
}

QString text(const QString &value)
{
    const int colon = firstAuthorityColon(value, 0);
    if (colon < 0)
        return finish(value, value.size());
    const int start = schemeStart(value, colon);
    QString s = value;
    const int cut = queryOrFragment(s, start);
    if (cut >= 0)
        s.truncate(cut);
    dropAllUserInfo(s, start);
    return finish(s, value.size());
}

QString host(const QString &value)
{
    return text(value.mid(value.lastIndexOf(QLatin1Char('@')) + 1));
}

} // namespace vlog
