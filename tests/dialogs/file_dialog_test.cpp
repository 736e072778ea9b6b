// The page's file requests: the host's cloud dialog for opening files, the
// save dialog and folder requests, each answered exactly once. Real modal
// Qt dialogs run; a timer finds the open one and acts on it as a user would.

#include "tests/support/private_access.h"

#include "browserhost/vxqtcefproxy.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/vrt.h"
#include "hostsim/testing.h"
#include "hostsim/testing_dialogs.h"
#include "hostsim/testing_host.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/cloud_file_dialog.h"
#include "webview/file_dialog_text.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <mutex>
#include <QSharedPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace {

using Options = QMap<QString, QString>;

QString home() { return QStandardPaths::writableLocation(QStandardPaths::HomeLocation); }

// Takes the desktop's folder opens; nothing is launched.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // The handler belongs to the whole process, so file links opened anywhere in it arrive here.
    // Qt finds the slot by the name "open", so renaming the slot must change this string too.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Hands the scheme back, since the handler would otherwise stay registered beyond the test
    // that made this recorder.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Waits for the global thread pool before reading, so an open that a request started there is
    // already in the list. Without the wait, a check for an empty list could pass too early.
    QList<QUrl> opened()
    {
        QThreadPool::globalInstance()->waitForDone();
        std::lock_guard<std::mutex> lock(m_mutex);
        QList<QUrl> copy = m_opened;
        copy.detach();  // not sharing the array the opening thread appends to
        return copy;
    }

public slots:
    void open(const QUrl &url)
    {
        // The slot can run on the thread that opens the folder while the test reads the list, so
        // both sides take the mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_opened << url;
    }

private:
    std::mutex m_mutex;
    QList<QUrl> m_opened;
};

// What a test saw of the dialog it acted on.
struct SeenDialog {
    // Stays false until the driver has met a dialog. Tests assert it first, because the defaults
    // below would otherwise read like values of a real dialog.
    bool seen = false;
    QString title;
    QString directory;
    QStringList nameFilters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
};

// Acts once on the next modal file dialog, from inside its loop.
class DialogDriver {
public:
    // Must be called before the request, because the request blocks in the dialog's own event loop
    // and only the timer still runs there. One driver serves one dialog: seen stays set, so later
    // ticks do nothing.
    void onDialog(std::function<void(QFileDialog *)> act)
    {
        m_act = std::move(act);
        // The connection has no context object, but m_timer is a member, so it ends together with
        // the driver that the lambda captures.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Null while no modal widget is up, and the cast gives null for another kind of
            // widget. In both cases the next tick tries again.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || seen.seen)
                return;
            // The timer stops and the fields are copied before the action runs, since the action
            // may close the dialog or destroy the view.
            m_timer.stop();
            seen = {true, dialog->windowTitle(), dialog->directory().absolutePath(), dialog->nameFilters(),
                    dialog->fileMode(), dialog->acceptMode()};
            m_act(dialog);
        });
        m_timer.start(5);
    }
    SeenDialog seen;

private:
    QTimer m_timer;
    std::function<void(QFileDialog *)> m_act;
};

