// Log redaction of URLs and texts from a page or the host.
#include "fuzz/fuzz_check.h"
#include "objectmodel/log_redact.h"

#include <cstddef>
#include <cstdint>

namespace {

const QLatin1String kMark("://");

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

// No authority after from keeps "user-info@", and nothing after from is a
// query or fragment.
void checkRedactedFrom(const QString &out, int from)
{
    for (int i = from; i < out.size(); ++i)
        FUZZ_CHECK(out[i] != QLatin1Char('?') && out[i] != QLatin1Char('#'));
    for (int mark = out.indexOf(kMark, from); mark >= 0; mark = out.indexOf(kMark, mark + 1)) {
        for (int i = mark + kMark.size(); i < out.size() && out[i] != QLatin1Char('/') && out[i] != QLatin1Char('\\');
             ++i)
            FUZZ_CHECK(out[i] != QLatin1Char('@'));
    }
}

void run(const QString &in)
{
    const QString url = vlog::url(in);
    checkClean(url);
    checkRedactedFrom(url, 0);

    const QString text = vlog::text(in);
    checkClean(text);
    const int mark = text.indexOf(kMark);
    if (mark >= 0)
        checkRedactedFrom(text, mark);
    // Short plain texts without a URL pass unchanged.
    bool plain = in.indexOf(kMark) < 0 && in.size() <= vlog::kMaxValueLength;
    for (const QChar c : in)
        plain = plain && c.unicode() >= 0x20 && c.unicode() != 0x7f && !c.isSurrogate();
    if (plain)
        FUZZ_CHECK(text == in);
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
