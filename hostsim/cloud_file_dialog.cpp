// The simulated host's records of the stand-in cloud dialog, its plug-in
// manager and the engine's file-dialog callback.
#include "hostsim/cloud_file_dialog_state.h"
#include "hostsim/engine_objects.h"
#include "hostsim/locked.h"
#include "hostsim/testing_dialogs.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/vrt.h"
#include "platform/bounded_records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <mutex>

#include <memory>

#ifndef VHOSTSIM_CLOUD_DIALOG_LIB
#error "VHOSTSIM_CLOUD_DIALOG_LIB names the built stand-in library"
#endif

namespace {

using hostsim::withLock;

class SimPluginManager final : public VPluginManager {
public:
    QString getPluginPath(const QString &pluginName, bool installed) override;
};

struct DialogState {
    std::mutex mutex;
    int nextId = 1;
    // Each record carries its id because the list is trimmed to the newest entries: a position
    // shifts when old ones go, an id does not.
    QVector<QPair<int, hostsim::CloudDialogRecord>> records;
    // Counted apart from the records, so trimming the list does not change it.
    int live = 0;
    // Unset lets the real dialog run. A set but empty list is an answer too: the user chose
    // nothing.
    std::optional<QStringList> answer;
    SimPluginManager manager;
    bool managerPresent = true;
    QHash<QString, QString> managerPaths;
    QStringList managerQueries;
};

DialogState &state()
{
    static DialogState s;
    return s;
}

// Runs f on the record of id, when it is still kept.
template <class F>
void onRecord(int id, F &&f)
{
    // f runs inside withLock on a mutex that is not recursive, so it must not call back into
    // functions here that lock the state. An id whose record has been trimmed is ignored without a
    // sign.
    withLock(state(), [&](DialogState &s) {
        for (auto &r : s.records)
            if (r.first == id)
                f(r.second);
    });
}

QString SimPluginManager::getPluginPath(const QString &pluginName, bool installed)
{
    return withLock(state(), [&](DialogState &s) {
        // Noted before the answer is worked out, so a lookup that finds nothing still shows up in
        // pluginManagerQueries.
        s.managerQueries.push_back(pluginName);
        records::keepNewest(s.managerQueries);
        // An unknown name gives an empty string, the same as asking for a plug-in that is not
        // installed.
        return installed ? s.managerPaths.value(pluginName) : QString();
    });
}

// The engine's callback: counts its answers and notes a second one.
class FakeFileDialogCallback final : public hostsim::engine::Fake<IJSApiCefFileDialogCallback> {
public:
    // Defined further down because it needs the registry, which is declared after this class.
    ~FakeFileDialogCallback() override;
    void Continue(int32_t selectedAcceptFilter, const std::vector<QString> &filePaths) override
    {
        QStringList paths;
        for (const QString &p : filePaths)
            paths << p;
        record("Continue", paths.join(QLatin1Char('|')));
        std::lock_guard<std::mutex> lock(mutex);
        // Has to come before the counter goes up: answered() looks for earlier answers, and after
        // the increment even the first one would count as a second.
        answered();
        ++answers.continues;
        answers.selectedFilter = selectedAcceptFilter;
        // A later Continue overwrites the filter and the paths; only the counters tell how many
        // came.
        answers.paths = paths;
    }
    void Cancel() override
    {
        record("Cancel");
        std::lock_guard<std::mutex> lock(mutex);
        answered();
        ++answers.cancels;
    }

    std::mutex mutex;
    hostsim::FileDialogAnswers answers;

private:
    // The caller holds the mutex.
    void answered()
    {
        if (answers.total() > 0)
            answers.answeredTwice = true;
    }
};

// Maps the interface pointer a test holds to the fake behind it, so a destroyed callback is
// recognised by its missing entry and not by touching it. Insertion and removal use the same
// base-class address as the key.
struct CallbackRegistry {
    std::mutex mutex;
    QHash<const void *, FakeFileDialogCallback *> live;
};

CallbackRegistry &callbacks()
{
    static CallbackRegistry r;
    return r;
}

FakeFileDialogCallback::~FakeFileDialogCallback()
{
    // Waits for the registry lock before the members go away. fileDialogAnswers holds that lock
    // while it reads a fake, so the object cannot vanish in the middle of the read.
    withLock(callbacks(), [this](CallbackRegistry &r) { r.live.remove(static_cast<IJSApiCefFileDialogCallback *>(this)); });
}

} // namespace

