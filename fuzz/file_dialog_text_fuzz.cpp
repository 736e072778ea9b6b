// The filter texts of a page's accepted types, and the check of a page's
// folder path before anything opens it.
#include "fuzz/fuzz_check.h"
#include "webview/file_dialog_text.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), int(size / 2));
    // Accepted types arrive as a list; a newline separates them here.
    const QStringList accept = text.split(QLatin1Char('\n'));

    const QString cloud = vxcef::fileDialogFilters(accept);
    FUZZ_CHECK(cloud.endsWith(QStringLiteral(";;")) || accept.isEmpty());
    const QString save = vxcef::saveDialogFilters(accept);
    FUZZ_CHECK(save.startsWith(QStringLiteral("All files (*.*);;")));

    if (!vxcef::pageFolderRefusal(text)) {
        QString slashed = text;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        FUZZ_CHECK(!slashed.startsWith(QStringLiteral("//")));
        FUZZ_CHECK(!slashed.split(QLatin1Char('/')).contains(QStringLiteral("..")));
    }
    QString refusal;
    const QString folder = vxcef::pageFolder(text, &refusal);
    FUZZ_CHECK(folder.isEmpty() != refusal.isEmpty());
    return 0;
}