// Types the names into the dialog and accepts, as a user would.
void choose(QFileDialog *dialog, const QStringList &names)
{
    // This is the object name of the line edit in Qt's own file dialog. A native dialog has no
    // such child, which is why setUpScene turns native dialogs off.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // One name is typed as it is. Several are quoted one by one, so a.txt and b.txt become "a.txt"
    // "b.txt", the form in which QFileDialog reads a multiple selection.
    edit->setText(names.size() == 1 ? names.first()
                                    : QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so it still
    // reaches QFileDialog's version.
    static_cast<QDialog *>(dialog)->accept();  // QFileDialog's own checks run
}

void reject(QFileDialog *dialog) { dialog->reject(); }

// One web view, a callback and a folder of files, as each test drives them.
class DialogScene {
protected:
    void setUpScene()
    {
        // Qt's own dialog is a widget of this process, so the driver can find it as the active
        // modal widget and type into it.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(files.isValid());
        view = vtest::makeWebView();
        p = view->webViewPrivate();
        // The scene keeps this reference until tearDownScene releases it, so the answers can still
        // be read after a request has dropped its own pointer.
        callback = hostsim::newFileDialogCallback();
    }
    void tearDownScene()
    {
        // Does nothing if the test has already destroyed the view. It comes before the count, so a
        // cloud dialog that outlives its view is noticed.
        view.reset();
        EXPECT_EQ(hostsim::liveCloudDialogs(), 0);
        callback->Release();
    }

    // The request as the proxy hands it over; handled as the private set it.
    bool request(int mode, const QString &defaultPath, const QStringList &accept = {},
                 const QString &title = QStringLiteral("Pick"))
    {
        // Starts as true, so a false result shows that the private wrote it. The dialog runs
        // modally inside the call, so the answers are ready when it returns.
        bool handled = true;
        p->OnFileDialog(mode, title, defaultPath, accept, qz_stdptr<IJSApiCefFileDialogCallback>(callback), handled);
        return handled;
    }
    hostsim::FileDialogAnswers answers() const { return hostsim::fileDialogAnswers(callback); }
    // Creates an empty file in the scene's folder and returns its full path. Dialogs that open
    // files accept only names that exist, so tests create them first.
    QString file(const QString &name)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // The counts cover every request made with the scene's callback. Tests that send two requests
    // therefore compare the numbers themselves.
    void expectOneCancel()
    {
        const hostsim::FileDialogAnswers a = answers();
        EXPECT_EQ(a.cancels, 1);
        EXPECT_EQ(a.continues, 0);
        EXPECT_FALSE(a.answeredTwice);
    }
    // Compares the paths in order, and expects filter index 0 whichever filters the request named.
    void expectContinued(const QStringList &paths)
    {
        const hostsim::FileDialogAnswers a = answers();
        EXPECT_EQ(a.continues, 1);
        EXPECT_EQ(a.cancels, 0);
        EXPECT_FALSE(a.answeredTwice);
        EXPECT_EQ(a.selectedFilter, 0);
        EXPECT_EQ(a.paths, paths);
    }

    QTemporaryDir files;
    std::unique_ptr<VxCefWebView> view;
    // Taken from the view and not to be used after view.reset(). Tests that destroy the view
    // during a dialog fetch the proxy from it beforehand.
    VxCefWebViewPrivate *p = nullptr;
    IJSApiCefFileDialogCallback *callback = nullptr;
    DialogDriver driver;
};

class FileDialogs : public vtest::EngineLayoutTest, public DialogScene {
protected:
    void SetUp() override
    {
        // The engine layout is set up before the scene creates its view, and TearDown goes the
        // other way, so the view is gone before the layout is taken down.
        vtest::EngineLayoutTest::SetUp();
        setUpScene();
    }
    void TearDown() override
    {
        tearDownScene();
        vtest::EngineLayoutTest::TearDown();
    }
};

// The same for a table of cases.
template <class Case>
class DialogTable : public vtest::EngineLayoutTableTest<Case>, public DialogScene {
protected:
    void SetUp() override
    {
        // The base depends on Case, so it has to be named in full here and in TearDown. The order
        // is the same as in FileDialogs.
        vtest::EngineLayoutTableTest<Case>::SetUp();
        setUpScene();
    }
    void TearDown() override
    {
        tearDownScene();
        vtest::EngineLayoutTableTest<Case>::TearDown();
    }
};

// The host library's table, as the dialog object is called through it.
TEST(CloudDialogInterface, SlotsAreTheHostLibrarys)
{
    // A slot is a method's position in the virtual table. A new virtual method ahead of init would
    // move it from 3 to 4, and calls through the library's table would then reach the wrong
    // function.
    EXPECT_EQ(vtest::slotOf(&ICfdInputBoxProxy::init), 3);
    EXPECT_EQ(vtest::slotOf(&ICfdInputBoxProxy::exec), 7);
    EXPECT_EQ(vtest::slotOf(&IJSApiCefFileDialogCallback::Continue), 3);
    EXPECT_EQ(vtest::slotOf(&IJSApiCefFileDialogCallback::Cancel), 4);
}

// ---- filter texts

struct FilterCase {
    const char *name;
    QStringList accept;
    QString cloudText;  // the cloud dialog's "Filters"
};

class FilterTexts : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTexts, BuiltAsTheCloudDialogExpects)
{
    const FilterCase &c = GetParam();
    EXPECT_EQ(QStringLiteral("All files (*.*);;") + VxCefWebViewPrivate::buildFileDialogFilters(c.accept), c.cloudText);
}

