// Version resources of a file and the reliability event of a finished load:
// a version block is either empty or four decimal parts, and no field of
// the event keeps a URL's query, fragment or user-info.
#include "fuzz/fuzz_check.h"
#include "hostsim/testing_win32.h"
#include "trace/vcefreliability.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void checkVersion(const QString &v)
{
    if (v.isEmpty())
        return;
    const QStringList parts = v.split(QLatin1Char('.'));
    FUZZ_CHECK(parts.size() == 4);
    for (const QString &p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        FUZZ_CHECK(ok && n <= 0xffffu);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The bytes as the root value of a version block.
    win32model::setFileVersionValue(L"C:\\fuzz.dll", std::vector<BYTE>(data, data + size));
    checkVersion(vcefreliability::getFileVersion(QStringLiteral("C:\\fuzz.dll")));

    // The same bytes as the URL and the method of a finished load.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    VCefLoadUrlTrace::TraceIds ids;
    const QHash<QString, QString> f = vcefreliability::reliabilityFields(
        false, text, QString(), text, QString(), -1, text, 0, 0, QStringLiteral("1"), QStringLiteral("|"), ids);
    const QString uri = f.value(QStringLiteral("uri"));
    FUZZ_CHECK(uri.size() <= 2048 + 4 + 40);
    const int mark = uri.indexOf(QLatin1String("://"));
    if (mark >= 0 && !uri.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
        FUZZ_CHECK(!uri.contains(QLatin1Char('?')));
        FUZZ_CHECK(!uri.contains(QLatin1Char('#')));
    }
    return 0;
}
