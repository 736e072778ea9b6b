#pragma once
// The module's source folders, from the top layer down, for the tests that
// read the module's sources.

#include <QString>
#include <QStringList>

namespace vtest {

inline const QStringList &moduleFolders()
{
    static const QStringList folders = {
        QStringLiteral("entry"),     QStringLiteral("webview"), QStringLiteral("handler"),
        QStringLiteral("osr"),       QStringLiteral("browserhost"), QStringLiteral("resources"),
        QStringLiteral("trace"),     QStringLiteral("objectmodel"),
    };
    return folders;
}

} // namespace vtest
