// The layers hold by their includes, read from the sources, in both
// directions. From the bottom up: base/ (the COM base types, export markers,
// the thread hand-off), platform/ (Win32, <windows.h> on Windows), hostapi/
// (the host's declarations), hostsim/ (the simulated host); none of them
// includes the module. The module's folders are layered among themselves
// (see moduleLevel) and include, of the layers below, base/, hostapi/ and
// platform/win32.h only. Tests reach the stand-ins only through
// hostsim/testing*.h, never the platform model or the simulated host's
// internals; the demo host the same way.
#include "tests/support/module_folders.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

namespace {

// One include directive as scan reads it. The rules look at the angled flag first and then at the
// path alone, so the written form can decide the outcome: <windows.h> and "windows.h" are judged
// by different tests.
struct Include {
    bool angled = false;  // <...> rather than "..."
    // The text between the delimiters as written in the source. Nothing resolves it to a file, so
    // the rules judge the spelling.
    QString path;
};

// The slash is added before comparing so that a folder matches as a whole component: "base" covers
// "base/qz_comptr.h" but not "baseline/x.h", nor the bare word "base".
bool inFolders(const QString &path, const QStringList &folders)
{
    for (const QString &f : folders)
        if (path.startsWith(f + QLatin1Char('/')))
            return true;
    return false;
}

bool isQtHeader(const QString &path)
{
    // Two accepted spellings: a bare class header such as QString, or a module-qualified one such
    // as QtConcurrent/QtConcurrentRun. The pattern is anchored at both ends and is case-sensitive,
    // so a lower-case header such as QtCore/qglobal.h does not pass.
    static const QRegularExpression qt(QStringLiteral("^(Q[A-Za-z0-9_]*|Qt[A-Za-z]+/Q[A-Za-z0-9_]*(\\.h)?)$"));
    return qt.match(path).hasMatch();
}

bool isStandardHeader(const QString &path)
{
    // Built once, on the first call. The list is closed: a standard header that is not named here,
    // including C spellings such as string.h, counts as foreign to module and base code until it
    // is added.
    static const QSet<QString> standard = [] {
        const char *names[] = {
            "algorithm", "any", "array", "atomic", "bitset", "cassert", "cctype", "cerrno", "cfloat", "charconv",
            "chrono", "cinttypes", "climits", "clocale", "cmath", "codecvt", "complex", "condition_variable",
            "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime",
            "cuchar", "cwchar", "cwctype", "deque", "exception", "execution", "filesystem", "forward_list",
            "fstream", "functional", "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream",
            "istream", "iterator", "limits", "list", "locale", "map", "memory", "memory_resource", "mutex", "new",
            "numeric", "optional", "ostream", "queue", "random", "ratio", "regex", "scoped_allocator", "set",
            "shared_mutex", "sstream", "stack", "stdexcept", "streambuf", "string", "string_view", "system_error",
            "thread", "tuple", "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set",
            "utility", "valarray", "variant", "vector",
        };
        QSet<QString> s;
        for (const char *n : names)
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return standard.contains(path);
}

QString folderOf(const QString &path)
{
    // A path without a slash comes back whole, so "vector" yields "vector". Callers that need a
    // real folder must check for the slash themselves, as moduleMayInclude does. Nested paths
    // count under their top folder: hostsim/cloudfiledialog/vcloudfiledialog.cpp belongs to
    // hostsim.
    return path.section(QLatin1Char('/'), 0, 0);
}

// A module folder's level: a folder includes its own and lower levels, never
// another folder of its own level. -1 for a folder outside the module.
int moduleLevel(const QString &folder)
{
    // Only the order of the numbers matters. resources and trace share level 1 on purpose of the
    // comparison in moduleMayInclude: 1 < 1 is false, so neither may include the other, while both
    // may include objectmodel at 0.
    static const QHash<QString, int> levels = {
        {QStringLiteral("entry"), 6},     {QStringLiteral("webview"), 5}, {QStringLiteral("handler"), 4},
        {QStringLiteral("osr"), 3},       {QStringLiteral("browserhost"), 2},
        {QStringLiteral("resources"), 1}, {QStringLiteral("trace"), 1},   {QStringLiteral("objectmodel"), 0},
    };
    // Keep the table in step with vtest::moduleFolders(). A folder listed there but absent here
    // would get -1, which is lower than each level above, and so would be open to includes from
    // all the listed folders.
    return levels.value(folder, -1);
}

bool isModuleFolder(const QString &folder)
{
    // Uses the same list that picks the folders for the module scan, so the files scanned and the
    // folders accepted as targets cannot drift apart.
    return vtest::moduleFolders().contains(folder);
}

// The one upward reach: the proxy's slots run on the Qt thread and deliver
// into the web view's private part and the off-screen view.
bool proxyDelivers(const QString &file, const QString &path)
{
    // Matches .cpp files directly in browserhost/ only, with room for sources split off under a
    // longer name. The header browserhost/vxqtcefproxy.h stays bound by the levels, so the upward
    // dependency does not spread to whoever includes it.
    static const QRegularExpression proxySource(QStringLiteral("^browserhost/vxqtcefproxy[A-Za-z0-9_]*\\.cpp$"));
    return proxySource.match(file).hasMatch()
           && (path == QLatin1String("webview/vxcefwebview_private.h") || folderOf(path) == QLatin1String("osr"));
}

// Whether module code (the file, under a module folder) may include it.
bool moduleMayInclude(const QString &file, const Include &inc)
{
    // Angle brackets are settled here and never reach the folder rules. <windows.h> is therefore
    // refused in module code, which gets Win32 through "platform/win32.h", and a project header
    // written in angle brackets is refused as well.
    if (inc.angled)
        return isQtHeader(inc.path) || isStandardHeader(inc.path);
    if (inc.path.endsWith(QLatin1String(".moc")) && !inc.path.contains(QLatin1Char('/')))
        return true;  // made by moc from the file itself
    // platform/win32.h is compared as an exact path, not as a folder, so its neighbours such as
    // platform/win32_window.h remain closed to the module.
    if (inFolders(inc.path, {QStringLiteral("base"), QStringLiteral("hostapi")})
        || inc.path == QLatin1String("platform/win32.h"))
        return true;
    const QString from = folderOf(file);
    const QString to = folderOf(inc.path);
    // Refuses what lies outside the module, such as hostsim/, tests/ and demo/. A bare quoted name
    // is refused too, even for a header in the same folder, so module code has to spell out the
    // folder.
    if (!isModuleFolder(to) || !inc.path.contains(QLatin1Char('/')))
        return false;
    // Example: handler (4) including osr (3) passes because 3 < 4, and osr including handler fails
    // because 4 < 3. browserhost/vxqtcefproxy.cpp (2) including osr/vxcefosrview.h (3) fails the
    // level test and passes only through proxyDelivers.
    return to == from || moduleLevel(to) < moduleLevel(from) || proxyDelivers(file, inc.path);
}

// Whether a file below the module may include it: each layer its own folder
// and the ones below, never a module folder.
bool lowerMayInclude(const QString &file, const Include &inc)
{
    const QString from = folderOf(file);
    // base/ is shared by all: Qt, the standard library and, on Windows, the
    // system's own COM definitions only.
    if (inc.angled)
        return from != QLatin1String("base") || isQtHeader(inc.path) || isStandardHeader(inc.path)
               || inc.path == QLatin1String("windows.h") || inc.path == QLatin1String("unknwn.h");
    if (inc.path.endsWith(QLatin1String(".moc")) && !inc.path.contains(QLatin1Char('/')))
        return true;
    // base is accepted ahead of the per-layer tests below, so those branches do not list it again.
    const QString to = folderOf(inc.path);
    if (to == QLatin1String("base"))
        return true;
    // Each branch returns, so a layer's permissions are complete in its own line and nothing falls
    // through to the next one.
    if (from == QLatin1String("platform"))
        return to == QLatin1String("platform");
    // The host's declarations may see the plain Win32 types but not the rest of platform/:
    // hostapi/cef_client.h may include platform/win32.h and not platform/win32_window.h.
    if (from == QLatin1String("hostapi"))
        return to == QLatin1String("hostapi") || inc.path == QLatin1String("platform/win32.h");
    if (from == QLatin1String("hostsim"))
        return to == QLatin1String("hostsim") || to == QLatin1String("hostapi") || to == QLatin1String("platform");
    // Reached by files in base/ that quote something outside base/, which makes base the bottom
    // layer. A file from a folder without a branch above ends here too.
    return false;
}

bool isTestingHeader(const QString &path)
{
    // Matches hostsim/testing.h and hostsim/testing_win32.h, but no header in a subfolder of
    // hostsim. The prefix also keeps out platform/testing_system.h, whose name looks alike but
    // which belongs to another layer.
    static const QRegularExpression testing(QStringLiteral("^hostsim/testing[A-Za-z0-9_]*\\.h$"));
    return testing.match(path).hasMatch();
}

// Whether a test file may include it; headers beside the test are its own.
bool testMayInclude(const QString &, const Include &inc)
{
    // The including file plays no part in this rule. The unnamed parameter stays because scan and
    // the rule table call each rule through the same function pointer type.
    if (inc.angled)
        return true;  // the test framework, Qt, the standard library
    if (!inc.path.contains(QLatin1Char('/')))
        return true;
    // platform is left out of the list, so a test may not quote even platform/win32.h, although
    // <windows.h> passes above. demo is left out as well.
    return inFolders(inc.path, vtest::moduleFolders() + QStringList{QStringLiteral("base"), QStringLiteral("hostapi"),
                                                                    QStringLiteral("tests"), QStringLiteral("fuzz")})
           || isTestingHeader(inc.path);
}

// The demo is a host: the host's declarations and the simulated host's
// controls, never the module.
bool demoMayInclude(const QString &, const Include &inc)
{
    if (inc.angled)
        return true;
    // Unlike in tests, a bare quoted name is refused here: "signal_printer.h" matches no folder,
    // so demo code has to write "demo/signal_printer.h".
    return inFolders(inc.path, {QStringLiteral("demo"), QStringLiteral("base"), QStringLiteral("hostapi")})
           || isTestingHeader(inc.path);
}

// Holds text ready for the failure message; nothing parses it again.
struct Violation {
    QString where;  // file:line
    QString include;
};

// The two counters exist so that a test can tell a scan with no violations from a scan that found
// nothing to check.
struct Scan {
    int files = 0;
    int includes = 0;
    QVector<Violation> violations;
};

// Every #include line of the .h and .cpp files under the folders, checked.
Scan scan(const QStringList &folders, bool (*allowed)(const QString &file, const Include &))
{
    // Only white space may stand before the #, so a directive behind // is skipped, as is an
    // include through a macro. Preprocessor conditions are not evaluated: includes in branches for
    // another platform are checked on each one. Group 1 is the opening delimiter, group 2 the
    // path.
    static const QRegularExpression line(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
    const QString root = QStringLiteral(VCEF_SOURCE_DIR);
    Scan result;
    for (const QString &folder : folders) {
        // Subfolders are walked too, and only these two extensions are read. A folder that does
        // not exist yields no files rather than an error, which is why the tests demand minimum
        // counts.
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // Skipped before the counter, so files counts what was really read.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++result.files;
            // Drops the root and the slash after it, because the rules expect paths that begin
            // with the layer's folder: with root /src, /src/osr/a.cpp becomes osr/a.cpp.
            const QString relative = path.mid(root.size() + 1);
            // Files with CRLF endings keep a carriage return on each line. The pattern has no end
            // anchor, so it still matches, and trimmed() removes the character from the report.
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                const QRegularExpressionMatch m = line.match(lines.at(i));
                if (!m.hasMatch())
                    continue;
                ++result.includes;
                const Include inc{m.captured(1) == QLatin1String("<"), m.captured(2)};
                // The index is zero-based and editors count from one, hence i + 1.
                if (!allowed(relative, inc))
                    result.violations.push_back({QStringLiteral("%1:%2").arg(relative).arg(i + 1), lines.at(i).trimmed()});
            }
        }
    }
    return result;
}

void expectClean(const Scan &s)
{
    // ADD_FAILURE does not end the test, so one run lists all the violations instead of stopping
    // at the first.
    for (const Violation &v : s.violations)
        ADD_FAILURE() << v.where.toStdString() << ": " << v.include.toStdString() << " crosses a layer";
}

// Each rule against a table of includes from a file of each layer.
TEST(IncludeRules, RulesTellLayersApart)
{
    using Rule = bool (*)(const QString &, const Include &);
    // The include is given without its delimiters, as scan would capture it, and angled supplies
    // the form. The paths need not exist, since the rules compare strings and never open a file.
    struct Case {
        const char *file;
        const char *include;
        bool angled;
        bool allowed;
    };
    struct Group {
        Rule rule;
        std::vector<Case> cases;
    };
    // Each refused row guards a boundary that an allowed row beside it could hide. When a rule
    // changes, add a row for both sides: the scans below show only that present code complies, not
    // that a rule would catch a breach.
    const Group groups[] = {
        {&moduleMayInclude,
         {
             {"webview/vxcefwebview.cpp", "platform/win32.h", false, true},
             {"webview/vxcefwebview.cpp", "platform/win32_window.h", false, false},
             {"webview/vxcefwebview.cpp", "platform/win32_system.h", false, false},
             {"webview/vxcefwebview.cpp", "platform/ole.h", false, false},
             {"webview/vxcefwebview.cpp", "platform/win32_model.h", false, false},
             {"webview/vxcefwebview.cpp", "platform/testing_system.h", false, false},
             {"webview/vxcefwebview.cpp", "hostapi/cef_objects.h", false, true},
             {"webview/vxcefwebview.cpp", "base/qz_comptr.h", false, true},
             {"webview/vxcefwebview.cpp", "hostsim/testing.h", false, false},
             {"webview/vxcefwebview.cpp", "hostsim/engine_browser.h", false, false},
             {"webview/vxcefwebview.cpp", "tests/support/fixture.h", false, false},
             {"webview/vxcefwebview.cpp", "demo/signal_printer.h", false, false},
             {"webview/vxcefwebview.cpp", "QString", true, true},
             {"webview/vxcefwebview.cpp", "QtConcurrent/QtConcurrentRun", true, true},
             {"webview/vxcefwebview.cpp", "vector", true, true},
             {"webview/vxcefwebview.cpp", "windows.h", true, false},
             {"webview/vxcefwebview.cpp", "gtest/gtest.h", true, false},
             {"webview/vxcefwebview.cpp", "vxcefwebview.moc", false, true},
             // Down the module's levels, and not up or sideways.
             {"entry/module_entry.cpp", "webview/vxcefwebview.h", false, true},
             {"webview/vxcefwebview.cpp", "handler/vxcefhandler.h", false, true},
             {"webview/vxcefwebview.cpp", "entry/module_entry.h", false, false},
             {"handler/vxcefhandler.h", "osr/vxcefosrhandler.h", false, true},
             {"handler/vxcefhandler.cpp", "webview/vxcefwebview_private.h", false, false},
             {"osr/vxcefosrhandler.cpp", "browserhost/vxqtcefproxy.h", false, true},
             {"osr/vxcefosrhandler.cpp", "handler/vxcefhandler.h", false, false},
             {"browserhost/vxhostbrowserapp.h", "handler/vxcefhandler.h", false, false},
             {"browserhost/vxqtcefproxy.h", "webview/vxcefwebview_private.h", false, false},
             {"browserhost/vxqtcefproxy.cpp", "webview/vxcefwebview_private.h", false, true},
             {"browserhost/vxqtcefproxy.cpp", "osr/vxcefosrview.h", false, true},
             {"browserhost/vxqtcefproxy.cpp", "webview/vxcefwebview.h", false, false},
             {"browserhost/vxqtcefproxy.cpp", "handler/vxcefhandler.h", false, false},
             {"browserhost/vxhostbrowserapp.cpp", "osr/vxcefosrview.h", false, false},
             {"browserhost/vxqtcefproxy.h", "trace/vcefloadurltrace.h", false, true},
             {"trace/vcefsettings.cpp", "resources/vceflogline.h", false, false},
             {"resources/vceflogline.cpp", "trace/vcefsettings.h", false, false},
             {"trace/vcefsettings.cpp", "objectmodel/log_redact.h", false, true},
             {"objectmodel/log_redact.cpp", "trace/vcefsettings.h", false, false},
         }},
        {&lowerMayInclude,
         {
             {"base/vcomobject.h", "base/qz_comptr.h", false, true},
             {"base/qt_handoff.h", "QThread", true, true},
             {"base/unknown.h", "windows.h", true, true},
             {"base/unknown.h", "gtest/gtest.h", true, false},
             {"base/qt_handoff.h", "dlfcn.h", true, false},
             {"base/vcomobject.h", "hostapi/iids.h", false, false},
             {"base/vcomobject.h", "platform/win32.h", false, false},
             {"platform/ole.h", "base/unknown.h", false, true},
             {"platform/win32_window.cpp", "platform/win32_window_table.h", false, true},
             {"platform/win32.h", "windows.h", true, true},
             {"platform/win32.h", "hostapi/iids.h", false, false},
             {"platform/win32_qt_windows.cpp", "objectmodel/engine_assert.h", false, false},
             {"platform/win32_system.cpp", "hostsim/testing_win32.h", false, false},
             {"hostapi/cef_client.h", "platform/win32.h", false, true},
             {"hostapi/cef_client.h", "platform/win32_window.h", false, false},
             {"hostapi/cef_objects.h", "hostapi/cef_time.h", false, true},
             {"hostapi/ilumjscore.h", "trace/vcefloadurltrace.h", false, false},
             {"hostapi/ilumjscore.h", "hostsim/testing.h", false, false},
             {"hostsim/engine_objects.h", "base/vcomobject.h", false, true},
             {"hostsim/engine_objects.h", "objectmodel/engine_assert.h", false, false},
             {"hostsim/zaduzid.cpp", "hostapi/load_url_trace.h", false, true},
             {"hostsim/zaduzid.cpp", "trace/vcefloadurltrace.h", false, false},
             {"hostsim/cloudfiledialog/vcloudfiledialog.cpp", "webview/cloud_file_dialog.h", false, false},
             {"hostsim/shell.cpp", "platform/bounded_records.h", false, true},
             {"hostsim/testing_win32.h", "platform/win32_model.h", false, true},
             {"hostsim/engine_thread.cpp", "tests/support/fixture.h", false, false},
         }},
        {&testMayInclude,
         {
             {"tests/x/x_test.cpp", "platform/win32.h", false, false},
             {"tests/x/x_test.cpp", "platform/win32_model.h", false, false},
             {"tests/x/x_test.cpp", "hostapi/cef_objects.h", false, true},
             {"tests/x/x_test.cpp", "base/qz_comptr.h", false, true},
             {"tests/x/x_test.cpp", "webview/vxcefwebview.h", false, true},
             {"tests/x/x_test.cpp", "objectmodel/engine_assert.h", false, true},
             {"tests/x/x_test.cpp", "hostsim/testing.h", false, true},
             {"tests/x/x_test.cpp", "hostsim/testing_win32.h", false, true},
             {"tests/x/x_test.cpp", "hostsim/engine_browser.h", false, false},
             {"tests/x/x_test.cpp", "hostsim/page_model.h", false, false},
             {"tests/x/x_test.cpp", "tests/support/fixture.h", false, true},
             {"tests/x/x_test.cpp", "fakes.h", false, true},
             {"tests/x/x_test.cpp", "demo/signal_printer.h", false, false},
             {"tests/x/x_test.cpp", "windows.h", true, true},
             {"tests/x/x_test.cpp", "gtest/gtest.h", true, true},
         }},
        {&demoMayInclude,
         {
             {"demo/main.cpp", "hostsim/testing.h", false, true},
             {"demo/main.cpp", "hostapi/ivxwebview.h", false, true},
             {"demo/main.cpp", "demo/signal_printer.h", false, true},
             {"demo/main.cpp", "hostsim/engine_browser.h", false, false},
             {"demo/main.cpp", "webview/vxcefwebview.h", false, false},
         }},
    };
    for (const Group &g : groups)
        for (const Case &c : g.cases) {
            const Include inc{c.angled, QString::fromLatin1(c.include)};
            // All rows share this one statement, so the streamed pair is what tells which row
            // failed.
            EXPECT_EQ(g.rule(QString::fromLatin1(c.file), inc), c.allowed) << c.file << " -> " << c.include;
        }
}

TEST(IncludeRules, ModuleCodeIncludesDownItsLevelsHostDeclarationsAndWin32Only)
{
    const Scan s = scan(vtest::moduleFolders(), &moduleMayInclude);
    // An empty scan means the scan itself broke.
    ASSERT_GE(s.files, 50);
    // A separate floor for includes catches a pattern that no longer matches although files are
    // still being opened. These are lower bounds, so adding code does not disturb them, while a
    // failed one ends the test before expectClean could pass on an empty list.
    ASSERT_GE(s.includes, 200);
    expectClean(s);
}

TEST(IncludeRules, LayersBelowTheModuleIncludeOnlyDownward)
{
    // One rule serves all four layers because it takes the layer from the first folder of each
    // file's path.
    const Scan s = scan({QStringLiteral("base"), QStringLiteral("platform"), QStringLiteral("hostapi"),
                         QStringLiteral("hostsim")},
                        &lowerMayInclude);
    ASSERT_GE(s.files, 100);
    ASSERT_GE(s.includes, 400);
    expectClean(s);
}

TEST(IncludeRules, TestsAndTheDemoReachTheStandInsThroughTheirTestingHeadersOnly)
{
    // Fuzz targets keep the tests' rule.
    const Scan tests = scan({QStringLiteral("tests"), QStringLiteral("fuzz")}, &testMayInclude);
    ASSERT_GE(tests.files, 30);
    ASSERT_GE(tests.includes, 200);
    expectClean(tests);
    // Scanned apart from the tests because its rule is stricter: the demo may not include module
    // folders. Violations found above do not prevent this scan, since expectClean reports without
    // ending the test.
    const Scan demo = scan({QStringLiteral("demo")}, &demoMayInclude);
    // No floor for includes is set here. The pattern is shared with the scan above, whose own
    // floor has already shown that it matches.
    ASSERT_GE(demo.files, 3);
    expectClean(demo);
}

} // namespace
