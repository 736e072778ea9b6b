// Demo host: loads the module the way the suite does, by path with QLibrary,
// and drives it against the simulated host.

#include "hostsim/testing.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibrary>

#include <cstdio>

namespace {
using InitFn = void (*)();
using CreateFn = void *(*)(void *, void *, int, int);
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption moduleOpt(QStringLiteral("module"), QStringLiteral("Path of the module library."),
                                 QStringLiteral("path"), QStringLiteral(VCEF_MODULE_PATH));
    parser.addOption(moduleOpt);
    parser.process(app);

    QLibrary module(parser.value(moduleOpt));
    if (!module.load()) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(module.fileName()),
                     qPrintable(module.errorString()));
        return 1;
    }
    std::printf("loaded %s\n", qPrintable(module.fileName()));

    auto init = reinterpret_cast<InitFn>(module.resolve("InitCEFWebView"));
    auto create = reinterpret_cast<CreateFn>(module.resolve("CreateCEFWebView"));
    std::printf("export InitCEFWebView: %s\n", init ? "found" : "missing");
    std::printf("export CreateCEFWebView: %s\n", create ? "found" : "missing");
    if (!init || !create)
        return 1;

    init();
    init();
    const QStringList reports = hostsim::runInfoReports();
    std::printf("run information reported to the host: %d time(s)%s\n", int(reports.size()),
                reports.isEmpty() ? "" : qPrintable(QStringLiteral(" as \"%1\"").arg(reports.first())));
    return reports.size() == 1 ? 0 : 1;
}
