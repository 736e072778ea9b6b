// The simulated engine's downloads: an offer on thread 0, real bytes written
// on thread 5 under a temporary name, progress reported on thread 0.

#include "hostsim/fake_download.h"

#include "hostapi/jsapicef_service.h"
#include "hostsim/engine_browser.h"
#include "hostsim/fake_browser.h"
#include "hostsim/locked.h"
#include "hostsim/testing_download.h"
#include "platform/bounded_records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <mutex>

namespace hostsim {
namespace engine {

namespace {

// Runs a download as a small state machine in one shared Download object. startDownload offers it
// to the client; Continue on the offer's callback reserves a target and queues step, which writes
// a chunk and queues itself again until the body ends, fails or stops. Once continued, Cancel,
// Pause and Resume only change the state and leave file work to the next step. Progress goes to
// the client as frozen snapshots and to the records that tests read. A download's mutex may be
// held when the controls' mutex is taken, never the reverse, and the client is called with neither
// held.
struct DownloadControls {
    std::mutex mutex;
    DownloadScript script;
    QString folder;
    uint32_t nextId = 1;
    QVector<DownloadRecord> records;
};

DownloadControls &downloadControls()
{
    static DownloadControls c;
    return c;
}

// Counts the offer and item callbacks not yet destroyed, so a test can tell whether a client still
// holds one.
std::atomic<int> g_liveCallbacks{0};

// fn runs under the controls' mutex, so it must not lock a download: Continue takes the two in the
// other order. An id whose record was cleared matches nothing and the update is dropped.
void updateDownloadRecord(uint32_t id, const std::function<void(DownloadRecord &)> &fn)
{
    withLock(downloadControls(), [&](DownloadControls &c) {
        for (DownloadRecord &r : c.records)
            if (r.id == id)
                fn(r);
    });
}

JSApiTime engineNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    JSApiTime t;
    t.year = now.date().year();
    t.month = now.date().month();
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other days
    // as they are.
    t.dayOfWeek = now.date().dayOfWeek() % 7;
    t.dayOfMonth = now.date().day();
    t.hour = now.time().hour();
    t.minute = now.time().minute();
    t.second = now.time().second();
    t.millisecond = now.time().msec();
    return t;
}

QString dispositionFileName(const QString &disposition)
{
    // filename* (RFC 5987: charset'language'percent-encoded) wins.
    static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*([^;]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch e = extended.match(disposition);
    if (e.hasMatch()) {
        const QString value = e.captured(1).trimmed();
        // Finds the second apostrophe, after which the encoded name starts: UTF-8''a%20b.txt has
        // them at 5 and 6, so the rest decodes to "a b.txt". With fewer than two the result is -1
        // and the plain form below is tried.
        const int quote = value.indexOf(QLatin1Char('\''), value.indexOf(QLatin1Char('\'')) + 1);
        if (quote > 0)
            return QUrl::fromPercentEncoding(value.mid(quote + 1).toLatin1());
    }
    // The star in "filename*=" keeps this pattern from matching the extended form. Inside quotes a
    // semicolon belongs to the name, so "a;b.txt" stays whole; unquoted text ends at the first
    // semicolon and is trimmed.
    static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*(\"([^\"]*)\"|[^;]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch p = plain.match(disposition);
    if (p.hasMatch())
        return p.captured(2).isNull() ? p.captured(1).trimmed() : p.captured(2);
    return QString();
}

QString suggestedNameFor(const QString &url, const QString &disposition)
{
    QString name = dispositionFileName(disposition);
    // A URL ending in a slash has no file name either, which leaves the fixed name below.
    if (name.isEmpty())
        name = QUrl(url).fileName(QUrl::FullyDecoded);
    return name.isEmpty() ? QStringLiteral("download") : name;
}

// The engine's own use of a page's name: its last component.
QString bareName(const QString &name)
{
    QString bare = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // These names would stand for a folder rather than a file in it.
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        bare = QStringLiteral("download");
    return bare;
}

// Where a download to path lands: path itself, or "name (n).ext" with the
// first n for which neither the file nor its temporary file exists. The
// temporary file is made here, so two downloads never pick the same name.
QString reserveTarget(const QString &path)
{
    const QFileInfo info(path);
    const QString dir = info.path();
    // Only the last dot splits the name: a.tar.gz gives "a.tar" and ".gz", so its second candidate
    // is "a.tar (1).gz".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // When no candidate can be reserved, for instance because the folder does not exist, the
    // result is empty and Continue cancels the download.
    for (int n = 0; n < 10000; ++n) {
        const QString candidate =
            n == 0 ? path : QStringLiteral("%1/%2 (%3)%4").arg(dir, base).arg(n).arg(suffix);
        if (QFileInfo::exists(candidate))
            continue;
        QFile part(candidate + QStringLiteral(".part"));
        // NewOnly makes the existence test and the creation one step. The empty file stays behind
        // when part closes, and step appends to it later.
        if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
    }
    return QString();
}

// One download; shared by its callbacks and the tasks that run it.
struct Download : std::enable_shared_from_this<Download> {
    // Fixed at the start.
    uint32_t id = 0;
    QString url;
    QString suggestedName;
    QString disposition;
    QString mimeType;
    QByteArray body;
    // A copy taken at the start, so a script set later does not change a download under way.
    DownloadScript script;
    JSApiTime startTime;
    qz_stdptr<IJSApiCefBrowser> browser;
    std::shared_ptr<PageState> page;

    std::mutex mutex;
    DownloadState state = DownloadState::Offered;  // mutex
    // Set by the first Continue and never cleared. From then on thread 5 does the cleanup after a
    // cancel.
    bool continued = false;                        // mutex
    // True while a posted step has not begun, which keeps one download from having two chains of
    // steps.
    bool stepQueued = false;                       // mutex
    QString target;                                // mutex
    // Bytes written and flushed so far, and so the offset in body of the next chunk.
    int64_t received = 0;                          // mutex
    int64_t speed = 0;                             // mutex
    JSApiTime endTime;                             // mutex
    QFile *file = nullptr;                         // thread 5

    // Runs when the last callback, item or task lets go, so no lock is needed. A download dropped
    // midway leaves no temporary file behind.
    ~Download()
    {
        // Closes the file before its removal, which Windows would refuse for an open one.
        delete file;
        if (!target.isEmpty() && state != DownloadState::Complete)
            QFile::remove(partPath());
    }
    QString partPath() const { return target + QStringLiteral(".part"); }
    // The real size, even when the script hides it from the client.
    int64_t total() const { return body.size(); }
};
using DownloadPtr = std::shared_ptr<Download>;

// What an item reports: the download as it was when the notice was made.
struct Snapshot {
    bool inProgress = false;
    bool complete = false;
    bool canceled = false;
    int64_t speed = 0;
    int32_t percent = 0;
    int64_t total = 0;
    int64_t received = 0;
    JSApiTime start;
    JSApiTime end;
    QString fullPath;
};

// The caller holds d.mutex. A paused download still counts as in progress; an offered one has none
// of the three flags set.
Snapshot snapshotLocked(const Download &d)
{
    Snapshot s;
    s.inProgress = d.state == DownloadState::Running || d.state == DownloadState::Paused;
    s.complete = d.state == DownloadState::Complete;
    s.canceled = d.state == DownloadState::Canceled;
    s.speed = d.speed;
    s.received = d.received;
    s.start = d.startTime;
    s.end = d.endTime;
    s.fullPath = d.target;
    if (d.script.sizeKnown) {
        s.total = d.total();
        // Whole percents, rounded down: 999 of 1000 bytes is 99. An empty body has nothing to
        // divide by, so it jumps from 0 to 100 on completion.
        s.percent = d.total() > 0 ? int32_t(d.received * 100 / d.total()) : (s.complete ? 100 : 0);
    } else {
        s.total = 0;
        // With the size hidden, -1 stands for unknown progress until the download completes.
        s.percent = s.complete ? 100 : -1;
    }
    return s;
}

// Answers from the snapshot and from fields fixed at the start, so its getters need no lock and do
// not change while the download goes on.
class DownloadItem final : public Fake<IJSApiCefDownloadItem> {
public:
    DownloadItem(DownloadPtr download, Snapshot snapshot) : m_d(std::move(download)), m_s(std::move(snapshot)) {}
    // Called once the client's handler returns. A client that kept the item sees IsValid turn
    // false, though the other getters still answer.
    void invalidate() { m_valid.store(false); }

    bool IsValid() override { record("IsValid"); return m_valid.load(); }
    bool IsInProgress() override { record("IsInProgress"); return m_s.inProgress; }
    bool IsComplete() override { record("IsComplete"); return m_s.complete; }
    bool IsCanceled() override { record("IsCanceled"); return m_s.canceled; }
    int64_t GetCurrentSpeed() override { record("GetCurrentSpeed"); return m_s.speed; }
    int32_t GetPercentComplete() override { record("GetPercentComplete"); return m_s.percent; }
    int64_t GetTotalBytes() override { record("GetTotalBytes"); return m_s.total; }
    int64_t GetReceivedBytes() override { record("GetReceivedBytes"); return m_s.received; }
    JSApiTime GetStartTime() override { record("GetStartTime"); return m_s.start; }
    JSApiTime GetEndTime() override { record("GetEndTime"); return m_s.end; }
    QString GetFullPath() override { record("GetFullPath"); return m_s.fullPath; }
    uint32_t GetId() override { record("GetId"); return m_d->id; }
    QString GetURL() override { record("GetURL"); return m_d->url; }
    QString GetOriginalUrl() override { record("GetOriginalUrl"); return m_d->url; }
    QString GetSuggestedFileName() override { record("GetSuggestedFileName"); return m_d->suggestedName; }
    QString GetContentDisposition() override { record("GetContentDisposition"); return m_d->disposition; }
    QString GetMimeType() override { record("GetMimeType"); return m_d->mimeType; }

private:
    const DownloadPtr m_d;
    const Snapshot m_s;
    std::atomic<bool> m_valid{true};
};

// Null once the page is closed, and the callers then drop their notice. The client is copied out
// so that calls into it run without the page's mutex.
qz_stdptr<IJSApiCefClient> clientOf(const Download &d)
{
    std::unique_lock<std::mutex> lock(d.page->mutex);
    return d.page->closed ? nullptr : d.page->client;
}

void scheduleStepLocked(const DownloadPtr &d, int64_t delayMs);

// Thread 0, later: OnDownloadUpdated with the download as it is now.
void notifyUpdate(const DownloadPtr &d);

// Each update brings a new one, but all of them steer the same Download, so one kept from an
// earlier update still works.
class ItemCallback final : public Fake<IJSApiCefDownloadItemCallback> {
public:
    explicit ItemCallback(DownloadPtr download) : m_d(std::move(download)) { ++g_liveCallbacks; }
    ~ItemCallback() override { --g_liveCallbacks; }

    void Cancel() override
    {
        control("Cancel", [](DownloadState s) { return s != DownloadState::Complete && s != DownloadState::Canceled; },
                DownloadState::Canceled);
    }
    void Pause() override
    {
        control("Pause", [](DownloadState s) { return s == DownloadState::Running; }, DownloadState::Paused);
    }
    void Resume() override
    {
        control("Resume", [](DownloadState s) { return s == DownloadState::Paused; }, DownloadState::Running);
    }

private:
    // From a state allowed, to the new one; thread 5 then goes on (resume)
    // or cleans up (cancel), and the change is reported.
    void control(const char *what, bool (*allowed)(DownloadState), DownloadState to)
    {
        record(what);
        // Noted before the state is checked, so the record lists refused calls as well.
        updateDownloadRecord(m_d->id, [what](DownloadRecord &r) { r.controls.push_back(QLatin1String(what)); });
        std::unique_lock<std::mutex> lock(m_d->mutex);
        if (!allowed(m_d->state))
            return;
        m_d->state = to;
        // A step already queued serves for this change, so a cancel may wait for that step's
        // delay. After a pause the step finds nothing to do and returns. Before Continue there is
        // no file to clean up, so the end is stamped here.
        if (m_d->continued)
            scheduleStepLocked(m_d, 0);
        else
            m_d->endTime = engineNow();
        // Copied while locked, because thread 5 may change the download as soon as the lock is
        // released.
        const bool offered = !m_d->continued;
        const DownloadState state = m_d->state;
        lock.unlock();
        updateDownloadRecord(m_d->id, [state](DownloadRecord &r) { r.state = state; });
        // A running download reports from thread 5 as it goes on or ends.
        if (offered || state == DownloadState::Paused)
            notifyUpdate(m_d);
    }

    const DownloadPtr m_d;
};

void notifyUpdate(const DownloadPtr &d)
{
    // Taken at the call and not at delivery, so each chunk's notice shows its own progress. The
    // caller must not hold d->mutex, which is not recursive.
    Snapshot snapshot;
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        snapshot = snapshotLocked(*d);
    }
    postToEngine(JSApiCef::TID_UI, [d, snapshot] {
        qz_stdptr<IJSApiCefClient> client = clientOf(*d);
        if (!client)
            return;
        qz_stdptr<DownloadItem> item;
        item.attach(new DownloadItem(d, snapshot));
        qz_stdptr<ItemCallback> callback;
        callback.attach(new ItemCallback(d));
        updateDownloadRecord(d->id, [](DownloadRecord &r) { ++r.updates; });
        client->OnDownloadUpdated(d->browser.get(), item.get(), callback.get());
        item->invalidate();
    });
}

// The caller holds d.mutex. Used by step on thread 5, and by Continue when no target could be
// reserved and no file was opened yet.
void endLocked(Download &d, DownloadState state)
{
    d.state = state;
    d.endTime = engineNow();
    d.speed = 0;
    // The file must be closed before the removal below. After completion the temporary file has
    // already been renamed, so there is none to remove.
    delete d.file;
    d.file = nullptr;
    if (state != DownloadState::Complete && !d.target.isEmpty())
        QFile::remove(d.partPath());
}

// Thread 5: one chunk, or the end.
void step(const DownloadPtr &d)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // Cleared first, or scheduling the next step further down would be refused.
    d->stepQueued = false;
    // Cancel only set the state; the file is closed and removed here, on the thread that writes
    // it.
    if (d->state == DownloadState::Canceled) {
        endLocked(*d, DownloadState::Canceled);
        lock.unlock();
        updateDownloadRecord(d->id, [](DownloadRecord &r) { r.state = DownloadState::Canceled; });
        notifyUpdate(d);
        return;
    }
    if (d->state != DownloadState::Running)
        return;  // paused: Resume schedules the next step

    bool failed = false;
    // Opened by the first step and kept open for the later ones. Append continues the empty file
    // that reserveTarget made.
    if (!d->file) {
        d->file = new QFile(d->partPath());
        if (!d->file->open(QIODevice::WriteOnly | QIODevice::Append))
            failed = true;
    }
    // At least one byte per step, so a chunk size of zero or less cannot stall the download, and
    // no more than what is left.
    int64_t n = std::min<int64_t>(std::max(1, d->script.chunkSize), d->total() - d->received);
    // Cuts the chunk to end at the failure point. With 1000 bytes, chunks of 400 and a failure
    // after 500, the steps write 400 and then 100, and the test below fails the download at 500.
    if (d->script.failAfterBytes >= 0)
        n = std::max<int64_t>(0, std::min(n, d->script.failAfterBytes - d->received));
    // Likewise ends a chunk on the stall point: chunks of 100 with a stall after 250 write 100,
    // 100 and 50.
    if (d->script.stallAfterBytes > d->received)
        n = std::min(n, d->script.stallAfterBytes - d->received);
    // Each chunk goes to disk before it is reported.
    if (!failed && n > 0 && (d->file->write(d->body.constData() + d->received, n) != n || !d->file->flush()))
        failed = true;
    if (!failed) {
        d->received += n;
        // Bytes per second as the script paces them: 500 bytes every 50 ms is 10000. The lower
        // bound of 1 avoids a division by zero.
        d->speed = n * 1000 / std::max(1, d->script.chunkDelayMs);
    }
    // A failure point at or past the end of the body never triggers, and the download completes.
    if (!failed && d->script.failAfterBytes >= 0 && d->received >= d->script.failAfterBytes &&
        d->received < d->total())
        failed = true;

    // Running here means that this step did not change the state.
    DownloadState ended = DownloadState::Running;
    if (failed) {
        endLocked(*d, DownloadState::Canceled);
        ended = DownloadState::Canceled;
    } else if (d->received >= d->total()) {
        // The target appears only with its last byte on disk.
        const bool flushed = d->file->flush();
        // Closed before the rename, which Windows may refuse for an open file. QFile::rename does
        // not overwrite, so a target that has appeared meanwhile ends the download as canceled.
        d->file->close();
        if (flushed && QFile::rename(d->partPath(), d->target)) {
            endLocked(*d, DownloadState::Complete);
            ended = DownloadState::Complete;
        } else {
            endLocked(*d, DownloadState::Canceled);
            ended = DownloadState::Canceled;
            failed = true;
        }
    } else if (d->script.stallAfterBytes >= 0 && d->received >= d->script.stallAfterBytes &&
               d->received - n < d->script.stallAfterBytes) {
        // Only the step that reaches the stall point pauses. After Resume the next chunk starts at
        // that point, so the condition is false and the download goes on.
        d->state = DownloadState::Paused;
        ended = DownloadState::Paused;
    } else {
        scheduleStepLocked(d, d->script.chunkDelayMs);
    }
    const int64_t received = d->received;
    lock.unlock();
    updateDownloadRecord(d->id, [ended, failed, received](DownloadRecord &r) {
        r.receivedBytes = received;
        if (ended != DownloadState::Running)
            r.state = ended;
        // The client sees a failure as a cancel; this flag tells the two apart in the record and,
        // once set, stays set.
        r.failed = r.failed || failed;
    });
    notifyUpdate(d);
}

// The caller holds d->mutex. Since step locks it first, the new step cannot clear stepQueued
// before it is set here. If posting fails the flag stays false and a later call may try again.
void scheduleStepLocked(const DownloadPtr &d, int64_t delayMs)
{
    if (d->stepQueued)
        return;
    // The task owns a reference, so the download lives until its step has run.
    DownloadPtr keep = d;
    d->stepQueued = postToEngine(JSApiCef::TID_IO, [keep] { step(keep); }, delayMs);
}

class BeforeDownloadCallback final : public Fake<IJSApiCefBeforeDownloadCallback> {
public:
    explicit BeforeDownloadCallback(DownloadPtr download) : m_d(std::move(download)) { ++g_liveCallbacks; }
    ~BeforeDownloadCallback() override
    {
        --g_liveCallbacks;
        // Never continued: the engine cancels the download.
        std::unique_lock<std::mutex> lock(m_d->mutex);
        // Nothing is left to do after Continue or once the state has moved on.
        if (m_d->continued || m_d->state != DownloadState::Offered)
            return;
        m_d->state = DownloadState::Canceled;
        m_d->endTime = engineNow();
        lock.unlock();
        updateDownloadRecord(m_d->id, [](DownloadRecord &r) { r.state = DownloadState::Canceled; });
        notifyUpdate(m_d);
    }

