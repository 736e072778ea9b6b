/*
 * Logs an object's signals without a slot for every signature. The constructor connects them to
 * made-up method numbers just past QObject's own. On emission, qt_metacall turns such a number
 * back into the source signal, formats the raw arguments by their meta types, prints a line and
 * records the name.
 */
#include "demo/signal_printer.h"

#include <QDebug>
#include <QMetaMethod>
#include <QUrl>
#include <QVariant>

#include <cstdio>

SignalPrinter::SignalPrinter(QObject *source, const QString &label, QObject *parent)
    : QObject(parent), m_source(source), m_label(label)
{
    const QMetaObject *mo = source->metaObject();
    // Only the web view's own signals, not QWidget's.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        if (mo->method(i).methodType() != QMetaMethod::Signal)
            continue;
        // Without Q_OBJECT, metaObject() is QObject's, so the signal stored at index k gets
        // QObject's method count + k. A failed connect stores nothing and leaves its number to the
        // next signal.
        const int localSlot = metaObject()->methodCount() + m_signalIndexes.size();
        if (QMetaObject::connect(source, i, this, localSlot, Qt::DirectConnection))
            m_signalIndexes.push_back(i);
    }
}

namespace {
QString describe(int type, void *arg)
{
    if (type == QMetaType::UnknownType || !arg)
        return QStringLiteral("?");
    switch (type) {
    case QMetaType::Bool:
        return *static_cast<bool *>(arg) ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return QVariant(type, arg).toString();
    case QMetaType::QString:
        return QStringLiteral("\"%1\"").arg(*static_cast<QString *>(arg));
    case QMetaType::QUrl:
        return QStringLiteral("\"%1\"").arg(static_cast<QUrl *>(arg)->toString());
    case QMetaType::QStringList:
        return QStringLiteral("[%1]").arg(static_cast<QStringList *>(arg)->join(QStringLiteral(", ")));
    default:
        return QStringLiteral("<%1>").arg(QString::fromLatin1(QMetaType::typeName(type)));
    }
}
} // namespace

int SignalPrinter::qt_metacall(QMetaObject::Call call, int id, void **argv)
{
    // QObject takes its own method count off the id; what remains is k, the index into
    // m_signalIndexes. A negative id means QObject handled the call.
    id = QObject::qt_metacall(call, id, argv);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < m_signalIndexes.size()) {
        const QMetaMethod signal = m_source->metaObject()->method(m_signalIndexes[id]);
        QStringList args;
        const QList<QByteArray> typeNames = signal.parameterTypes();
        for (int p = 0; p < signal.parameterCount(); ++p) {
            const int type = signal.parameterType(p);
            // argv[0] is reserved for the return value, so parameter p sits at argv[p + 1]. A type
            // unknown to the meta system prints as its declared name.
            args << (type == QMetaType::UnknownType ? QStringLiteral("<%1>").arg(QString::fromLatin1(typeNames.value(p)))
                                                    : describe(type, argv[p + 1]));
        }
        const QString name = QString::fromLatin1(signal.name());
        m_seen << name;
        std::printf("%s %s(%s)\n", qPrintable(m_label), qPrintable(name), qPrintable(args.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
    // Negative once handled here, as the metacall convention expects.
    return id - m_signalIndexes.size();
}
