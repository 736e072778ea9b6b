/*
 * Answers download offers from a view by continuing them into a fixed folder, and records how the
 * download ended. The constructor connects the slots; after that the view's signals drive
 * everything.
 */
#include "demo/download_driver.h"

#include <QDir>

#include <cstdio>

DownloadDriver::DownloadDriver(QObject *view, const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder)
{
    // The connection is made by signature text and checked at run time, so the parameter types
    // must match the signal's. Qt normalises const references, which lets the slots declare them
    // although the text here shows plain values.
    connect(view, SIGNAL(beforeDownload(VxWebViewDownloadItem, QString, QSharedPointer<VxWebViewBeforeDownloadCallback>)),
            this, SLOT(onBeforeDownload(VxWebViewDownloadItem, QString, QSharedPointer<VxWebViewBeforeDownloadCallback>)));
    connect(view, SIGNAL(downloadUpdated(VxWebViewDownloadItem, QSharedPointer<VxWebViewDownloadItemCallback>)),
            this, SLOT(onDownloadUpdated(VxWebViewDownloadItem, QSharedPointer<VxWebViewDownloadItemCallback>)));
}

void DownloadDriver::onBeforeDownload(const VxWebViewDownloadItem &item, const QString &suggestedName,
                                      const QSharedPointer<VxWebViewBeforeDownloadCallback> &callback)
{
    const QString target = QDir(m_folder).filePath(suggestedName);
    std::printf("download %u offered as \"%s\" (%lld bytes), continued to %s\n", item.id, qPrintable(suggestedName),
                static_cast<long long>(item.totalBytes), qPrintable(target));
    // Answered inside the slot, so the download goes on without asking the user.
    callback->continueDownload(target, false);
}

void DownloadDriver::onDownloadUpdated(const VxWebViewDownloadItem &item,
                                       const QSharedPointer<VxWebViewDownloadItemCallback> &)
{
    std::printf("download %u: %lld of %lld bytes (%lld%%)%s%s\n", item.id, static_cast<long long>(item.receivedBytes),
                static_cast<long long>(item.totalBytes), static_cast<long long>(item.percentComplete),
                item.isComplete ? ", complete" : "", item.isCanceled ? ", canceled" : "");
    // Progress notices leave the state alone; a cancelled download sets m_ended with m_complete
    // false, so a waiting caller stops early and can tell it failed.
    if (item.isComplete || item.isCanceled) {
        m_ended = true;
        m_complete = item.isComplete;
        m_path = item.fullPath;
    }
}
