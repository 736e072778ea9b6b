// Log redaction of URLs and texts from a page or the host.
#include "fuzz/fuzz_check.h"
#include "objectmodel/log_redact.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

// Bound of a redacted value: the kept part, one escape past it, the note.
const int kMaxOut = vlog::kMaxValueLength + 4 + 40;

void checkClean(const QString &out)
{
    FUZZ_CHECK(out.size() <= kMaxOut);
    for (int i = 0; i < out.size(); ++i) {
        const ushort u = out[i].unicode();
        FUZZ_CHECK(u >= 0x20 && u != 0x7f);
        if (out[i].isHighSurrogate())
            FUZZ_CHECK(i + 1 < out.size() && out[++i].isLowSurrogate());
        else
            FUZZ_CHECK(!out[i].isLowSurrogate());
    }
}

bool isSchemeChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '-' ||
           u == '.';
}

bool isSpecialScheme(const QString &name)
{
    for (const char *special : {"http", "https", "ws", "wss", "ftp", "file"}) {
        if (name.compare(QLatin1String(special), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Where the authority of the URL whose scheme ends at the colon starts, as a
// browser finds it: after "x://", and after a special scheme with any run of
// slashes and backslashes; -1 when that colon starts none.
int authorityAfter(const QString &s, int colon, bool *special)
{
    int start = colon;
    while (start > 0 && isSchemeChar(s[start - 1]))
        --start;
    *special = isSpecialScheme(s.mid(start, colon - start));
    if (*special) {
        int i = colon + 1;
        while (i < s.size() && (s[i] == QLatin1Char('/') || s[i] == QLatin1Char('\\')))
            ++i;
        return i;
    }
    return s.midRef(colon + 1, 2) == QLatin1String("//") ? colon + 3 : -1;
}

// Where the first URL in s starts (its scheme); -1 without one.
int firstUrl(const QString &s)
{
    for (int colon = s.indexOf(QLatin1Char(':')); colon >= 0; colon = s.indexOf(QLatin1Char(':'), colon + 1)) {
        bool special = false;
        if (authorityAfter(s, colon, &special) >= 0) {
            while (colon > 0 && isSchemeChar(s[colon - 1]))
                --colon;
            return colon;
        }
    }
    return -1;
}

// The authority from start on holds no "@"; it ends at a slash, and at a
// backslash too for a special scheme.
void checkAuthority(const QString &s, int start, bool special)
{
    for (int i = start; i < s.size() && s[i] != QLatin1Char('/') && !(special && s[i] == QLatin1Char('\\')); ++i)
        FUZZ_CHECK(s[i] != QLatin1Char('@'));
}

// A value as the browser reads it: without the tabs and line breaks it
// drops, which a line shows escaped; another escaped control character
// stands for itself again.
QString asBrowserReads(const QString &out)
{
    QString s = out;
    for (const char *escaped : {"\\x09", "\\x0a", "\\x0d"})
        s.remove(QLatin1String(escaped));
    const QRegularExpression escape(QStringLiteral("\\\\x([0-9a-f]{2})"));
    for (QRegularExpressionMatch m = escape.match(s); m.hasMatch(); m = escape.match(s, m.capturedStart() + 1))
        s.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toUShort(nullptr, 16)));
    return s;
}

// No authority from "from" on keeps "user-info@", and nothing from there on
// is a query or fragment.
void checkRedactedFrom(const QString &s, int from)
{
    for (int i = from; i < s.size(); ++i)
        FUZZ_CHECK(s[i] != QLatin1Char('?') && s[i] != QLatin1Char('#'));
    if (from == 0) {
        // A scheme-relative URL, after leading blanks.
        int i = 0;
        while (i < s.size() && s[i].unicode() <= 0x20)
            ++i;
        const int slashes = i;
        while (i < s.size() && (s[i] == QLatin1Char('/') || s[i] == QLatin1Char('\\')))
            ++i;
        if (i - slashes >= 2)
            checkAuthority(s, i, true);
    }
    for (int colon = s.indexOf(QLatin1Char(':'), from); colon >= 0; colon = s.indexOf(QLatin1Char(':'), colon + 1)) {
        bool special = false;
        const int start = authorityAfter(s, colon, &special);
        if (start >= 0)
            checkAuthority(s, start, special);
    }
}

void run(const QString &in)
{
    // A literal "\\x09" in the value would read as an escaped tab.
    const bool unescapable = in.contains(QLatin1String("\\x"));

    const QString url = vlog::url(in);
    checkClean(url);
    if (!unescapable)
        checkRedactedFrom(asBrowserReads(url), 0);

    const QString text = vlog::text(in);
    checkClean(text);
    const QString textRead = asBrowserReads(text);
    const int start = firstUrl(textRead);
    if (start >= 0 && !unescapable)
        checkRedactedFrom(textRead, start);
    // Short plain texts without a URL pass unchanged.
    bool plain = firstUrl(in) < 0 && in.size() <= vlog::kMaxValueLength;
    for (const QChar c : in)
        plain = plain && c.unicode() >= 0x20 && c.unicode() != 0x7f && !c.isSurrogate();
    if (plain)
        FUZZ_CHECK(text == in);

    // A host keeps nothing up to an "@".
    const QString host = vlog::host(in);
    checkClean(host);
    FUZZ_CHECK(!host.contains(QLatin1Char('@')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    // As UTF-8 (invalid sequences become replacement characters) and as raw
    // UTF-16, which may hold unpaired surrogates.
    run(QString::fromUtf8(bytes, int(size)));
    run(QString(reinterpret_cast<const QChar *>(data), int(size / 2)));
    return 0;
}
