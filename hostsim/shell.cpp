// The host's URL check and shell wrapper. The shell call goes to the
// window model, which never runs anything.
#include "hostapi/vrt.h"
#include "hostsim/locked.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_shell.h"
#include "platform/bounded_records.h"
#include "platform/win32.h"

#include <mutex>
#include <QSet>

namespace {

// The mutex guards all the other fields, so reach them through withLock or storeLocked.
struct ShellState {
    std::mutex mutex;
    QSet<QString> refused;
    QStringList checks;
    QList<int> shellThreads;
    bool uwp = false;
};

// Built on first use, so callers do not depend on the initialisation order of statics in other
// source files.
ShellState &shell()
{
    static ShellState s;
    return s;
}

} // namespace

namespace vrt {

bool vsafe::VProcess::checkUrl(const QString &url)
{
    return hostsim::withLock(shell(), [&](ShellState &s) {
        // Recorded before the verdict, so refused URLs are listed too, and a URL checked twice
        // appears twice.
        s.checks.push_back(url);
        records::keepNewest(s.checks);
        return !s.refused.contains(url);
    });
}

intptr_t vunsafe::VShellExecuteW(HWND__ *window, const std::wstring &operation, const std::wstring &file,
                                 const std::wstring &parameters, const std::wstring &directory, int showCommand)
{
    const int thread = hostsim::currentEngineThread();
    hostsim::withLock(shell(), [&](ShellState &s) {
        s.shellThreads.push_back(thread);
        records::keepNewest(s.shellThreads);
    });
    // Called after the lock is released: the mutex is not recursive, so a call back into these
    // functions from here would otherwise deadlock. Empty strings go on as pointers to empty text,
    // not as null.
    return reinterpret_cast<intptr_t>(::ShellExecuteW(window, operation.c_str(), file.c_str(),
                                                      parameters.c_str(), directory.c_str(), showCommand));
}

bool uwp::isUwpVersion()
{
    return hostsim::withLock(shell(), [](ShellState &s) { return s.uwp; });
}

} // namespace vrt

namespace hostsim {

void setUrlCheckRefuses(const QString &url, bool refuses)
{
    // The set holds a URL once, so a single call with false undoes repeated refusals.
    withLock(shell(), [&](ShellState &s) {
        if (refuses)
            s.refused.insert(url);
        else
            s.refused.remove(url);
    });
}

QStringList urlChecks()
{
    return withLock(shell(), [](ShellState &s) { return s.checks; });
}

void clearUrlChecks()
{
    withLock(shell(), [](ShellState &s) { s.checks.clear(); });
}

void setUwpVersion(bool uwp) { storeLocked(shell(), &ShellState::uwp, uwp); }

QList<int> shellExecuteThreads()
{
    return withLock(shell(), [](ShellState &s) { return s.shellThreads; });
}

void resetShellControls()
{
    // Cleared under one lock, so no other thread sees a half-reset state.
    withLock(shell(), [](ShellState &s) {
        s.refused.clear();
        s.checks.clear();
        s.shellThreads.clear();
        s.uwp = false;
    });
}

} // namespace hostsim
