/*
 * Turns the host's logging calls into lines that a test can read back and search. Each public
 * write function fixes a level and hands over to one internal function, which converts the wide
 * strings, echoes to stderr when that is on, appends to the capture file when one is open, and
 * then stores the line. One mutex covers the stored lines and the capture descriptor; the echo
 * flag is atomic and is read outside it. Readers get an array of their own, so a search runs
 * without holding up the writers.
 */
#include "hostapi/vxloggerlite.h"
#include "hostsim/testing.h"

#include <mutex>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The mutex covers the descriptor as well as the lines, so the capture file cannot be closed
// between a writer's check and its write.
struct LogStore {
    std::mutex mutex;
    QVector<hostsim::LogLine> lines;
    // -1 means that nothing is captured. A failed open gives the same value, so capture is then
    // off.
    int captureFd = -1;
};

LogStore &store()
{
    // Built on first use, so a line logged during static initialization already finds a
    // constructed store.
    static LogStore s;
    return s;
}

std::atomic<bool> g_echo{true};

// The newest lines kept; far more than one test writes.
constexpr int kLogCap = 100000;

const char *levelName(hostsim::LogLevel level)
{
    switch (level) {
    case hostsim::LogLevel::Info: return "info";
    case hostsim::LogLevel::Warning: return "warning";
    case hostsim::LogLevel::Error: return "error";
    case hostsim::LogLevel::Fatal: return "fatal";
    }
    return "?";
}

// QString::fromStdWString goes through Qt's general UTF-32 decoder, which
// costs more than the rest of a log line; module lines are mostly ASCII.
QString fromWide(const std::wstring &text)
{
    static_assert(sizeof(wchar_t) == 4, "the simulated host logs UTF-32 wide strings");
    // The first pass counts UTF-16 units: 1 for a plain letter, 2 for U+1F600, and 1 for a value
    // above 0x10FFFF, which becomes one replacement character.
    int units = 0;
    for (const wchar_t wc : text)
        units += (char32_t(wc) >= 0x10000 && char32_t(wc) <= 0x10FFFF) ? 2 : 1;
    // The content starts uninitialized, so the loop below must write exactly this many units; its
    // branches have to match the count above.
    QString out(units, Qt::Uninitialized);
    QChar *p = out.data();
    for (const wchar_t wc : text) {
        const auto c = char32_t(wc);
        // A surrogate value standing alone in UTF-32 is no character; copied as it is, it would
        // make malformed UTF-16.
        if (c < 0x10000) {
            *p++ = QChar::isSurrogate(c) ? QChar(QChar::ReplacementCharacter) : QChar(char16_t(c));
        } else if (c <= 0x10FFFF) {
            *p++ = QChar(QChar::highSurrogate(c));
            *p++ = QChar(QChar::lowSurrogate(c));
        } else {
            *p++ = QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

void write(hostsim::LogLevel level, const std::wstring &tag, const std::wstring &message)
{
    hostsim::LogLine line{level, fromWide(tag), fromWide(message)};
    // Echoed before the lock is taken, so lines of several threads can appear on stderr in another
    // order than in the store.
    if (g_echo.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "[%s] %s: %s\n", levelName(level), line.tag.toUtf8().constData(),
                     line.message.toUtf8().constData());
    }
    LogStore &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.captureFd >= 0) {
        // One write per line: appends of several processes do not interleave.
        const QByteArray text = QStringLiteral("[%1] %2: %3\n")
                                    .arg(QLatin1String(levelName(level)), line.tag, line.message)
                                    .toUtf8();
        // A failure goes straight to stderr: logging it through this function would lock the held
        // mutex again.
        if (::write(s.captureFd, text.constData(), size_t(text.size())) < 0)
            std::fprintf(stderr, "log capture: write failed\n");
    }
    // Moved only here, as the echo and the capture still read the line. The trim below starts at
    // 110001 lines and cuts back to 100000.
    s.lines.push_back(std::move(line));
    // Trimmed in steps, so a full log does not shift on every line.
    if (s.lines.size() > kLogCap + kLogCap / 10)
        s.lines.erase(s.lines.begin(), s.lines.end() - kLogCap);
}

} // namespace

void VxLoggerLite::writeInfo(const std::wstring &tag, const std::wstring &message)
{
    write(hostsim::LogLevel::Info, tag, message);
}
void VxLoggerLite::writeWarning(const std::wstring &tag, const std::wstring &message)
{
    write(hostsim::LogLevel::Warning, tag, message);
}
void VxLoggerLite::writeError(const std::wstring &tag, const std::wstring &message)
{
    write(hostsim::LogLevel::Error, tag, message);
}
void VxLoggerLite::writeFatal(const std::wstring &tag, const std::wstring &message)
{
    write(hostsim::LogLevel::Fatal, tag, message);
}

const std::wstring &VxLoggerLite::Info()
{
    // Static because callers get a reference that must outlive the call.
    static const std::wstring level = L"info";
    return level;
}
const std::wstring &VxLoggerLite::Warning()
{
    static const std::wstring level = L"warning";
    return level;
}
void VxLoggerLite::writeMsg(const std::wstring &level, const std::wstring &module, const std::wstring &message)
{
    // Levels are compared by their text; a string that is neither of the two known ones is logged
    // as an error.
    const hostsim::LogLevel l = level == Warning() ? hostsim::LogLevel::Warning
                                : level == Info()  ? hostsim::LogLevel::Info
                                                   : hostsim::LogLevel::Error;
    write(l, module, message);
}

namespace hostsim {

QVector<LogLine> logLines()
{
    LogStore &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An array of the reader's own: one shared with the store would be
    // detached or released on the reader's thread while this one appends.
    return QVector<LogLine>(s.lines.cbegin(), s.lines.cend());
}

void clearLog()
{
    LogStore &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
}

// Matches a case-sensitive substring of the tag or the message, in the order the lines were
// written.
QVector<LogLine> findLog(const QString &text)
{
    QVector<LogLine> out;
    for (const LogLine &l : logLines())
        if (l.tag.contains(text) || l.message.contains(text))
            out.push_back(l);
    return out;
}

bool logContains(const QString &text) { return !findLog(text).isEmpty(); }

void setLogEcho(bool on) { g_echo.store(on); }

void setLogCaptureFile(const QString &path)
{
    LogStore &s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Closed under the lock that writers hold while they use the descriptor.
    if (s.captureFd >= 0)
        ::close(s.captureFd);
    // O_APPEND keeps what the file already holds. An empty path only ends the capture.
    s.captureFd = path.isEmpty() ? -1 : ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

} // namespace hostsim
