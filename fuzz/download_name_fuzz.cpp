// The bare file name a page-given download name becomes, and the paths a
// host may continue a download to.
#include "fuzz/fuzz_check.h"
#include "handler/download_name.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

bool forbidden(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || u == 0x7F || QStringLiteral("<>:\"/\\|?*").contains(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Names arrive as UTF-16 from the engine; odd bytes make lone surrogates too.
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), int(size / 2));
    const QString safe = vxcef::safeDownloadFileName(name);

    FUZZ_CHECK(!safe.isEmpty());
    FUZZ_CHECK(safe.size() <= vxcef::kMaxFileNameLength);
    for (QChar c : safe)
        FUZZ_CHECK(!forbidden(c));
    for (int i = 0; i < safe.size(); ++i) {
        if (safe.at(i).isHighSurrogate())
            FUZZ_CHECK(i + 1 < safe.size() && safe.at(++i).isLowSurrogate());
        else
            FUZZ_CHECK(!safe.at(i).isLowSurrogate());
    }
    FUZZ_CHECK(!safe.startsWith(QLatin1Char('.')) && !safe.startsWith(QLatin1Char(' ')));
    FUZZ_CHECK(!safe.endsWith(QLatin1Char('.')) && !safe.endsWith(QLatin1Char(' ')));
    // Windows drops trailing spaces of the stem before it looks for a device.
    QString stem = safe.section(QLatin1Char('.'), 0, 0).toUpper();
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    FUZZ_CHECK(stem != QLatin1String("CON") && stem != QLatin1String("NUL") && stem != QLatin1String("PRN") &&
               stem != QLatin1String("AUX"));
    FUZZ_CHECK(vxcef::safeDownloadFileName(safe) == safe);

    // A path that passes never climbs out of its folder.
    if (vxcef::acceptableDownloadPath(name) && !name.isEmpty()) {
        const QString slashed = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        FUZZ_CHECK(!slashed.split(QLatin1Char('/')).contains(QStringLiteral("..")));
        FUZZ_CHECK(!name.contains(QChar(0)));
    }
    return 0;
}