namespace hostsim {
namespace cloud {

int dialogCreated()
{
    return withLock(state(), [](DialogState &s) {
        const int id = s.nextId++;
        s.records.push_back({id, CloudDialogRecord()});
        records::keepNewest(s.records);
        ++s.live;
        return id;
    });
}

void dialogDestroyed(int id)
{
    // Taken in a lock of its own, since onRecord locks again. The count falls even when the record
    // has already been trimmed.
    withLock(state(), [](DialogState &s) { --s.live; });
    onRecord(id, [](CloudDialogRecord &r) { r.destroyed = true; });
}

void recordInit(int id, int kind, int flags, const ICfdInputBoxProxy::Options &options,
                const ICfdInputBoxProxy::Options &extra, int reserved)
{
    onRecord(id, [&](CloudDialogRecord &r) {
        r.initCalled = true;
        r.initKind = kind;
        r.initFlags = flags;
        r.initReserved = reserved;
        r.options = options;
        r.extra = extra;
    });
}

void recordExec(int id, quintptr parent, bool execFlag, bool completionGiven)
{
    onRecord(id, [&](CloudDialogRecord &r) {
        r.execCalled = true;
        // Kept as a number for comparison only; the widget may be gone by the time a test reads
        // it.
        r.parent = parent;
        r.execFlag = execFlag;
        r.completionGiven = completionGiven;
    });
}

void recordChosen(int id, const QStringList &chosen)
{
    onRecord(id, [&](CloudDialogRecord &r) { r.chosen = chosen; });
}

std::optional<QStringList> scriptedAnswer()
{
    return withLock(state(), [](DialogState &s) { return s.answer; });
}

VPluginManager *pluginManager()
{
    return withLock(state(), [](DialogState &s) -> VPluginManager * {
        // The manager lives inside the static state, so a pointer given out earlier stays usable
        // after the switch is turned off; only later calls get null.
        return s.managerPresent ? &s.manager : nullptr;
    });
}

} // namespace cloud

QString installCloudFileDialog(const QString &folder)
{
    const QString name = QStringLiteral("vcloudfiledialog");
    const QString dir = folder.isEmpty() ? vrt::pluginconfig::getPluginPath(name, QString()) : folder;
    const QString target = dir + QLatin1Char('/') + vrt::getLibFileName(name);
    if (!QDir().mkpath(dir))
        return QString();
    // QFile::copy does not overwrite, so an older copy must go first. If it cannot be removed, for
    // instance because it is loaded, the copy fails and the caller gets an empty string.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(VHOSTSIM_CLOUD_DIALOG_LIB), target))
        return QString();
    return QFileInfo(target).absoluteFilePath();
}

QVector<CloudDialogRecord> cloudDialogRecords()
{
    return withLock(state(), [](DialogState &s) {
        QVector<CloudDialogRecord> out;
        for (const auto &r : s.records)
            out.push_back(r.second);
        return out;
    });
}

int liveCloudDialogs()
{
    return withLock(state(), [](DialogState &s) { return s.live; });
}

void setCloudDialogAnswer(const std::optional<QStringList> &answer)
{
    storeLocked(state(), &DialogState::answer, answer);
}

void setPluginManagerPresent(bool present) { storeLocked(state(), &DialogState::managerPresent, present); }

void setPluginManagerPath(const QString &pluginName, const QString &path)
{
    // An empty path takes the entry out, after which the name is answered as unknown.
    withLock(state(), [&](DialogState &s) { putOrRemove(s.managerPaths, pluginName, path, !path.isEmpty()); });
}

QStringList pluginManagerQueries()
{
    return withLock(state(), [](DialogState &s) { return s.managerQueries; });
}

IJSApiCefFileDialogCallback *newFileDialogCallback()
{
    auto *cb = new FakeFileDialogCallback;
    withLock(callbacks(), [&](CallbackRegistry &r) { r.live.insert(static_cast<IJSApiCefFileDialogCallback *>(cb), cb); });
    return cb;
}

FileDialogAnswers fileDialogAnswers(IJSApiCefFileDialogCallback *callback)
{
    return withLock(callbacks(), [&](CallbackRegistry &r) {
        FakeFileDialogCallback *cb = r.live.value(callback, nullptr);
        if (!cb)
            return FileDialogAnswers();
        // Order of locks: registry first, then the callback. Continue and Cancel let go of the
        // callback's mutex without asking for the registry's, so the two cannot block each other.
        std::lock_guard<std::mutex> lock(cb->mutex);
        return cb->answers;
    });
}

} // namespace hostsim