const FilterCase kFilterCases[] = {
    {"PngAndImages", {QStringLiteral(".png"), QStringLiteral("image/*")}, QStringLiteral("All files (*.*);;*.png;;image/*;;")},
    {"None", {}, QStringLiteral("All files (*.*);;")},
    {"Pdf", {QStringLiteral(".pdf")}, QStringLiteral("All files (*.*);;*.pdf;;")},
};
INSTANTIATE_TEST_SUITE_P(Cases, FilterTexts, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

TEST(SaveDialogFilters, MimeTypesBecomeTheirPatterns)
{
    const QStringList parts = vxcef::saveDialogFilters({QStringLiteral(".txt"), QStringLiteral("image/png"),
                                                        QStringLiteral("image/*"), QStringLiteral("nothing/known-here")})
                                  .split(QStringLiteral(";;"));
    // Four accept entries give five parts: "All files", three entries with patterns and the empty
    // end. The unknown type adds nothing, not even an empty filter.
    ASSERT_EQ(parts.size(), 5);  // the last separator leaves an empty part
    EXPECT_EQ(parts.at(0), QStringLiteral("All files (*.*)"));
    EXPECT_EQ(parts.at(1), QStringLiteral("*.txt"));
    EXPECT_EQ(parts.at(2), QStringLiteral("*.png"));
    EXPECT_TRUE(parts.at(3).split(QLatin1Char(' ')).contains(QStringLiteral("*.png")));
    EXPECT_TRUE(parts.at(3).split(QLatin1Char(' ')).contains(QStringLiteral("*.jpg")));
    EXPECT_TRUE(parts.at(4).isEmpty());
}

// ---- the cloud dialog's options

struct OptionsCase {
    const char *name;
    // The request's mode as the tests here use it: 0 opens one file, 1 several, 2 a folder, and 3
    // saves.
    int mode;
    const char *businessFrom;
    bool multi;
};

class CloudOptions : public DialogTable<OptionsCase> {};

TEST_P(CloudOptions, ShowTheDialogWithItsOptions)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    // With an empty answer the dialog ends without a choice. No driver is needed, and the request
    // has to finish with one cancel.
    hostsim::setCloudDialogAnswer(QStringList());
    const OptionsCase &c = tableCase();
    hostsim::setAppName(QStringLiteral("suite"));
    request(c.mode, files.path(), {QStringLiteral(".pdf")}, QStringLiteral("Attach"));

    Options expected;
    expected.insert(QStringLiteral("Title"), QStringLiteral("Attach"));
    expected.insert(QStringLiteral("InitialDir"), files.path());
    expected.insert(QStringLiteral("InitialName"), QString());
    expected.insert(QStringLiteral("Filters"), QStringLiteral("All files (*.*);;*.pdf;;"));
    expected.insert(QStringLiteral("IsOpenDirDialog"), QStringLiteral("0"));
    expected.insert(QStringLiteral("IsShowRecentTab"), QStringLiteral("0"));
    expected.insert(QStringLiteral("IsShowCloudTab"), QStringLiteral("0"));
    expected.insert(QStringLiteral("IsShowMyPhotoAlbum"), QStringLiteral("1"));
    expected.insert(QStringLiteral("IsShowShareFolderTab"), QStringLiteral("0"));
    expected.insert(QStringLiteral("IsShowCompanyCloudTab"), QStringLiteral("0"));
    expected.insert(QStringLiteral("IsHideLocalTab"), QStringLiteral("0"));
    expected.insert(QStringLiteral("AppName"), QStringLiteral("suite"));
    expected.insert(QStringLiteral("BusinessFrom"), QString::fromLatin1(c.businessFrom));
    // The key has to be missing for a single file, not present as "0", because the maps are
    // compared as a whole.
    if (c.multi)
        expected.insert(QStringLiteral("AllowMultiSel"), QStringLiteral("1"));

    const QVector<hostsim::CloudDialogRecord> dialogs = hostsim::cloudDialogRecords();
    ASSERT_EQ(dialogs.size(), 1);
    const hostsim::CloudDialogRecord &d = dialogs.first();
    EXPECT_EQ(d.options, expected);
    EXPECT_EQ(d.options.keys(), expected.keys());
    EXPECT_TRUE(d.initCalled);
    EXPECT_EQ(d.initKind, 0);
    EXPECT_EQ(d.initFlags, 0);
    EXPECT_EQ(d.initReserved, 0);
    EXPECT_TRUE(d.extra.isEmpty());
    EXPECT_TRUE(d.execCalled);
    EXPECT_EQ(d.parent, 0u);
    EXPECT_TRUE(d.execFlag);
    EXPECT_FALSE(d.completionGiven);
    // The request has returned by now, so the dialog object must already be gone and not wait for
    // the view's end.
    EXPECT_TRUE(d.destroyed);
    expectOneCancel();
}

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const OptionsCase &c, std::ostream *os) { *os << c.name; }

