// Every call by name that the client handler makes on the proxy names a
// slot that exists with exactly the argument type spellings it passes; Qt
// resolves these at run time only, so a misspelt one would fail silently
// in use. The calls are read from the handler's sources.
#include "browserhost/vxqtcefproxy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Call {
    QString where;      // file:line
    QByteArray method;  // slot name
    QList<QByteArray> argTypes;
    QByteArray returnType;  // empty without Q_RETURN_ARG
};

// The text between the '(' at open and its matching ')'.
QString balanced(const QString &text, int open)
{
    int depth = 0;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {  // skip string literals
            for (++i; i < text.size() && text.at(i) != QLatin1Char('"'); ++i)
                if (text.at(i) == QLatin1Char('\\'))
                    ++i;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return text.mid(open + 1, i - open - 1);
    }
    return QString();
}

// The first macro argument: the type, up to a comma outside <>.
QByteArray typeArgument(const QString &inner)
{
    int angle = 0;
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == QLatin1Char('<'))
            ++angle;
        else if (c == QLatin1Char('>'))
            --angle;
        else if (c == QLatin1Char(',') && angle == 0)
            return inner.left(i).simplified().toLatin1();
    }
    return inner.simplified().toLatin1();
}

QVector<Call> handlerCalls()
{
    QVector<Call> calls;
    const QRegularExpression callStart(
        QStringLiteral("\\b(queueToProxy|callProxyAndWait|readFromProxy|invokeAndWait|invokeQueued|QMetaObject::invokeMethod)\\s*\\("));
    const QRegularExpression literal(QStringLiteral("\"([A-Za-z_][A-Za-z0-9_]*)\""));
    const QRegularExpression macro(QStringLiteral("\\b(Q_ARG|Q_RETURN_ARG)\\s*\\("));
    const QRegularExpression namedArgument(QStringLiteral("\\bQArgument<[^\"]*>\\s*\\(\\s*\"([^\"]+)\""));
    // The off-screen handler reaches the same proxy from osr/.
    for (const QString &folder : {QStringLiteral("/handler"), QStringLiteral("/osr")}) {
    const QDir dir(QStringLiteral(VCEF_SOURCE_DIR) + folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto it = callStart.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int open = m.capturedEnd() - 1;
            const QString inner = balanced(text, open);
            const QRegularExpressionMatch lit = literal.match(inner);
            if (!lit.hasMatch())
                continue;  // a function object or a slot name held in a variable
            Call call;
            call.where = QStringLiteral("%1:%2").arg(name).arg(text.left(m.capturedStart()).count(QLatin1Char('\n')) + 1);
            call.method = lit.captured(1).toLatin1();
            // Q_ARG(type, value), or QArgument<T &>("type", value) where the
            // type holds a comma the macro cannot take; in argument order.
            QMap<int, QByteArray> ordered;
            auto args = macro.globalMatch(inner);
            while (args.hasNext()) {
                const QRegularExpressionMatch a = args.next();
                const QByteArray type = typeArgument(balanced(inner, a.capturedEnd() - 1));
                if (a.captured(1) == QLatin1String("Q_RETURN_ARG"))
                    call.returnType = type;
                else
                    ordered.insert(a.capturedStart(), type);
            }
            auto named = namedArgument.globalMatch(inner);
            while (named.hasNext()) {
                const QRegularExpressionMatch a = named.next();
                ordered.insert(a.capturedStart(), QMetaObject::normalizedType(a.captured(1).toLatin1().constData()));
            }
            call.argTypes = ordered.values();
            calls << call;
        }
    }
    }
    return calls;
}

TEST(HandlerSourceScan, EveryNamedCallReachesAProxySlot)
{
    const QVector<Call> calls = handlerCalls();
    // The handler reaches the proxy through these calls in many places; an
    // empty scan means the scan itself broke.
    ASSERT_GE(calls.size(), 20);

    const QMetaObject *mo = &VxQtCefProxy::staticMetaObject;
    for (const Call &call : calls) {
        QByteArray sig = call.method + '(';
        for (int i = 0; i < call.argTypes.size(); ++i)
            sig += (i ? "," : "") + call.argTypes.at(i);
        sig += ')';
        const QByteArray normalized = QMetaObject::normalizedSignature(sig.constData());
        const int index = mo->indexOfMethod(normalized.constData());
        EXPECT_GE(index, mo->methodOffset()) << call.where.toStdString() << ": no proxy slot " << normalized.constData();
        if (index < 0 || call.returnType.isEmpty())
            continue;
        EXPECT_EQ(QMetaObject::normalizedType(mo->method(index).typeName()),
                  QMetaObject::normalizedType(call.returnType.constData()))
            << call.where.toStdString() << ": " << normalized.constData();
    }
}

} // namespace
