#pragma once
// Prints every signal of an object with its arguments, as the host sees them.

#include <QObject>
#include <QString>
#include <QVector>

class SignalPrinter : public QObject {
public:
    SignalPrinter(QObject *source, const QString &label, QObject *parent = nullptr);

    int qt_metacall(QMetaObject::Call call, int id, void **argv) override;

    // Names of the signals seen so far, in arrival order.
    const QStringList &seen() const { return m_seen; }

private:
    QObject *m_source;
    QString m_label;
    QVector<int> m_signalIndexes;  // local slot k ← source signal m_signalIndexes[k]
    QStringList m_seen;
};