const OptionsCase kOptionsCases[] = {
    {"OneFile", 0, "FD_VxCefWebView_GetOpenFileName", false},
    {"SeveralFiles", 1, "FD_VxCefWebView_GetOpenFileNames", true},
};

VTEST_ENGINE_LAYOUTS_TABLE(CloudOptions, kOptionsCases);

// ---- opening files

TEST_P(FileDialogs, OneFileRequestContinuesWithTheFirstChosen)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    // Two paths are answered although the request asks for one, so the test sees that the second
    // is dropped. Nothing creates these files; the names pass through as given.
    hostsim::setCloudDialogAnswer(QStringList{QStringLiteral("/x/first.pdf"), QStringLiteral("/x/second.pdf")});
    EXPECT_TRUE(request(0, files.path()));
    expectContinued({QStringLiteral("/x/first.pdf")});
}

TEST_P(FileDialogs, SeveralFilesRequestContinuesWithAllInTheDialogsOrder)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    // Armed before the request, which does not return until the dialog has closed.
    driver.onDialog([](QFileDialog *d) { choose(d, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}); });
    EXPECT_TRUE(request(1, files.path(), {QStringLiteral(".txt")}, QStringLiteral("Several")));

    ASSERT_TRUE(driver.seen.seen);
    EXPECT_EQ(driver.seen.title, QStringLiteral("Several"));
    EXPECT_EQ(driver.seen.directory, QDir(files.path()).absolutePath());
    EXPECT_EQ(driver.seen.nameFilters, (QStringList{QStringLiteral("All files (*.*)"), QStringLiteral("*.txt")}));
    EXPECT_EQ(driver.seen.fileMode, QFileDialog::ExistingFiles);
    // The expected order is taken from the dialog's record, not from the typing order, so the test
    // asks only that the order survives on its way to the callback.
    const QStringList chosen = hostsim::cloudDialogRecords().value(0).chosen;
    EXPECT_EQ(chosen.size(), 2);
    EXPECT_TRUE(chosen.contains(a) && chosen.contains(b));
    expectContinued(chosen);
}

TEST_P(FileDialogs, CancelledCloudDialogCancels)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    driver.onDialog(reject);
    EXPECT_FALSE(request(0, files.path()));
    ASSERT_TRUE(driver.seen.seen);
    EXPECT_EQ(driver.seen.fileMode, QFileDialog::ExistingFile);
    expectOneCancel();
}

TEST_P(FileDialogs, EmptyDefaultPathOpensInTheHomeFolder)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    hostsim::setCloudDialogAnswer(QStringList());
    request(0, QString());
    EXPECT_EQ(hostsim::cloudDialogRecords().value(0).options.value(QStringLiteral("InitialDir")), home());

    // The first request was answered without a Qt dialog. The save request opens a real one, so
    // the driver is needed from here on.
    driver.onDialog(reject);
    request(3, QString());
    ASSERT_TRUE(driver.seen.seen);
    EXPECT_EQ(driver.seen.directory, QDir(home()).absolutePath());
}

TEST_P(FileDialogs, ManyAcceptFiltersReachTheCloudDialogWhole)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    hostsim::setCloudDialogAnswer(QStringList());
    QStringList accept;
    for (int i = 0; i < 5000; ++i)
        accept << QStringLiteral(".e%1").arg(i);
    request(0, files.path(), accept);
    const QString text = hostsim::cloudDialogRecords().value(0).options.value(QStringLiteral("Filters"));
    // One separator follows each of the 5000 filters and one follows "All files", which makes
    // 5001. The last filter is .e4999 because the numbering starts at 0.
    EXPECT_EQ(text.count(QStringLiteral(";;")), 5001);
    EXPECT_TRUE(text.endsWith(QStringLiteral("*.e4999;;")));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("5000 accept filters")));
    expectOneCancel();
}