    void Continue(const QString &path, bool showDialog) override
    {
        record("Continue", path);
        std::unique_lock<std::mutex> lock(m_d->mutex);
        // The first call decides; later ones are only counted.
        if (m_d->continued) {
            lock.unlock();
            updateDownloadRecord(m_d->id, [](DownloadRecord &r) {
                ++r.continueCalls;
                r.secondContinue = true;
            });
            return;
        }
        m_d->continued = true;
        QString requested = path;
        if (requested.isEmpty()) {
            DownloadControls &c = downloadControls();
            // The one place that holds both mutexes, and it sets their order: the download's, then
            // the controls'.
            std::unique_lock<std::mutex> controlsLock(c.mutex);
            const QString folder = c.folder.isEmpty() ? QDir::tempPath() : c.folder;
            requested = QDir(folder).filePath(bareName(m_d->suggestedName));
        }
        bool running = false;
        // A download canceled before this call keeps its state and gets no target.
        if (m_d->state == DownloadState::Offered) {
            m_d->target = reserveTarget(requested);
            if (m_d->target.isEmpty()) {
                endLocked(*m_d, DownloadState::Canceled);
            } else {
                m_d->state = DownloadState::Running;
                running = true;
                // The step cannot get past the download's mutex until this call releases it.
                scheduleStepLocked(m_d, 0);
            }
        }
        const QString target = m_d->target;
        const DownloadState state = m_d->state;
        lock.unlock();
        updateDownloadRecord(m_d->id, [&](DownloadRecord &r) {
            ++r.continueCalls;
            // The path as the client passed it, possibly empty; fullPath is the name that was
            // reserved.
            r.requestedPath = path;
            r.showDialog = showDialog;
            r.fullPath = target;
            r.state = state;
        });
        // A running download sends its first update from its first step instead.
        if (!running)
            notifyUpdate(m_d);
    }

private:
    const DownloadPtr m_d;
};

} // namespace

// A prefix test that ignores case and leading spaces; "inline; filename=a.txt" and an empty header
// are not downloads.
bool isAttachment(const QString &contentDisposition)
{
    return contentDisposition.trimmed().startsWith(QLatin1String("attachment"), Qt::CaseInsensitive);
}

void startDownload(IJSApiCefBrowser *browser, const std::shared_ptr<PageState> &page, const QString &url,
                   const QString &contentDisposition)
{
    const ScriptedPage scripted = scriptedPageFor(url);
    auto d = std::make_shared<Download>();
    d->url = url;
    d->disposition = contentDisposition.isEmpty() ? scripted.contentDisposition : contentDisposition;
    d->suggestedName = suggestedNameFor(url, d->disposition);
    d->mimeType = scripted.mimeType;
    d->body = scripted.body;
    d->startTime = engineNow();
    d->browser = browser;
    d->page = page;
    DownloadRecord record;
    {
        // Id, script and record are taken under one lock, so downloads started at the same time
        // get different ids and records in id order.
        DownloadControls &c = downloadControls();
        std::unique_lock<std::mutex> lock(c.mutex);
        d->id = c.nextId++;
        d->script = c.script;
        record.id = d->id;
        record.browserId = page->browserId;
        record.url = url;
        record.suggestedName = d->suggestedName;
        record.mimeType = d->mimeType;
        record.totalBytes = d->script.sizeKnown ? d->total() : 0;
        c.records.push_back(record);
        records::keepNewest(c.records);
    }
    postToEngine(JSApiCef::TID_UI, [d] {
        qz_stdptr<IJSApiCefClient> client = clientOf(*d);
        // On a closed page no callback is made, and the download is freed with this task.
        if (!client)
            return;
        Snapshot snapshot;
        {
            std::unique_lock<std::mutex> lock(d->mutex);
            snapshot = snapshotLocked(*d);
        }
        qz_stdptr<DownloadItem> item;
        item.attach(new DownloadItem(d, snapshot));
        // If the client neither continues nor keeps a reference, the callback dies with this task
        // and its destructor cancels the download.
        qz_stdptr<BeforeDownloadCallback> callback;
        callback.attach(new BeforeDownloadCallback(d));
        client->OnBeforeDownload(d->browser.get(), item.get(), d->suggestedName, callback.get());
        item->invalidate();
    });
}

} // namespace engine

