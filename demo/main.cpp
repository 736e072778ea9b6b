// Demo host: loads the module the way the suite does, by path with QLibrary,
// creates two web views in a window against the simulated host, drives them
// and prints the signals they send.

#include "demo/download_driver.h"
#include "demo/menu_driver.h"
#include "demo/signal_printer.h"
#include "hostapi/host_widgets.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_osr.h"
#include "hostsim/testing_menu.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QLibrary>
#include <QNetworkProxy>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace {

using InitFn = void (*)();
using CreateFn = IVxWebView *(*)(QWidget *, VxCefWebViewContainer *, Qt::WindowFlags, int32_t);

// Keeps the event loop turning for at least the given time, so queued signals and paints are
// delivered while main waits.
void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Runs events until done() holds or the time is up. The condition is tested before the clock: one
// already true succeeds at once, and one that turns true in the last round still counts, even
// slightly past the timeout.
bool runEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A short sleep keeps the polling from taking a whole processor core.
        QThread::msleep(2);
    }
    return true;
}

// An installed demo loads the module from its add-on folder beside it; one run
// from the build tree loads the one just built.
QString defaultModulePath()
{
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral(VCEF_INSTALLED_MODULE));
    // The installed copy wins when it exists; the build-tree path is returned unchecked, and a
    // wrong one shows up when load() fails.
    if (QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    return QStringLiteral(VCEF_MODULE_PATH);
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the options are built, because defaultModulePath() asks for the
    // application's directory.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vcef-demo"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loads the web-view module and drives two web views."));
    parser.addHelpOption();
    QCommandLineOption moduleOpt(QStringLiteral("module"), QStringLiteral("Path of the module library."),
                                 QStringLiteral("path"), defaultModulePath());
    QCommandLineOption shotOpt(QStringLiteral("screenshot"), QStringLiteral("Write a PNG of the window."),
                               QStringLiteral("file"));
    QCommandLineOption layoutOpt(QStringLiteral("layout"),
                                 QStringLiteral("Engine thread layout: separate or qt (default separate)."),
                                 QStringLiteral("layout"), QStringLiteral("separate"));
    QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Echo the module's log lines."));
    QCommandLineOption osrOpt(QStringLiteral("osr"),
                              QStringLiteral("Run the web views off-screen, painted into Qt widgets."));
    parser.addOptions({moduleOpt, shotOpt, layoutOpt, logOpt, osrOpt});
    // Ends the process itself on --help or an unknown option, which is why it runs before the
    // engine is started.
    parser.process(app);

    hostsim::setLogEcho(parser.isSet(logOpt));
    // Just the exact value "qt" selects the Qt layout; other text falls back to separate without
    // an error.
    const bool qtLayout = parser.value(layoutOpt) == QLatin1String("qt");
    hostsim::startEngine(qtLayout ? hostsim::EngineLayout::Qt : hostsim::EngineLayout::Separate);
    std::printf("engine started, layout %s\n", hostsim::engineLayoutName(hostsim::engineLayout()));

    // QLibrary does not unload the module when this object is destroyed, so the code behind the
    // resolved pointers stays mapped.
    QLibrary module(parser.value(moduleOpt));
    if (!module.load()) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(module.fileName()),
                     qPrintable(module.errorString()));
        return 1;
    }
    std::printf("loaded %s\n", qPrintable(module.fileName()));
    // The exports are looked up by plain name and cast, so nothing checks InitFn and CreateFn
    // against the module; a changed export signature must be changed there too.
    auto init = reinterpret_cast<InitFn>(module.resolve("InitCEFWebView"));
    auto create = reinterpret_cast<CreateFn>(module.resolve("CreateCEFWebView"));
    std::printf("export InitCEFWebView: %s\n", init ? "found" : "missing");
    std::printf("export CreateCEFWebView: %s\n", create ? "found" : "missing");
    if (!init || !create)
        return 1;
    init();
    // value(0) gives an empty string when no report was made, so the line prints either way.
    std::printf("run information reported to the host as \"%s\"\n",
                qPrintable(hostsim::runInfoReports().value(0)));

    // What the simulated network answers.
    hostsim::ScriptedPage first;
    first.title = QStringLiteral("First page");
    hostsim::scriptPage(QStringLiteral("https://example.test/first?session=hidden"), first);
    hostsim::ScriptedPage second;
    // The second view's address answers with a redirect, so its load passes through /second before
    // reaching the titled page at /second/moved.
    second.redirectTo = QStringLiteral("https://example.test/second/moved");
    hostsim::scriptPage(QStringLiteral("https://example.test/second"), second);
    hostsim::ScriptedPage moved;
    moved.title = QStringLiteral("Second page");
    moved.delayMs = 50;
    hostsim::scriptPage(QStringLiteral("https://example.test/second/moved"), moved);

    // One file the first page offers for download.
    const QString fileUrl = QStringLiteral("https://example.test/files/report.csv?ticket=hidden");
    hostsim::ScriptedPage file;
    file.mimeType = QStringLiteral("text/csv");
    // Row 3 becomes "3,value 21" and the last row "1999,value 13993". The body stays in this
    // variable because the downloaded file is compared with it later.
    for (int row = 0; row < 2000; ++row)
        file.body += QByteArray::number(row) + ",value " + QByteArray::number(row * 7) + "\n";
    hostsim::scriptPage(fileUrl, file);

    // The temporary folders delete themselves when main returns, which on the full run is after
    // the engine has been stopped.
    QTemporaryDir profile;
    // The first page, its stylesheet and its image, served from a folder.
    QTemporaryDir site;
    const QString sitePrefix = QStringLiteral("app://demo/");
    auto writeSiteFile = [&](const QString &name, const QByteArray &bytes) {
        // QFile does not create folders, so css and img have to be made before their files are
        // opened.
        QDir().mkpath(QFileInfo(site.filePath(name)).path());
        QFile file(site.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    };
    writeSiteFile(QStringLiteral("index.html"),
                  "<html><head><title>First page</title><link rel=\"stylesheet\" href=\"css/site.css\"></head>"
                  "<body><img src=\"img/logo.png\"></body></html>");
    writeSiteFile(QStringLiteral("css/site.css"), "body { font-family: sans-serif; }");
    // Eight leading bytes and 120 zero bytes make a file of 128 bytes.
    writeSiteFile(QStringLiteral("img/logo.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(120, '\0'));
    QTemporaryDir downloads;
    // Created without a parent and deleted by hand near the end, so that the views close while the
    // engine is still running.
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("vcef demo"));
    window->resize(800, 400);
    auto *layout = new QHBoxLayout(window);

    const QString pages[2] = {sitePrefix + QStringLiteral("index.html"),
                              QStringLiteral("https://example.test/second")};
    IVxWebView *views[2] = {};
    QVector<SignalPrinter *> printers;
    for (int i = 0; i < 2; ++i) {
        views[i] = create(window, nullptr, Qt::Widget, 0);
        if (!views[i]) {
            std::fprintf(stderr, "CreateCEFWebView returned null\n");
            return 1;
        }
        // The host's own frame around each view: its title and address.
        auto *column = new QVBoxLayout;
        auto *title = new QLabel(QStringLiteral("view%1: (no page)").arg(i + 1));
        auto *address = new QLabel;
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        column->addWidget(title);
        column->addWidget(address);
        // The stretch of 1 gives the view the spare height, while the two labels keep their
        // natural size.
        column->addWidget(views[i]->widget(), 1);
        layout->addLayout(column);
        // Connected by signature text because widget() is just a QWidget to this program; the
        // signals are defined by the module's class.
        QObject::connect(views[i]->widget(), SIGNAL(titleChanged(QString)), title, SLOT(setText(QString)));
        QObject::connect(views[i]->widget(), SIGNAL(addressChange(QString)), address, SLOT(setText(QString)));
        // Attached before createBrowser(), so the printer also sees the earliest signals; the
        // waits below rely on what it has seen.
        printers << new SignalPrinter(views[i]->widget(), QStringLiteral("view%1").arg(i + 1), window);
        // Off-screen mode is chosen before the browser is created further down.
        if (parser.isSet(osrOpt)) {
            views[i]->setOsrEnable(true);
            views[i]->setUseQOsrWidget(true);
        }
    }
    // Listens to the first view alone, the one that starts the download; the window is its parent
    // and deletes it.
    auto *downloader = new DownloadDriver(views[0]->widget(), downloads.path(), window);
    auto *menus = new MenuDriver(views[0]->widget(), window);
    window->show();

    // The folder is mapped to its prefix before the browser exists, since the first view opens an
    // address under that prefix straight away.
    views[0]->addLocalResources(QList<QPair<QString, QString>>{{sitePrefix, site.path()}}, 0);
    for (int i = 0; i < 2; ++i) {
        // Each view gets its own folders, such as view1/cache and view1/cookies, so the two share
        // neither cache nor cookies.
        const QString dir = profile.path() + QStringLiteral("/view%1").arg(i + 1);
        // The first view starts on its page, while the second is created with an empty address and
        // sent to its page by navigate() below.
        views[i]->createBrowser(i == 0 ? pages[0] : QString(), QNetworkProxy(QNetworkProxy::NoProxy),
                                dir + QStringLiteral("/cache"), dir + QStringLiteral("/cookies"));
    }
    auto created = [&] { return views[0]->isBrowserCreated() && views[1]->isBrowserCreated(); };
    // A timeout is printed but does not stop the run; its effect shows in the later waits and the
    // exit code.
    if (!runEventsUntil(created, 5000))
        std::printf("browsers not created in time\n");
    views[1]->navigate(pages[1]);
    views[0]->invokeMainFrameJS(QStringLiteral("document.title = 'changed by the host';"));
    // Both views must have sent loadFinished. The printers remember the signals, so one that
    // arrived before this wait still counts.
    auto finished = [&] {
        return printers[0]->seen().contains(QStringLiteral("loadFinished"))
            && printers[1]->seen().contains(QStringLiteral("loadFinished"));
    };
    const bool loaded = runEventsUntil(finished, 5000);
    // The page's stylesheet and image, requested as the page asks for them.
    const int firstBrowser = hostsim::createdBrowsers().value(0).identifier;
    for (const QString &name : {QStringLiteral("css/site.css"), QStringLiteral("img/logo.png")}) {
        const hostsim::ServedResource served = hostsim::fetchResource(firstBrowser, sitePrefix + name);
        std::printf("served %s%s: status %d, %s, %lld bytes\n", qPrintable(sitePrefix), qPrintable(name),
                    served.httpStatus, qPrintable(served.mimeType), static_cast<long long>(served.length));
    }
    // Leaves time for work still queued before the engine's script records are read.
    runEventsFor(100);
    for (const hostsim::BrowserRecord &record : hostsim::createdBrowsers())
        for (const QString &script : record.scripts)
            if (script.contains(QStringLiteral("changed by the host")))
                std::printf("engine ran on browser %d's main frame: %s\n", record.identifier, qPrintable(script));

    // The first page printed into a PDF file; the engine writes it and the
    // view tells through pdfPrintFinished.
    QTemporaryDir pdfDir;
    const QString pdfPath = pdfDir.path() + QStringLiteral("/view1.pdf");
    views[0]->printToPdf(pdfPath);
    // The outcome is taken from the signal having been seen; the file's size is just printed.
    const bool printed = runEventsUntil(
        [&] { return printers[0]->seen().contains(QStringLiteral("pdfPrintFinished")); }, 5000);
    if (printed)
        std::printf("view1 printed to PDF: %lld bytes\n", static_cast<long long>(QFileInfo(pdfPath).size()));
    else
        std::printf("view1: no pdfPrintFinished in time\n");

    views[0]->startDownload(fileUrl);
    // complete() is read only after ended() held in time, so a timeout and a cancelled download
    // both give false.
    const bool downloaded = runEventsUntil([&] { return downloader->ended(); }, 5000) && downloader->complete();
    if (downloaded) {
        QFile saved(downloader->path());
        // Compares the saved file with the scripted body by SHA-256. The result is printed but
        // does not affect the exit code.
        const bool same = saved.open(QIODevice::ReadOnly)
            && QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256)
                   == QCryptographicHash::hash(file.body, QCryptographicHash::Sha256);
        std::printf("downloaded %s: %s\n", qPrintable(QFileInfo(downloader->path()).fileName()),
                    same ? "same bytes as served" : "bytes differ");
    } else {
        std::printf("download did not complete\n");
    }

    // A right click on the first page: the engine's menu with the host's
    // entry, picked as a user would.
    hostsim::ContextMenuParams click;
    click.xCoord = 40;
    click.yCoord = 30;
    click.pageUrl = pages[0];
    // A nonzero return means the request was accepted; the menu itself appears later, so the
    // second half waits for it.
    const bool menuShown = hostsim::showContextMenu(firstBrowser, click) != 0
        && runEventsUntil([] { return hostsim::shownContextMenu() != nullptr; }, 5000);
    // Each step runs only if the one before it succeeded: the command is chosen, the first view
    // signals it, and the menu driver confirms that it handled it.
    const bool picked = menuShown && hostsim::chooseContextMenuCommand(MenuDriver::kHelloCommand)
        && runEventsUntil([&] { return printers[0]->seen().contains(QStringLiteral("contextMenuCommand")); }, 5000)
        && menus->handled();
    if (!picked)
        std::printf("context menu: the host's entry was not picked\n");

    if (parser.isSet(osrOpt)) {
        // What each view shows against what the engine painted.
        runEventsFor(100);
        const QVector<hostsim::BrowserRecord> records = hostsim::createdBrowsers();
        // Pairs records with views by creation order; the size check covers a browser that was
        // never created.
        for (int i = 0; i < 2 && i < records.size(); ++i) {
            const QImage engine = hostsim::viewPixels(records[i].identifier);
            // Converted to the engine image's format first, because QImage finds images of
            // different formats unequal even when they look the same.
            const QImage shown = views[i]->widget()->grab().toImage().convertToFormat(engine.format());
            std::printf("view%d off-screen: %d paints, %dx%d shown, %s the engine's frame\n", i + 1,
                        hostsim::paintsMade(records[i].identifier), shown.width(), shown.height(),
                        !engine.isNull() && shown == engine ? "same pixels as" : "differs from");
        }
    }

    if (parser.isSet(shotOpt)) {
        // Grabbed while the window still exists; a failed save is reported without changing the
        // exit code.
        const QString file = parser.value(shotOpt);
        const bool saved = window->grab().save(file, "PNG");
        std::printf("screenshot %s: %s\n", qPrintable(file), saved ? "written" : "failed");
    }

    // The order matters: deleting the window closes the views, the event loop then delivers what
    // that queued, and the engine is stopped after it has been given time to go idle.
    delete window;  // closes both web views
    runEventsFor(200);
    hostsim::waitEngineIdle(2000);
    hostsim::stopEngine();
    std::printf("closed cleanly; pages %s\n", loaded ? "loaded" : "did not finish loading");
    // Zero needs the loads, the print, the download and the menu pick to have succeeded; the
    // off-screen comparison and the screenshot do not count.
    return loaded && printed && downloaded && picked ? 0 : 1;
}