// ---- without a usable library

TEST_P(FileDialogs, NoLibraryCancelsOpenRequests)
{
    EXPECT_FALSE(request(0, files.path()));
    EXPECT_FALSE(request(1, files.path()));
    EXPECT_TRUE(hostsim::cloudDialogRecords().isEmpty());
    // Both requests went to the same callback, so two cancels mean one for each.
    const hostsim::FileDialogAnswers a = answers();
    EXPECT_EQ(a.cancels, 2);
    EXPECT_EQ(a.continues, 0);
}

TEST_P(FileDialogs, LibraryOutsideTheInstallationIsNotLoaded)
{
    QTemporaryDir elsewhere;
    hostsim::setPluginPath(QStringLiteral("vcloudfiledialog"), elsewhere.path());
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    // A loaded library would answer with a path and the request would continue, so the cancels
    // below show that it was not used.
    hostsim::setCloudDialogAnswer(QStringList{files.path()});
    EXPECT_FALSE(request(0, files.path()));
    EXPECT_FALSE(request(0, files.path()));
    EXPECT_TRUE(hostsim::cloudDialogRecords().isEmpty());
    // Two requests are refused and both cancel, but the reason is logged once.
    EXPECT_EQ(hostsim::findLog(QStringLiteral("outside the installation")).size(), 1);
    EXPECT_EQ(answers().cancels, 2);
}

TEST_P(FileDialogs, LibraryLinkedFromOutsideIsNotLoaded)
{
    // The folder is the configured one, but its file leads elsewhere.
    QTemporaryDir elsewhere;
    // The real library lies in the other folder, and the configured folder gets only a link to it.
    // Checking the folder's path alone would accept it.
    const QString real = hostsim::installCloudFileDialog(elsewhere.path());
    ASSERT_FALSE(real.isEmpty());
    const QString folder = vrt::pluginconfig::getPluginPath(QStringLiteral("vcloudfiledialog"), QString());
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(real, folder + QStringLiteral("/vcloudfiledialog.dll")));
    EXPECT_EQ(VCfdInputBoxModuleUtils::getModulePath(), QString());
    EXPECT_FALSE(request(0, files.path()));
    EXPECT_EQ(answers().cancels, 1);
}

TEST_P(FileDialogs, AddonUnderTheInstallRootIsTakenFromTheFrameworks)
{
    QTemporaryDir root;
    hostsim::setInstallRoot(root.path());
    hostsim::setPluginPath(QStringLiteral("vcloudfiledialog"), root.path() + QStringLiteral("/plugins/cloud"));
    // Makes the flattened name easy to recognise. The add-on is then expected in
    // addons/vcloudfiledialog_flat below the frameworks, not in the configured plugins/cloud
    // folder.
    hostsim::setPathFlattening([](const QString &path) { return path + QStringLiteral("_flat"); });
    const QString installed =
        hostsim::installCloudFileDialog(vrt::dirs::frameworks() + QStringLiteral("/addons/vcloudfiledialog_flat"));
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_EQ(VCfdInputBoxModuleUtils::getModulePath(), installed);
}

TEST_P(FileDialogs, PluginManagerNamesTheFolderTheConfigurationDoesNotKnow)
{
    const QString name = QStringLiteral("vcloudfiledialog");
    // The plugin manager is asked when the configuration has no folder for the name.
    hostsim::setPluginUnknown(name, true);
    const QString folder = vrt::dirs::frameworks() + QStringLiteral("/managed/cloud");
    hostsim::setPluginManagerPath(name, folder);
    const QString installed = hostsim::installCloudFileDialog(folder);
    ASSERT_FALSE(installed.isEmpty());
    hostsim::setCloudDialogAnswer(QStringList{QStringLiteral("/x/chosen.pdf")});

    EXPECT_TRUE(request(0, files.path()));
    EXPECT_EQ(VCfdInputBoxModuleUtils::getModulePath(), installed);
    // The request and the direct call both need the path, yet the manager was asked once, so the
    // first result is kept.
    EXPECT_EQ(hostsim::pluginManagerQueries(), QStringList{name});
    expectContinued({QStringLiteral("/x/chosen.pdf")});
}

