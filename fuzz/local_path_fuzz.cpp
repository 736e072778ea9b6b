// The URL-to-path rules of a file mapping: whatever the URL, a path that is
// not refused begins with the mapped directory and names nothing above it.
#include "fuzz/fuzz_check.h"
#include "resources/vceflocalfileresources.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Prefix and URL tail separated by the first NUL byte.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int cut = bytes.indexOf('\0');
    const QString prefix = cut < 0 ? QStringLiteral("app://res/") : QString::fromUtf8(bytes.left(cut));
    const QString tail = QString::fromUtf8(cut < 0 ? bytes : bytes.mid(cut + 1));
    const QString directory = QStringLiteral("/site");
    const VDirectoryProviderWrapper provider(prefix.toStdString(), directory.toStdString());

    for (const QString &url : {prefix + tail, tail}) {
        const QString path = provider.resolve(url);
        if (path.isEmpty())
            continue;
        FUZZ_CHECK(path.startsWith(QStringLiteral("/site/")));
        const QString relative = path.mid(6);
        FUZZ_CHECK(!relative.contains(QChar(0)));
        for (const QString &text : {relative, QUrl::fromPercentEncoding(relative.toUtf8())}) {
            QString normal = text;
            normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
            FUZZ_CHECK(!normal.startsWith(QLatin1Char('/')));
            for (const QString &segment : normal.split(QLatin1Char('/'))) {
                FUZZ_CHECK(segment != QLatin1String(".."));
                FUZZ_CHECK(!segment.contains(QLatin1Char(':')));
            }
        }
    }
    return 0;
}
