#include "demo/signal_printer.h"

#include <QDebug>
#include <QMetaMethod>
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
    const QVariant v(type, arg);
    if (v.canConvert<QString>() && type != QMetaType::QStringList)
        return v.toString().isNull() ? QStringLiteral("\"\"") : QStringLiteral("\"%1\"").arg(v.toString());
    if (type == QMetaType::QStringList)
        return QStringLiteral("[%1]").arg(v.toStringList().join(QStringLiteral(", ")));
    return QStringLiteral("<%1>").arg(QString::fromLatin1(QMetaType::typeName(type)));
}
} // namespace

int SignalPrinter::qt_metacall(QMetaObject::Call call, int id, void **argv)
{
    id = QObject::qt_metacall(call, id, argv);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id < m_signalIndexes.size()) {
        const QMetaMethod signal = m_source->metaObject()->method(m_signalIndexes[id]);
        QStringList args;
        for (int p = 0; p < signal.parameterCount(); ++p)
            args << describe(signal.parameterType(p), argv[p + 1]);
        const QString name = QString::fromLatin1(signal.name());
        m_seen << name;
        std::printf("%s %s(%s)\n", qPrintable(m_label), qPrintable(name), qPrintable(args.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
    return id - m_signalIndexes.size();
}
