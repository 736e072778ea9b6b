// The layers hold by their includes, read from the sources. Module code
// includes its own folders, the host declarations and platform/win32.h (on
// Windows that is <windows.h>), besides Qt and the standard library. Tests
// reach the stand-ins only through hostsim/testing*.h, never the platform
// model or the simulated host's internals.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace {

const QStringList kModuleFolders = {
    QStringLiteral("entry"),   QStringLiteral("objectmodel"), QStringLiteral("webview"),
    QStringLiteral("browserhost"), QStringLiteral("handler"), QStringLiteral("resources"),
    QStringLiteral("osr"),     QStringLiteral("trace"),
};

struct Include {
    bool angled = false;  // <...> rather than "..."
    QString path;
};

bool inFolders(const QString &path, const QStringList &folders)
{
    for (const QString &f : folders)
        if (path.startsWith(f + QLatin1Char('/')))
            return true;
    return false;
}

bool isQtHeader(const QString &path)
{
    static const QRegularExpression qt(QStringLiteral("^(Q[A-Za-z0-9_]*|Qt[A-Za-z]+/Q[A-Za-z0-9_]*(\\.h)?)$"));
    return qt.match(path).hasMatch();
}

bool isStandardHeader(const QString &path)
{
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

// Whether module code (a file under a module folder) may include it.
bool moduleMayInclude(const Include &inc)
{
    if (inc.angled)
        return isQtHeader(inc.path) || isStandardHeader(inc.path);
    if (inc.path.endsWith(QLatin1String(".moc")) && !inc.path.contains(QLatin1Char('/')))
        return true;  // made by moc from the file itself
    return inFolders(inc.path, kModuleFolders + QStringList{QStringLiteral("hostapi")})
           || inc.path == QLatin1String("platform/win32.h");
}

// Whether a test file may include it; headers beside the test are its own.
bool testMayInclude(const Include &inc)
{
    if (inc.angled)
        return true;  // the test framework, Qt, the standard library
    if (!inc.path.contains(QLatin1Char('/')))
        return true;
    static const QRegularExpression testing(QStringLiteral("^hostsim/testing[A-Za-z0-9_]*\\.h$"));
    return inFolders(inc.path, kModuleFolders + QStringList{QStringLiteral("hostapi"), QStringLiteral("tests"),
                                                            QStringLiteral("fuzz")})
           || testing.match(inc.path).hasMatch();
}

struct Violation {
    QString where;  // file:line
    QString include;
};

struct Scan {
    int files = 0;
    int includes = 0;
    QVector<Violation> violations;
};

// Every #include line of the .h and .cpp files under the folders, checked.
Scan scan(const QStringList &folders, bool (*allowed)(const Include &))
{
    static const QRegularExpression line(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
    const QString root = QStringLiteral(VCEF_SOURCE_DIR);
    Scan result;
    for (const QString &folder : folders) {
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++result.files;
            const QString relative = path.mid(root.size() + 1);
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                const QRegularExpressionMatch m = line.match(lines.at(i));
                if (!m.hasMatch())
                    continue;
                ++result.includes;
                const Include inc{m.captured(1) == QLatin1String("<"), m.captured(2)};
                if (!allowed(inc))
                    result.violations.push_back({QStringLiteral("%1:%2").arg(relative).arg(i + 1), lines.at(i).trimmed()});
            }
        }
    }
    return result;
}

void expectClean(const Scan &s)
{
    for (const Violation &v : s.violations)
        ADD_FAILURE() << v.where.toStdString() << ": " << v.include.toStdString() << " crosses a layer";
}

TEST(IncludeRules, RulesTellLayersApart)
{
    struct Case {
        const char *include;
        bool angled;
        bool module;
        bool test;
    };
    const Case cases[] = {
        {"platform/win32.h", false, true, false},
        {"platform/win32_window.h", false, false, false},
        {"platform/win32_system.h", false, false, false},
        {"platform/ole.h", false, false, false},
        {"platform/win32_model.h", false, false, false},
        {"platform/testing_system.h", false, false, false},
        {"hostapi/cef_objects.h", false, true, true},
        {"base/qz_comptr.h", false, true, true},
        {"webview/vxcefwebview.h", false, true, true},
        {"objectmodel/engine_assert.h", false, true, true},
        {"hostsim/testing.h", false, false, true},
        {"hostsim/testing_win32.h", false, false, true},
        {"hostsim/engine_browser.h", false, false, false},
        {"hostsim/page_model.h", false, false, false},
        {"tests/support/fixture.h", false, false, true},
        {"fakes.h", false, false, true},
        {"demo/signal_printer.h", false, false, false},
        {"QString", true, true, true},
        {"QtConcurrent/QtConcurrentRun", true, true, true},
        {"vector", true, true, true},
        {"windows.h", true, false, true},
        {"gtest/gtest.h", true, false, true},
    };
    for (const Case &c : cases) {
        const Include inc{c.angled, QString::fromLatin1(c.include)};
        EXPECT_EQ(moduleMayInclude(inc), c.module) << c.include;
        EXPECT_EQ(testMayInclude(inc), c.test) << c.include;
    }
}

TEST(IncludeRules, ModuleCodeIncludesItsFoldersHostDeclarationsAndWin32Only)
{
    const Scan s = scan(kModuleFolders, &moduleMayInclude);
    // An empty scan means the scan itself broke.
    ASSERT_GE(s.files, 50);
    ASSERT_GE(s.includes, 200);
    expectClean(s);
}

TEST(IncludeRules, TestsReachTheStandInsThroughTheirTestingHeadersOnly)
{
    // Fuzz targets keep the tests' rule.
    const Scan s = scan({QStringLiteral("tests"), QStringLiteral("fuzz")}, &testMayInclude);
    ASSERT_GE(s.files, 30);
    ASSERT_GE(s.includes, 200);
    expectClean(s);
}

} // namespace