TEST_P(FileDialogs, NoFolderFromConfigurationOrPluginManagerCancels)
{
    const QString name = QStringLiteral("vcloudfiledialog");
    // The library is installed before its name becomes unknown. It exists, but nothing leads to it
    // any more.
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    hostsim::setPluginUnknown(name, true);
    hostsim::setPluginManagerPresent(false);
    EXPECT_FALSE(request(1, files.path()));
    EXPECT_EQ(VCfdInputBoxModuleUtils::getModulePath(), QString());
    EXPECT_TRUE(hostsim::pluginManagerQueries().isEmpty());
    EXPECT_TRUE(hostsim::cloudDialogRecords().isEmpty());
    expectOneCancel();
}

TEST_P(FileDialogs, ModulePathIsFoundOnceForConcurrentFirstCalls)
{
    const QString installed = hostsim::installCloudFileDialog();
    ASSERT_FALSE(installed.isEmpty());
    QList<QFuture<QString>> calls;
    // Eight pool tasks compete for the first lookup, and each must get the complete path.
    for (int i = 0; i < 8; ++i)
        calls << QtConcurrent::run([] { return VCfdInputBoxModuleUtils::getModulePath(); });
    for (QFuture<QString> &f : calls)
        EXPECT_EQ(f.result(), installed);
    // Changing the configuration after the first lookup has no effect, because the path already
    // found is returned again.
    hostsim::setPluginPath(QStringLiteral("vcloudfiledialog"), files.path());
    EXPECT_EQ(VCfdInputBoxModuleUtils::getModulePath(), installed);
}

TEST_P(FileDialogs, NullCallbackOpensNothing)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    UrlRecorder urls;
    bool handled = true;
    for (int mode : {0, 2, 3})
        p->OnFileDialog(mode, QString(), files.path(), {}, qz_stdptr<IJSApiCefFileDialogCallback>(), handled);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(hostsim::cloudDialogRecords().isEmpty());
    // opened() waits for the thread pool, so a folder open that was still on its way would show up
    // here.
    EXPECT_TRUE(urls.opened().isEmpty());
    EXPECT_EQ(hostsim::findLog(QStringLiteral("without a callback")).size(), 3);
}

// ---- folders

TEST_P(FileDialogs, FolderRequestOpensTheFolderAndCancels)
{
    // Created before the request, so that the open reaches the recorder and not the desktop.
    UrlRecorder urls;
    EXPECT_FALSE(request(2, files.path()));
    // The folder is opened by its canonical path, with links resolved, which can differ from
    // files.path() where the temporary folder lies behind a link. The callback is still cancelled,
    // since no file was chosen.
    EXPECT_EQ(urls.opened(), QList<QUrl>{QUrl::fromLocalFile(QDir(files.path()).canonicalPath())});
    expectOneCancel();
}

struct RefusedFolder {
    const char *name;
    // A function and not a string, because the temporary folder is known only while the test runs.
    std::function<QString(const QString &)> path;  // from an existing folder
};

class RefusedFolders : public DialogTable<RefusedFolder> {};

TEST_P(RefusedFolders, AreNotOpenedAndCancel)
{
    UrlRecorder urls;
    file(QStringLiteral("plain.txt"));
    EXPECT_FALSE(request(2, tableCase().path(files.path())));
    EXPECT_TRUE(urls.opened().isEmpty());
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("refused")));
    expectOneCancel();
}

void PrintTo(const RefusedFolder &c, std::ostream *os) { *os << c.name; }

