// What a page can put into a shell launch and a pop-up frame name: the
// scheme test, the shell's file argument, the host's command URLs and the
// focus part of a clone's name.
#include "fuzz/fuzz_check.h"
#include "handler/external_protocol_text.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

bool breaksCommandLine(ushort u)
{
    return u == ' ' || u == '"' || u == '\'' || u == '<' || u == '>' || u == '^' || u == '|' || u < 0x20
        || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    if (vxprotocol::isSchemeSyntax(text)) {
        FUZZ_CHECK(!text.isEmpty());
        for (const QChar c : text)
            FUZZ_CHECK(c.unicode() < 0x80 && c != QLatin1Char(':') && c != QLatin1Char(' '));
    }

    // One argument whatever the page wrote.
    const QString argument = vxprotocol::shellFileArgument(text);
    for (const QChar c : argument)
        FUZZ_CHECK(!breaksCommandLine(c.unicode()));
    FUZZ_CHECK(QByteArray::fromPercentEncoding(argument.toUtf8()) == text.toUtf8() || text.contains(QLatin1Char('%')));

    // The page URL inside the command URL adds no parameter of its own.
    const QString command = vxprotocol::documentCentreCommand(text);
    const int params = command.indexOf(QLatin1String("params="));
    FUZZ_CHECK(params >= 0);
    const QString carried = command.mid(params + 7);
    FUZZ_CHECK(!carried.contains(QLatin1Char('&')) && !carried.contains(QLatin1Char('=')));
    FUZZ_CHECK(QByteArray::fromPercentEncoding(carried.toLatin1()) == text.toUtf8());

    const QString cloud = vxprotocol::cloudServiceCommand(text);
    FUZZ_CHECK(QByteArray::fromBase64(cloud.mid(cloud.indexOf(QLatin1String("params=")) + 7).toLatin1()) == text.toUtf8());

    const vxprotocol::FocusPart focus = vxprotocol::focusPartOf(text);
    FUZZ_CHECK(!focus.parsed || focus.present);
    return 0;
}
