// The signals of the web view leave the module in one place only, the
// emitter that tells its caller whether the view survived
// (webview/vxcefwebview_emit.h). A signal raised anywhere else, directly or
// by name through invokeMethod, would let a receiver destroy the view under
// a caller that does not know; the module's sources are read for any.
#include "webview/vxcefwebview.h"
#include "tests/support/module_folders.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

const QString kEmitter = QStringLiteral("webview/vxcefwebview_emit.h");

// The line with string literals and line comments blanked.
QString codeOnly(const QString &line)
{
    static const QRegularExpression literal(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    QString code = line;
    code.replace(literal, QStringLiteral("\"\""));
    const int comment = code.indexOf(QStringLiteral("//"));
    return comment < 0 ? code : code.left(comment);
}

QSet<QString> viewSignalNames()
{
    QSet<QString> names;
    const QMetaObject &meta = VxCefWebView::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            names.insert(QString::fromLatin1(m.name()));
    }
    return names;
}

TEST(SignalEmission, OnlyTheEmitterRaisesTheViewsSignals)
{
    const QSet<QString> signalNames = viewSignalNames();
    ASSERT_GT(signalNames.size(), 40);
    static const QRegularExpression emitWord(QStringLiteral(R"(\b(emit|Q_EMIT)\b)"));
    static const QRegularExpression byName(QStringLiteral(R"re(invokeMethod\s*\([^"]*"(\w+)")re"));
    int files = 0;
    QStringList found;
    for (const QString &folder : vtest::moduleFolders()) {
        QDirIterator it(QStringLiteral(VCEF_SOURCE_DIR "/") + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(int(qstrlen(VCEF_SOURCE_DIR)) + 1);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            ++files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int n = 0; n < lines.size(); ++n) {
                const QString where = QStringLiteral("%1:%2").arg(relative).arg(n + 1);
                if (relative != kEmitter && codeOnly(lines[n]).contains(emitWord))
                    found << where;
                const QRegularExpressionMatch m = byName.match(lines[n]);
                if (m.hasMatch() && signalNames.contains(m.captured(1)))
                    found << where + QStringLiteral(" (by name)");
            }
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