// FileUrl and ParentReference point at a folder that exists and are refused for their form alone:
// for /tmp/abc the latter is /tmp/abc/../abc. Missing and PlainFile are well-formed paths that do
// not lead to a folder.
const RefusedFolder kRefusedFolders[] = {
    {"Https", [](const QString &) { return QStringLiteral("https://x"); }},
    {"FileUrl", [](const QString &dir) { return QUrl::fromLocalFile(dir).toString(); }},
    {"PlainFile", [](const QString &dir) { return dir + QStringLiteral("/plain.txt"); }},
    {"Missing", [](const QString &dir) { return dir + QStringLiteral("/missing"); }},
    {"ParentReference", [](const QString &dir) { return dir + QStringLiteral("/../") + QDir(dir).dirName(); }},
    {"NetworkShare", [](const QString &) { return QStringLiteral("\\\\server\\share"); }},
    {"SlashShare", [](const QString &) { return QStringLiteral("//server/share"); }},
    {"Relative", [](const QString &) { return QStringLiteral("some/folder"); }},
};

VTEST_ENGINE_LAYOUTS_TABLE(RefusedFolders, kRefusedFolders);

// ---- saving

TEST_P(FileDialogs, SaveContinuesWithExactlyTheTypedPath)
{
    // Nothing creates this file. Saving accepts a name that does not exist yet, and the path has
    // to come back without an added suffix or other change.
    const QString typed = files.filePath(QStringLiteral("report.png"));
    driver.onDialog([typed](QFileDialog *d) { choose(d, {typed}); });
    EXPECT_TRUE(request(3, files.path(), {QStringLiteral("image/png")}, QStringLiteral("Save as")));
    ASSERT_TRUE(driver.seen.seen);
    EXPECT_EQ(driver.seen.title, QStringLiteral("Save as"));
    EXPECT_EQ(driver.seen.acceptMode, QFileDialog::AcceptSave);
    // The page's MIME type as its pattern; the closing separator leaves an empty entry.
    EXPECT_EQ(driver.seen.nameFilters,
              (QStringList{QStringLiteral("All files (*.*)"), QStringLiteral("*.png"), QString()}));
    expectContinued({typed});
}

TEST_P(FileDialogs, RejectedSaveCancels)
{
    driver.onDialog(reject);
    EXPECT_FALSE(request(3, files.path()));
    ASSERT_TRUE(driver.seen.seen);
    expectOneCancel();
}

TEST_P(FileDialogs, UnknownModeCancels)
{
    // No driver is armed, because an unsupported mode must be answered without opening a dialog.
    EXPECT_FALSE(request(7, files.path()));
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("mode 7 is not supported")));
    expectOneCancel();
}

// ---- the view destroyed while its dialog runs

TEST_P(FileDialogs, ViewDestroyedDuringSaveDialogCancelsOnce)
{
    // Held here so that the proxy outlives the view, which is destroyed while the proxy's call is
    // still running.
    const QSharedPointer<VxQtCefProxy> proxy = p->proxy();
    const QString typed = files.filePath(QStringLiteral("late.txt"));
    driver.onDialog([this, typed](QFileDialog *d) {
        // The view goes while the dialog is open, and the dialog is then accepted with a valid
        // name. The dialog itself has to survive this, as choose still works on it.
        view.reset();
        choose(d, {typed});
    });
    // Goes to the proxy directly, because request() would call into the private of the view that
    // is destroyed midway.
    proxy->OnFileDialog(3, QString(), files.path(), {}, CefFileDialogCallBackRefPtr(callback), false);
    EXPECT_TRUE(driver.seen.seen);
    EXPECT_EQ(view, nullptr);
    expectOneCancel();
}

TEST_P(FileDialogs, ViewDestroyedDuringCloudDialogCancelsOnce)
{
    ASSERT_FALSE(hostsim::installCloudFileDialog().isEmpty());
    const QSharedPointer<VxQtCefProxy> proxy = p->proxy();
    // The file must exist, or the dialog would not accept its name and would stay open.
    file(QStringLiteral("late.txt"));
    driver.onDialog([this](QFileDialog *d) {
        view.reset();
        choose(d, {QStringLiteral("late.txt")});
    });
    proxy->OnFileDialog(0, QString(), files.path(), {}, CefFileDialogCallBackRefPtr(callback), false);
    EXPECT_TRUE(driver.seen.seen);
    EXPECT_EQ(view, nullptr);
    // The dialog did return a file, so the single cancel comes from the missing view and not from
    // an empty choice.
    EXPECT_EQ(hostsim::cloudDialogRecords().value(0).chosen.size(), 1);
    expectOneCancel();
}

VTEST_ENGINE_LAYOUTS(FileDialogs);

} // namespace

#include "file_dialog_test.moc"
