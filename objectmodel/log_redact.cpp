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

// After the slashes, tabs and line breaks that may open a special scheme's
// authority, from i on; an encoder may have escaped the tab or line break a
// browser drops.
int skipSpecialSlashes(const QString &s, int i)
{
    for (;;) {
        if (i < s.size() && (isSlash(s[i]) || isInvisible(s[i])))
            ++i;
        else if (isEscapedInvisible(s, i))
            i += 3;
        else
            return i;
    }
}

// Where the authority of the URL whose scheme ends at the colon starts, as a
// browser reads it: after any run of "/" and "\\" for the special schemes,
// after "//" for the others; -1 when that colon starts none.
int authorityStart(const QString &s, int colon, bool *special)
{
    *special = isSpecialScheme(s, schemeStart(s, colon), colon);
    if (*special)
        return skipSpecialSlashes(s, colon + 1);
    int i = colon + 1;
    int slashes = 0;
    for (; i < s.size() && slashes < 2 && (s[i] == QLatin1Char('/') || isInvisible(s[i])); ++i)
        slashes += s[i] == QLatin1Char('/') ? 1 : 0;
    return slashes == 2 ? i : -1;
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

// Copies a value without the user-info of its authorities, in one pass:
// nested and overlapping URLs share their text, so the ends of authorities
// and the "@" before them are remembered rather than searched again.
class UserInfoDropper {
public:
    explicit UserInfoDropper(const QString &s) : m_s(s) { m_out.reserve(s.size()); }

    // Keeps s up to from as it is.
    void keep(int from)
    {
        m_out += QStringView(m_s).mid(m_i, from - m_i);
        m_i = from;
    }

    // The authority that starts at a (s holds its opening slashes from the
    // current position to a) loses its user-info; what follows a removal
    // may open the authority anew ("https:@/u@h", "//@/u@h").
    void dropAt(int a, bool special)
    {
        for (;;) {
            Memo &memo = special ? m_special : m_other;
            const int end = memo.endFrom(m_s, a, special);
            const int at = memo.lastAtBefore(m_s, end);
            if (at < a)
                return;
            keep(a);
            m_i = at + 1;
            a = special ? skipSpecialSlashes(m_s, m_i) : m_i;
        }
    }

    // Every authority from the current position on, also one of a URL nested
    // in the path of another or starting inside the one just done
    // ("x://://u@h"). A scheme is read from the copy, which a removal may
    // have changed.
    QString result()
    {
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i++];
            m_out += c;
            if (c != QLatin1Char(':'))
                continue;
            const int colon = m_out.size() - 1;
            const bool special = isSpecialScheme(m_out, schemeStart(m_out, colon), colon);
            int a = m_i;
            if (special) {
                a = skipSpecialSlashes(m_s, a);
            } else {
                int slashes = 0;
                for (; a < m_s.size() && slashes < 2 && (m_s[a] == QLatin1Char('/') || isInvisible(m_s[a])); ++a)
                    slashes += m_s[a] == QLatin1Char('/') ? 1 : 0;
                if (slashes < 2)
                    continue;
            }
            dropAt(a, special);
        }
        return m_out;
    }

private:
    // Authorities are asked for in order, so their ends and the "@" before
    // them only move forward.
    struct Memo {
        int from = -1;
        int end = -1;
        int atEnd = 0;
        int at = -1;

        // The first slash at or after a (or backslash, for a special scheme).
        int endFrom(const QString &s, int a, bool special)
        {
            if (a < from || a > end) {
                end = a;
                while (end < s.size() && s[end] != QLatin1Char('/') && !(special && s[end] == QLatin1Char('\\')))
                    ++end;
            }
            from = a;
            return end;
        }
        // The last "@" before end; -1 without one.
        int lastAtBefore(const QString &s, int e)
        {
            if (e < atEnd) {
                atEnd = 0;
                at = -1;
            }
            for (int i = e - 1; i >= atEnd; --i) {
                if (s[i] == QLatin1Char('@')) {
                    at = i;
                    break;
                }
            }
            atEnd = e;
            return at;
        }
    };

    const QString &m_s;
    QString m_out;
    int m_i = 0;
    Memo m_special;
    Memo m_other;
};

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
    UserInfoDropper dropper(s);
    int start = 0;
    while (start < s.size() && s[start].unicode() <= 0x20)
        ++start;
    int slashes = 0;
    for (; start < s.size() && (isSlash(s[start]) || isInvisible(s[start])); ++start)
        slashes += isSlash(s[start]) ? 1 : 0;
    if (slashes >= 2)
        dropper.dropAt(start, true);
    s = dropper.result();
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
    UserInfoDropper dropper(s);
    dropper.keep(start);
    return finish(dropper.result(), value.size());
}

QString host(const QString &value)
{
    return text(value.mid(value.lastIndexOf(QLatin1Char('@')) + 1));
}

} // namespace vlog
