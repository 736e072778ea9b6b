// Error, certificate and time names of values the engine reports, and the
// resource path cut of URLs.
#include "fuzz/fuzz_check.h"
#include "handler/vxcefhandler_names.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int32_t code = 0;
    uint32_t status = 0;
    JSApiTime time;
    if (size >= sizeof code + sizeof status + sizeof time) {
        std::memcpy(&code, data, sizeof code);
        std::memcpy(&status, data + sizeof code, sizeof status);
        std::memcpy(&time, data + sizeof code + sizeof status, sizeof time);
    }

    const QString error = VxCefHandlerNames::netErrorToString(code);
    FUZZ_CHECK(error == QLatin1String("UnknownError") || error.startsWith(QLatin1String("ERR_")));

    // Names of set bits only; bits without a name add nothing.
    const QString cert = VxCefHandlerNames::certStatusToString(status);
    FUZZ_CHECK(status != 0 || cert == QLatin1String("CERT_STATUS_NONE"));
    if (status != 0 && !cert.isEmpty()) {
        for (const QString &name : cert.split(QLatin1Char('|')))
            FUZZ_CHECK(name.startsWith(QLatin1String("CERT_STATUS_")) && name != QLatin1String("CERT_STATUS_NONE"));
    }

    // The engine service converts; the text only tells 0 apart.
    const QString text = VxCefHandlerNames::timeText(time, int64_t(code));
    FUZZ_CHECK((code == 0) == (text == QLatin1String("Unspecified")));

    const QString url = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QString path = VxCefHandlerNames::urlWithoutQuery(url);
    FUZZ_CHECK(url.startsWith(path));
    FUZZ_CHECK(!path.contains(QLatin1Char('?')) && !path.contains(QLatin1Char('#')));
    FUZZ_CHECK(path.size() == url.size() || url[path.size()] == QLatin1Char('?') || url[path.size()] == QLatin1Char('#'));
    return 0;
}
