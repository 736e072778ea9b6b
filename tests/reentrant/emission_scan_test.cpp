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

// Relative to VCEF_SOURCE_DIR, with forward slashes, to match the paths built in the scan. This
// file is exempt from the emit-word check alone; relays and calls by name are still reported in
// it.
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
    // Starting at methodOffset leaves out inherited signals such as QObject's destroyed. Overloads
    // share one entry, because the set holds bare names.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            names.insert(QString::fromLatin1(m.name()));
    }
    return names;
}

// Connections whose receiving end is one of the view's signals: a
// signal-to-signal relay raises it outside the emitter. The text is the
// file's code; each hit is named by its line.
QStringList relaysInto(const QString &code, const QSet<QString> &signalNames, const QString &relative)
{
    // The word boundary lets QObject::connect( match but keeps disconnect( out.
    static const QRegularExpression connectCall(QStringLiteral(R"(\bconnect\s*\()"));
    static const QRegularExpression bySignal(QStringLiteral(R"(^SIGNAL\s*\(\s*(\w+))"));
    static const QRegularExpression byPointer(QStringLiteral(R"(^&\s*VxCefWebView\s*::\s*(\w+)$)"));
    QStringList found;
    QRegularExpressionMatchIterator it = connectCall.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The arguments at the call's own depth.
        QStringList arguments;
        QString current;
        int depth = 0;
        // The scan starts just past the opening bracket at depth 0. Commas inside nested brackets
        // stay in their argument, so connect(a, f(b, c), d, e) gives four: a, f(b, c), d and e. A
        // closing bracket at depth 0 ends the call.
        for (int i = m.capturedEnd(); i < code.size(); ++i) {
            const QChar c = code.at(i);
            if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
                ++depth;
            } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
                if (depth == 0) {
                    arguments << current.trimmed();
                    break;
                }
                --depth;
            } else if (c == QLatin1Char(',') && depth == 0) {
                arguments << current.trimmed();
                current.clear();
                continue;
            }
            current += c;
        }
        // The receiving signal is the fourth argument; the three-argument form with a functor has
        // none.
        if (arguments.size() < 4)
            continue;
        QRegularExpressionMatch target = bySignal.match(arguments.at(3));
        if (!target.hasMatch())
            target = byPointer.match(arguments.at(3));
        // Adding one to the newlines before the call gives the line where the call starts, even
        // when its target stands on a later line.
        if (target.hasMatch() && signalNames.contains(target.captured(1)))
            found << QStringLiteral("%1:%2 (relay)").arg(relative).arg(code.left(m.capturedStart()).count(QLatin1Char('\n')) + 1);
    }
    return found;
}

TEST(SignalEmission, TheRelayScanSeesBothConnectForms)
{
    const QSet<QString> names{QStringLiteral("retryRestorePage")};
    const QString code = QStringLiteral("connect(page, SIGNAL(reload()), this, SIGNAL(retryRestorePage()));\n"
                                        "connect(page, &Page::reload, view,\n    &VxCefWebView::retryRestorePage);\n"
                                        "connect(page, &Page::reload, this, [this] { relay(); });\n"
                                        "connect(view, &VxCefWebView::retryRestorePage, this, &P::restore);\n");
    EXPECT_EQ(relaysInto(code, names, QStringLiteral("f")),
              (QStringList{QStringLiteral("f:1 (relay)"), QStringLiteral("f:2 (relay)")}));
}

TEST(SignalEmission, OnlyTheEmitterRaisesTheViewsSignals)
{
    const QSet<QString> signalNames = viewSignalNames();
    // With an empty name set the relay and by-name checks could match nothing, and the test would
    // pass without checking them.
    ASSERT_GT(signalNames.size(), 40);
    static const QRegularExpression emitWord(QStringLiteral(R"(\b(emit|Q_EMIT)\b)"));
    // Captures the first quoted word after the call's opening bracket, which is where invokeMethod
    // is given the method's name.
    static const QRegularExpression byName(QStringLiteral(R"re(invokeMethod\s*\([^"]*"(\w+)")re"));
    int files = 0;
    QStringList found;
    for (const QString &folder : vtest::moduleFolders()) {
        QDirIterator it(QStringLiteral(VCEF_SOURCE_DIR "/") + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The extra one drops the slash after the source folder.
            const QString relative = path.mid(int(qstrlen(VCEF_SOURCE_DIR)) + 1);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            ++files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            QStringList code;
            for (const QString &line : lines)
                code << codeOnly(line);
            // The lines are joined again so that a connect spread over several lines is seen
            // whole. Blanking keeps one entry per source line, so the reported numbers stay true.
            found << relaysInto(code.join(QLatin1Char('\n')), signalNames, relative);
            for (int n = 0; n < lines.size(); ++n) {
                const QString where = QStringLiteral("%1:%2").arg(relative).arg(n + 1);
                if (relative != kEmitter && codeOnly(lines[n]).contains(emitWord))
                    found << where;
                // This check reads the raw line, because codeOnly would have blanked the very name
                // it looks for.
                const QRegularExpressionMatch m = byName.match(lines[n]);
                if (m.hasMatch() && signalNames.contains(m.captured(1)))
                    found << where + QStringLiteral(" (by name)");
            }
        }
    }
    // Guards against a wrong folder or filter, with which the scan would read little or nothing
    // and still find no offence.
    EXPECT_GT(files, 50);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
