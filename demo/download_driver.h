/*
 * Connects to a view known only as a QObject and keeps the outcome for polling: the caller runs
 * events until ended() is true, then reads complete() and path().
 */
#pragma once
// The demo host's download handling: every offered download goes into one
// folder; progress is printed.

#include "hostapi/webview_values.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class DownloadDriver : public QObject {
    Q_OBJECT
public:
    DownloadDriver(QObject *view, const QString &folder, QObject *parent);

    bool ended() const { return m_ended; }
    bool complete() const { return m_complete; }
    // Empty until a download has ended.
    QString path() const { return m_path; }

public slots:
    void onBeforeDownload(const VxWebViewDownloadItem &item, const QString &suggestedName,
                          const QSharedPointer<VxWebViewBeforeDownloadCallback> &callback);
    void onDownloadUpdated(const VxWebViewDownloadItem &item,
                           const QSharedPointer<VxWebViewDownloadItemCallback> &callback);

private:
    QString m_folder;
    QString m_path;
    // Set on completion and on cancelling alike; m_complete tells the two apart and has meaning
    // only once this is true.
    bool m_ended = false;
    bool m_complete = false;
};