// --- test controls ---------------------------------------------------------
using namespace engine;

void setDownloadScript(const DownloadScript &script)
{
    storeLocked(downloadControls(), &DownloadControls::script, script);
}

// Read when a download is continued with an empty path, so it also affects those already offered.
// An empty folder means the system's temporary one.
void setDownloadFolder(const QString &folder)
{
    storeLocked(downloadControls(), &DownloadControls::folder, folder);
}

QVector<DownloadRecord> downloadRecords()
{
    return withLock(downloadControls(), [](DownloadControls &c) { return c.records; });
}

// An unknown id gives a default record.
DownloadRecord downloadRecord(uint32_t id)
{
    return withLock(downloadControls(), [id](DownloadControls &c) {
        for (const DownloadRecord &r : c.records)
            if (r.id == id)
                return r;
        return DownloadRecord();
    });
}

// Ids go on counting, so a download still running cannot write into a later one's record.
void clearDownloadRecords()
{
    storeLocked(downloadControls(), &DownloadControls::records, QVector<DownloadRecord>());
}

int liveDownloadCallbacks() { return g_liveCallbacks.load(); }

namespace {

// The download handler of a live browser's client, on thread 0.
bool onDownloadHandler(int browserId, std::function<void(IJSApiCefDownloadHandler *)> fn)
{
    // Holds the browser for the posted task, even if it leaves the live list meanwhile.
    qz_stdptr<FakeBrowser> browser;
    {
        Controls &c = controls();
        std::unique_lock<std::mutex> lock(c.mutex);
        for (const qz_stdptr<FakeBrowser> &b : c.live)
            if (b->page->browserId == browserId)
                browser = b;
    }
    if (!browser)
        return false;
    // True means only that the task was posted; the page may be closed by the time it runs, so
    // that is checked there.
    return postToEngine(JSApiCef::TID_UI, [browser, fn] {
        qz_stdptr<IJSApiCefClient> client;
        {
            std::unique_lock<std::mutex> lock(browser->page->mutex);
            client = browser->page->closed ? nullptr : browser->page->client;
        }
        if (!client)
            return;
        const qz_stdptr<IJSApiCefDownloadHandler> handler(client.get());
        if (handler)
            fn(handler.get());
    });
}

} // namespace

bool hostRequestsDownload(int browserId, const QString &url)
{
    return onDownloadHandler(browserId, [url](IJSApiCefDownloadHandler *h) { h->StartDownload(url); });
}

// The status is copied into the task, and the handler gets a pointer to that copy, good only
// during the call.
bool hostReportsDownloadStatus(int browserId, const JSApiDownloadStatus &status)
{
    return onDownloadHandler(browserId, [status](IJSApiCefDownloadHandler *h) { h->UpdateDownloadStatus(&status); });
}

// Records and the id counter are kept.
void resetDownloadControls()
{
    withLock(downloadControls(), [](DownloadControls &c) {
        c.script = DownloadScript();
        c.folder.clear();
    });
}

} // namespace hostsim
