// Drag texts from outside the page: the HTML clipboard text Qt hands over,
// "text/x-moz-url" bytes and engine file names.
#include "fuzz/fuzz_check.h"
#include "osr/vxcefosrdragdata.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

bool plain(const QString &s)
{
    for (const QChar c : s)
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('\n') || c == QLatin1Char(':'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = QString::fromUtf8(bytes);

    // The fragment and the base URL are pieces of the text, never more.
    const vxosr::HtmlFragment html = vxosr::parseHtmlFragment(text);
    FUZZ_CHECK(html.fragment.isEmpty() || text.contains(html.fragment));
    FUZZ_CHECK(html.baseUrl.isEmpty() || text.contains(html.baseUrl));
    FUZZ_CHECK(!html.baseUrl.contains(QLatin1Char('\n')));

    // A link is exactly two lines.
    const vxosr::MozUrl link = vxosr::parseMozUrl(bytes);
    if (link.ok)
        FUZZ_CHECK(!link.url.contains(QLatin1Char('\n')) && !link.title.contains(QLatin1Char('\n')));

    // What the engine side writes reads back unchanged.
    const int half = text.size() / 2;
    const QString fragment = text.left(half);
    const QString base = text.mid(half);
    if (plain(fragment) && plain(base) && !fragment.isEmpty()) {
        const QString clipboard = vxosr::htmlClipboardText(fragment, base);
        const vxosr::HtmlFragment back = vxosr::parseHtmlFragment(clipboard);
        FUZZ_CHECK(back.fragment == fragment);
        FUZZ_CHECK(back.baseUrl == (base.isEmpty() ? QString() : base + QLatin1Char('\r')));
    }

    // An accepted file name is an absolute path without a zero.
    if (vxosr::isAcceptableLocalPath(text))
        FUZZ_CHECK(text.startsWith(QLatin1Char('/')) && !text.contains(QChar(0)));
    return 0;
}
