#include "objectmodel/log_redact.h"

namespace vlog {

namespace {

const QLatin1String kAuthorityMark("://");

bool isSchemeChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '-' ||
           u == '.';
}

// The first "?" or "#" at or after from; -1 without one.
int queryOrFragment(const QString &s, int from = 0)
{
    for (int i = from; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('?') || s[i] == QLatin1Char('#'))
            return i;
    }
    return -1;
}

// Removes "user-info@" from the authority that starts at start; answers
// where the authority ends afterwards. The authority ends at the first
// slash (browsers take a backslash for one); its last "@" ends the
// user-info, as browsers read it.
int dropUserInfo(QString &s, int start)
{
    int end = start;
    while (end < s.size() && s[end] != QLatin1Char('/') && s[end] != QLatin1Char('\\'))
        ++end;
    for (int i = end - 1; i >= start; --i) {
        if (s[i] == QLatin1Char('@')) {
            s.remove(start, i + 1 - start);
            return end - (i + 1 - start);
        }
    }
    return end;
}

// Every authority in s from "from" on loses its user-info, also one of a
// URL nested in the path of another.
void dropAllUserInfo(QString &s, int from)
{
    for (;;) {
        const int mark = s.indexOf(kAuthorityMark, from);
        if (mark < 0)
            return;
        dropUserInfo(s, mark + kAuthorityMark.size());
        // The next mark may start inside this one ("x://://u@h").
        from = mark + 1;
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
    // A scheme-relative URL starts with its authority.
    if (s.startsWith(QLatin1String("//")))
        dropUserInfo(s, 2);
    dropAllUserInfo(s, 0);
    return finish(s, url.size());
}

QString text(const QString &value)
{
    const int mark = value.indexOf(kAuthorityMark);
    if (mark < 0)
        return finish(value, value.size());
    int start = mark;
    while (start > 0 && isSchemeChar(value[start - 1]))
        --start;
    QString s = value;
    const int cut = queryOrFragment(s, start);
    if (cut >= 0)
        s.truncate(cut);
    dropAllUserInfo(s, start);
    return finish(s, value.size());
}

} // namespace vlog
