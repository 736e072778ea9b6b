// Printing a page into a PDF file, as a host does it: through the widget's
// signal or a completion function, against the simulated engine that writes
// the file; in both engine thread layouts.
#include "entry/module_entry.h"
#include "handler/vxcefpdfprintcallback.h"
#include "hostapi/ivxwebview.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

const QString kPage = QStringLiteral("https://pages.test/report");
// The parentheses are deliberate: they delimit strings in PDF, so the title has to be escaped on
// its way into the file.
const QString kTitle = QStringLiteral("Quarterly (draft) report");

QThread *qtThread() { return QCoreApplication::instance()->thread(); }

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened gives an empty array, which readPdf turns into facts that are
    // all false or zero.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a reader of the file needs: every cross-reference entry points at
// its object, and the page's MediaBox.
struct PdfFacts {
    bool header = false;
    bool eof = false;
    bool offsetsExact = false;
    int objects = 0;
    int width = 0;
    int height = 0;
    QByteArray content;
};

// Finds the cross-reference table the way a PDF reader does, from the end of the file, and checks
// each offset in it against the bytes. It stops early with the remaining facts at their defaults
// when the table is not where the file says.
PdfFacts readPdf(const QByteArray &pdf)
{
    PdfFacts f;
    f.header = pdf.startsWith("%PDF-1.4\n");
    f.eof = pdf.trimmed().endsWith("%%EOF");
    // The last one counts, as a PDF may carry earlier ones further up.
    const int sx = pdf.lastIndexOf("startxref\n");
    if (sx < 0)
        return f;
    // Skips the ten bytes of "startxref" and its line break. Text that is no number becomes 0,
    // where the file's header stands, so the next check fails and the function returns.
    const int xref = pdf.mid(sx + 10).split('\n').value(0).toInt();
    if (!pdf.mid(xref).startsWith("xref\n"))
        return f;
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    // The second line reads "first count", for example "0 6". Entry 0 is the head of the free list
    // and no object, so 6 entries make 5 objects.
    const int count = lines.value(1).split(' ').value(1).toInt();
    f.objects = count - 1;
    f.offsetsExact = count > 1 && lines.value(2) == "0000000000 65535 f ";
    for (int n = 1; n < count; ++n) {
        const QByteArray entry = lines.value(2 + n);
        const int offset = entry.left(10).toInt();
        // Ten digits of offset and the nine characters of " 00000 n " make 19; the twentieth byte
        // of an entry is the line break taken by the split. The offset must land exactly on "n 0
        // obj".
        f.offsetsExact = f.offsetsExact && entry.size() == 19 && entry.endsWith(" 00000 n ")
                         && pdf.mid(offset).startsWith(QByteArray::number(n) + " 0 obj\n");
    }
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 (\\d+) (\\d+)\\]"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    if (m.hasMatch()) {
        f.width = m.captured(1).toInt();
        f.height = m.captured(2).toInt();
    }
    // "endstream" ends in the same letters, but the first hit is the opening keyword. Only the
    // first stream is read, and 7 is the length of the keyword with its line break.
    const int stream = pdf.indexOf("stream\n");
    const int end = pdf.indexOf("endstream");
    if (stream >= 0 && end > stream)
        f.content = pdf.mid(stream + 7, end - stream - 7);
    return f;
}

// One call of a completion function.
struct Completion {
    QString path;
    bool ok = false;
    QThread *thread = nullptr;
};

// Fresh engine controls and the scripted page, for every fixture here.
void preparePage()
{
    // The print outcome is state of the simulator, so a test that changed it would otherwise
    // decide how the next one ends.
    hostsim::resetBrowserControls();
    hostsim::clearPdfPrintRecords();
    hostsim::ScriptedPage page;
    page.title = kTitle;
    hostsim::scriptPage(kPage, page);
}

// A web view on the scripted page, an output folder, and what the prints
// with a function reported.
class PdfHost {
public:
    // Creates the view through the module's exported function, as a host does, and waits for the
    // page to load. Without a browser it returns early and m_loaded keeps its default true, so
    // ready() holds there too.
    explicit PdfHost(bool withBrowser = true)
        : m_view(static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)))
    {
        if (!m_view || !withBrowser)
            return;
        // Listening starts before the browser is created, so a load that finishes quickly is not
        // missed.
        QSignalSpy loaded(m_view.get(), &VxCefWebView::loadFinished);
        m_view->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), out(QStringLiteral("cache")),
                              out(QStringLiteral("cookies")));
        m_loaded = vtest::waitUntil([&] { return !loaded.isEmpty(); });
    }

    bool ready() const { return m_view && m_dir.isValid() && m_loaded; }
    VxCefWebView *view() { return m_view.get(); }
    void close() { m_view.reset(); }
    QString out(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    void printWith(const VxWebViewPdfPrintSettings &settings, const QString &path)
    {
        // The lambda holds a pointer to this object, so the host has to outlive any completion
        // still on its way.
        m_view->printToPdf(settings, path, [this](QString p, bool ok) {
            completions.push_back({p, ok, QThread::currentThread()});
        });
    }

    // Exactly one completion arrived, with these values, on the Qt thread.
    void expectOneCompletion(const QString &path, bool ok)
    {
        // Waiting for the first completion is not enough to prove there is only one. The engine
        // and then the Qt queue are drained, so a second would be in the list before the size is
        // checked.
        ASSERT_TRUE(vtest::waitUntil([&] { return !completions.isEmpty(); }));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        ASSERT_EQ(completions.size(), 1);
        EXPECT_EQ(completions[0].path, path);
        EXPECT_EQ(completions[0].ok, ok);
        EXPECT_EQ(completions[0].thread, qtThread());
    }

    QVector<Completion> completions;

private:
    // Declared before the view and therefore destroyed after it: the browser's cache and cookie
    // folders lie in here and must not be removed while it lives.
    QTemporaryDir m_dir;
    std::unique_ptr<VxCefWebView> m_view;
    bool m_loaded = true;
};

class PdfPrintTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        preparePage();
    }
    // Stops the engine in place of the base class's TearDown. The PdfHost is a local of each test,
    // so its view is already gone at this point.
    void TearDown() override { vtest::stopEngineExpectingClean(); }
};

TEST_P(PdfPrintTest, PathOnlyPrintWritesAValidA4FileAndSignals)
{
    PdfHost host;
    ASSERT_TRUE(host.ready());
    QSignalSpy finished(host.view(), &VxCefWebView::pdfPrintFinished);
    const QString path = host.out(QStringLiteral("page.pdf"));
    host.view()->printToPdf(path);
    ASSERT_TRUE(vtest::waitUntil([&] { return !finished.isEmpty(); }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    ASSERT_EQ(finished.size(), 1);
    // The signal carries the path as it was asked for and the outcome.
    EXPECT_EQ(finished[0], QVariantList({path, true}));

    const PdfFacts pdf = readPdf(readAll(path));
    EXPECT_TRUE(pdf.header);
    EXPECT_TRUE(pdf.eof);
    EXPECT_EQ(pdf.objects, 5);
    EXPECT_TRUE(pdf.offsetsExact);
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that is 595.3 x 841.9, rounded to 595 x 842.
    EXPECT_EQ(pdf.width, 595);
    EXPECT_EQ(pdf.height, 842);
    EXPECT_TRUE(pdf.content.contains("/F1"));
    // In the file each parenthesis has a backslash before it; unescaped ones would not be told
    // from the string's own delimiters by this check.
    EXPECT_TRUE(pdf.content.contains("(Quarterly \\(draft\\) report) Tj")) << pdf.content.constData();
    // The temporary name beside the target must be gone once the print is reported.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));

    // Backgrounds only, and the handler as the engine's callback.
    const QVector<hostsim::PdfPrintRecord> records = hostsim::pdfPrintRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].hadCallback);
    EXPECT_TRUE(records[0].written);
    const JSApiPdfPrintSettings &r = records[0].settings;
    EXPECT_EQ(r.backgroundsEnabled, 1);
    // One sum stands for seven fields: it is 0 when none of them was set, so the engine's own
    // defaults apply.
    EXPECT_EQ(r.landscape + r.headerFooterEnabled + r.selectionOnly + r.pageWidth + r.pageHeight + r.scaleFactor
                  + r.marginType,
              0);
}

TEST_P(PdfPrintTest, FunctionRunsOnceOnTheQtThreadWithTheEnginesAnswer)
{
    PdfHost host;
    ASSERT_TRUE(host.ready());
    QSignalSpy finished(host.view(), &VxCefWebView::pdfPrintFinished);
    VxWebViewPdfPrintSettings settings;
    settings.landscape = true;
    const QString path = host.out(QStringLiteral("wide.pdf"));
    host.printWith(settings, path);
    EXPECT_TRUE(host.completions.isEmpty());  // later, never inside the call
    host.expectOneCompletion(path, true);
    EXPECT_TRUE(finished.isEmpty());  // the function, not the signal

    const PdfFacts pdf = readPdf(readAll(path));
    EXPECT_TRUE(pdf.offsetsExact);
    // Landscape is A4 with its sides exchanged.
    EXPECT_EQ(pdf.width, 842);
    EXPECT_EQ(pdf.height, 595);
}

TEST_P(PdfPrintTest, PageSizeInMicronsGivesTheMediaBox)
{
    PdfHost host;
    ASSERT_TRUE(host.ready());
    VxWebViewPdfPrintSettings letter;
    // A micron size becomes points through 25400 microns to the inch: 215900 / 25400 = 8.5 inches,
    // times 72 = 612, and 279400 gives 11 inches and 792.
    letter.pageWidth = 215900;  // 8.5 x 11 inches
    letter.pageHeight = 279400;
    const QString path = host.out(QStringLiteral("letter.pdf"));
    host.printWith(letter, path);
    host.expectOneCompletion(path, true);
    const PdfFacts pdf = readPdf(readAll(path));
    EXPECT_EQ(pdf.width, 612);
    EXPECT_EQ(pdf.height, 792);
}

TEST_P(PdfPrintTest, AnEngineAnswerGivenTwiceCallsTheFunctionOnce)
{
    PdfHost host;
    ASSERT_TRUE(host.ready());
    hostsim::setPdfPrintOutcome(hostsim::PdfPrintOutcome::AnsweredTwice);
    const QString path = host.out(QStringLiteral("twice.pdf"));
    host.printWith(VxWebViewPdfPrintSettings(), path);
    // Both answers must have been given before the completions are counted, or the second could
    // arrive after the check and go unnoticed.
    ASSERT_TRUE(vtest::waitUntil([&] { return hostsim::pdfPrintRecords().value(0).answers == 2; }));
    host.expectOneCompletion(path, true);
}

TEST_P(PdfPrintTest, ClosedDuringThePrintCallsTheFunctionOnceWithFalse)
{
    PdfHost host;
    ASSERT_TRUE(host.ready());
    hostsim::setPdfPrintOutcome(hostsim::PdfPrintOutcome::ClosedDuringPrint);
    const QString path = host.out(QStringLiteral("closed.pdf"));
    host.printWith(VxWebViewPdfPrintSettings(), path);
    host.expectOneCompletion(path, false);
    // The engine never answered, so the false does not come from it: the callback reports by
    // itself when it is let go, with the path that was asked for.
    EXPECT_EQ(hostsim::pdfPrintRecords().value(0).answers, 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_P(PdfPrintTest, AnEmptyFunctionPrintsAndReportsNothing)
{
    PdfHost host;
    ASSERT_TRUE(host.ready());
    QSignalSpy finished(host.view(), &VxCefWebView::pdfPrintFinished);
    const QString path = host.out(QStringLiteral("silent.pdf"));
    host.view()->printToPdf(VxWebViewPdfPrintSettings(), path, VxWebViewPdfPrintCallback());
    // With no function and no signal to wait for, the simulator's record is the only sign that the
    // print is done.
    ASSERT_TRUE(vtest::waitUntil([&] { return hostsim::pdfPrintRecords().value(0).written; }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    // An empty function leaves the engine without a callback, unlike the form that takes only a
    // path, where the handler serves as one.
    EXPECT_FALSE(hostsim::pdfPrintRecords().value(0).hadCallback);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(readPdf(readAll(path)).offsetsExact);
}

// Paths the module refuses before the engine is asked. A NUL would cut
// the path short: "n\0.pdf" would print into "n".
TEST_P(PdfPrintTest, EmptyRelativeOrNulPathsAreRefused)
{
    // The folder is only known once a PdfHost exists, so the table holds a placeholder that the
    // loop replaces.
    const QString inFolder = QStringLiteral("<folder>/");
    const QString paths[] = {QString(), QStringLiteral("relative.pdf"), QStringLiteral("../up/out.pdf"),
                             inFolder + QStringLiteral("n") + QChar(0) + QStringLiteral(".pdf")};
    for (QString path : paths) {
        PdfHost host;
        ASSERT_TRUE(host.ready());
        path.replace(inFolder, host.out(QString()));
        // The browser has already put its own folders here, so the listing is compared with this
        // one and not with an empty folder.
        const QStringList before = QDir(host.out(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QSignalSpy finished(host.view(), &VxCefWebView::pdfPrintFinished);
        hostsim::clearLog();
        // The same path goes through both forms, so each round logs two refusals, one answered by
        // the signal and one by the function.
        host.view()->printToPdf(path);
        host.printWith(VxWebViewPdfPrintSettings(), path);
        host.expectOneCompletion(path, false);
        ASSERT_EQ(finished.size(), 1) << path.toStdString();
        EXPECT_EQ(finished[0], QVariantList({path, false}));
        EXPECT_EQ(hostsim::findLog(QStringLiteral("printToPdf refused")).size(), 2) << path.toStdString();
        EXPECT_EQ(QDir(host.out(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
    // Checked after the loop: none of the eight calls got as far as the engine.
    EXPECT_TRUE(hostsim::pdfPrintRecords().isEmpty());
}

TEST_P(PdfPrintTest, WithoutABrowserTheFunctionHearsFalseAndTheSignalNothing)
{
    PdfHost host(false);
    ASSERT_TRUE(host.ready());
    QSignalSpy finished(host.view(), &VxCefWebView::pdfPrintFinished);
    const QString path = host.out(QStringLiteral("none.pdf"));
    host.view()->printToPdf(path);
    host.printWith(VxWebViewPdfPrintSettings(), path);
    // The two forms differ here. The function always gets its one answer, while the signal stays
    // silent, although a refused path does raise it.
    host.expectOneCompletion(path, false);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(hostsim::pdfPrintRecords().isEmpty());
}

TEST_P(PdfPrintTest, AViewGoneBeforeTheAnswerHearsNothing)
{
    PdfHost host;
    ASSERT_TRUE(host.ready());
    const QString path = host.out(QStringLiteral("late.pdf"));
    int calls = 0;
    // A plain counter in place of a spy; it can still be read after the view, and the connection
    // with it, has gone.
    QObject::connect(host.view(), &VxCefWebView::pdfPrintFinished, [&] { ++calls; });
    host.view()->printToPdf(path);
    // Closed straight after the request, before the Qt queue is run, so no answer can have been
    // delivered yet.
    host.close();
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    ASSERT_TRUE(hostsim::waitEngineIdle());
    vtest::pumpEvents();
    // The engine still answered the handler, which had nobody to tell.
    EXPECT_EQ(hostsim::pdfPrintRecords().value(0).answers, 1);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnPdfPrintFinished ok: ") + path));
    EXPECT_EQ(calls, 0);
}

VTEST_ENGINE_LAYOUTS(PdfPrintTest);

// Shares the page setup and the engine stop between the table-driven tests, which differ only in
// their row type.
template <class Case>
class PdfTableTest : public vtest::EngineLayoutTableTest<Case> {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTableTest<Case>::SetUp();
        preparePage();
    }
    void TearDown() override { vtest::stopEngineExpectingClean(); }
};

// Each case has one flag set: the flags of the two records come in
// different orders, so a copy by position moves it.
struct ConversionCase {
    const char *name;
    // Named here in the order the rows below use, which is why each row has its single true in
    // another column.
    bool headerFooterEnabled, selectionOnly, landscape, backgroundsEnabled;
};
const ConversionCase kConversionCases[] = {
    {"headerFooter", true, false, false, false},
    {"selectionOnly", false, true, false, false},
    {"landscape", false, false, true, false},
    {"backgrounds", false, false, false, true},
};

class PdfSettingsConversion : public PdfTableTest<ConversionCase> {};

TEST_P(PdfSettingsConversion, EveryFieldArrivesUnderItsOwnName)
{
    const ConversionCase &c = tableCase();
    PdfHost host;
    ASSERT_TRUE(host.ready());
    VxWebViewPdfPrintSettings s;
    s.headerFooterTitle = QStringLiteral("title");
    s.headerFooterUrl = QStringLiteral("https://pages.test/url");
    // Every number differs from the others, so two fields exchanged on the way would show up as a
    // wrong value.
    s.pageWidth = 100001;
    s.pageHeight = 200002;
    s.scaleFactor = 3;
    // Halves are exact in binary, so these margins can be compared without a tolerance.
    s.marginTop = 4.5;
    s.marginRight = 5.5;
    s.marginBottom = 6.5;
    s.marginLeft = 7.5;
    s.marginType = 8;
    s.headerFooterEnabled = c.headerFooterEnabled;
    s.selectionOnly = c.selectionOnly;
    s.landscape = c.landscape;
    s.backgroundsEnabled = c.backgroundsEnabled;
    const QString path = host.out(QStringLiteral("c.pdf"));
    host.printWith(s, path);
    host.expectOneCompletion(path, true);

    const QVector<hostsim::PdfPrintRecord> records = hostsim::pdfPrintRecords();
    ASSERT_EQ(records.size(), 1);
    const JSApiPdfPrintSettings &r = records[0].settings;
    EXPECT_EQ(r.headerFooterTitle, QStringLiteral("title"));
    EXPECT_EQ(r.headerFooterUrl, QStringLiteral("https://pages.test/url"));
    EXPECT_EQ(r.pageWidth, 100001);
    EXPECT_EQ(r.pageHeight, 200002);
    EXPECT_EQ(r.marginTop, 4.5);
    EXPECT_EQ(r.marginRight, 5.5);
    EXPECT_EQ(r.marginBottom, 6.5);
    EXPECT_EQ(r.marginLeft, 7.5);
    EXPECT_EQ(r.scaleFactor, 3);
    EXPECT_EQ(r.marginType, 8);
    // The engine's record has integers where the widget's has bools, so true must arrive as
    // exactly 1.
    EXPECT_EQ(r.landscape, c.landscape ? 1 : 0);
    EXPECT_EQ(r.headerFooterEnabled, c.headerFooterEnabled ? 1 : 0);
    EXPECT_EQ(r.selectionOnly, c.selectionOnly ? 1 : 0);
    EXPECT_EQ(r.backgroundsEnabled, c.backgroundsEnabled ? 1 : 0);
}

VTEST_ENGINE_LAYOUTS_TABLE(PdfSettingsConversion, kConversionCases);

// Prints that cannot be written: ok false, and nothing under the path or
// its temporary name.
struct FailureCase {
    const char *name;
    const char *relativePath;  // inside the output folder
    // The first two rows leave the engine set to write; there it is the path alone that makes the
    // print fail.
    hostsim::PdfPrintOutcome outcome;
};
const FailureCase kFailureCases[] = {
    {"missingFolder", "no/such/folder/out.pdf", hostsim::PdfPrintOutcome::Written},
    {"folderIsAFile", "plain.txt/out.pdf", hostsim::PdfPrintOutcome::Written},
    {"engineFails", "out.pdf", hostsim::PdfPrintOutcome::Fails},
};

class PdfPrintFailure : public PdfTableTest<FailureCase> {};

TEST_P(PdfPrintFailure, ReportsFalseAndLeavesNoFile)
{
    const FailureCase &c = tableCase();
    // Set after SetUp has reset the controls and before the view exists, so it holds for both
    // prints below.
    hostsim::setPdfPrintOutcome(c.outcome);
    PdfHost host;
    ASSERT_TRUE(host.ready());
    {
        // This is the regular file the second row treats as a folder. The inner block closes it
        // before anything is printed.
        QFile plain(host.out(QStringLiteral("plain.txt")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const QString path = host.out(QString::fromLatin1(c.relativePath));
    QSignalSpy finished(host.view(), &VxCefWebView::pdfPrintFinished);
    // Both forms print to the same path and must both report the failure, each through its own
    // channel.
    host.view()->printToPdf(path);
    host.printWith(VxWebViewPdfPrintSettings(), path);
    host.expectOneCompletion(path, false);
    ASSERT_TRUE(vtest::waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.value(0), QVariantList({path, false}));
    EXPECT_FALSE(QFile::exists(path));
    // A failed print must not leave its temporary file behind either.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
}

VTEST_ENGINE_LAYOUTS_TABLE(PdfPrintFailure, kFailureCases);

// The callback object by itself, as the engine treats it.
class PdfCallbackObject : public vtest::EngineLayoutTest {};

TEST_P(PdfCallbackObject, QueryInterfaceAnswersItsOwnInterfaceAndIUnknownOnly)
{
    // The object starts with one reference, which the test owns until the last Release at the end.
    VxCefPdfPrintCallbackObject *object = VxCefPdfPrintCallbackObject::CreateInstance();
    ASSERT_TRUE(object);
    IJSApiCefPdfPrintCallback *own = object;
    struct Row {
        const char *name;
        const IID *iid;
        bool answered;
    };
    const Row rows[] = {
        {"IJSApiCefPdfPrintCallback", &vbase::uuidOf<IJSApiCefPdfPrintCallback>(), true},
        {"IUnknown", &vbase::uuidOf<IUnknown>(), true},
        {"IJSApiCefClient", &vbase::uuidOf<IJSApiCefClient>(), false},
        {"IClientHandler", &vbase::uuidOf<IClientHandler>(), false},
        {"IJSApiCefDownloadHandler", &vbase::uuidOf<IJSApiCefDownloadHandler>(), false},
    };
    for (const Row &row : rows) {
        // Starts as a non-null dummy, so the null expected after a refusal proves that
        // QueryInterface wrote it.
        void *out = reinterpret_cast<void *>(uintptr_t(0x1));
        const HRESULT hr = object->QueryInterface(*row.iid, &out);
        if (row.answered) {
            EXPECT_EQ(hr, S_OK) << row.name;
            // Both accepted interfaces must give the same pointer; COM tells objects apart by
            // their IUnknown address.
            EXPECT_EQ(out, static_cast<void *>(own)) << row.name;
            // The creation reference and the one just handed out. The Release that follows brings
            // the count back to 1 for the next row.
            EXPECT_EQ(vtest::refCount(own), 2) << row.name;
            own->Release();
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE) << row.name;
            EXPECT_EQ(out, nullptr) << row.name;
        }
    }
    EXPECT_EQ(vtest::refCount(own), 1);
    own->Release();
}

// When the engine lets go of the object, relative to its answer.
enum class EngineRelease { RightAfterAnswer, AfterTheFunctionRan, Unanswered };
struct ReleaseCase {
    const char *name;
    EngineRelease release;
    // Also decides which path is expected: the engine's on success, the one that was asked for
    // otherwise.
    bool expectOk;
};
const ReleaseCase kReleaseCases[] = {
    {"rightAfterAnswer", EngineRelease::RightAfterAnswer, true},
    {"afterTheFunctionRan", EngineRelease::AfterTheFunctionRan, true},
    {"unanswered", EngineRelease::Unanswered, false},
};

class PdfCallbackRelease : public vtest::EngineLayoutTableTest<ReleaseCase> {};

TEST_P(PdfCallbackRelease, DestroyedOnTheQtThreadAfterOneCompletion)
{
    const ReleaseCase &c = tableCase();
    VxCefPdfPrintCallbackObject *object = VxCefPdfPrintCallbackObject::CreateInstance();
    ASSERT_TRUE(object);
    QVector<Completion> completions;
    object->setCallback([&](QString p, bool ok) { completions.push_back({p, ok, QThread::currentThread()}); });
    // Differs from the path the engine answers with, so the completion shows which of the two was
    // used.
    object->setPath(QStringLiteral("/asked/for.pdf"));
    QThread *destroyedOn = nullptr;
    // Connected without a context object, so the lambda runs directly in the thread that destroys
    // the callback, which is what the test wants to know.
    QObject::connect(object, &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
    // No reference is added: the only one changes hands, and the test must not release it itself.
    IJSApiCefPdfPrintCallback *engineRef = object;  // the creation reference, handed to the engine

    switch (c.release) {
    case EngineRelease::RightAfterAnswer:
        vtest::runOnEngine(0, [engineRef] {
            engineRef->OnPdfPrintFinished(QStringLiteral("/engine/answer.pdf"), true);
            // The last reference goes on the engine's thread while the completion may still be
            // queued for the Qt thread, so the object has to stay alive until that has run.
            engineRef->Release();
        });
        break;
    case EngineRelease::AfterTheFunctionRan:
        vtest::runOnEngine(0, [engineRef] { engineRef->OnPdfPrintFinished(QStringLiteral("/engine/answer.pdf"), true); });
        ASSERT_TRUE(vtest::waitUntil([&] { return !completions.isEmpty(); }));
        // The function has run, but the engine still holds its reference, so the object must still
        // exist.
        EXPECT_EQ(destroyedOn, nullptr);
        vtest::runOnEngine(0, [engineRef] { engineRef->Release(); });
        break;
    case EngineRelease::Unanswered:
        // Released without an answer and from a thread other than 0; the completion must come all
        // the same, with false, and on the Qt thread.
        vtest::runOnEngine(5, [engineRef] { engineRef->Release(); });
        break;
    }
    ASSERT_TRUE(vtest::waitUntil([&] { return destroyedOn != nullptr; }));
    // Gives a completion queued twice the chance to arrive before the count.
    vtest::pumpEvents();
    EXPECT_EQ(destroyedOn, qtThread());
    ASSERT_EQ(completions.size(), 1);
    EXPECT_EQ(completions[0].ok, c.expectOk);
    EXPECT_EQ(completions[0].path, c.expectOk ? QStringLiteral("/engine/answer.pdf") : QStringLiteral("/asked/for.pdf"));
    EXPECT_EQ(completions[0].thread, qtThread());
}

VTEST_ENGINE_LAYOUTS_TABLE(PdfCallbackRelease, kReleaseCases);

TEST(PdfCallbackSlot, TheQueuedSlotExistsWithItsArgumentTypes)
{
    // Qt looks up a slot called by name at run time from its normalised signature, so a renamed
    // slot or a changed argument type would still compile. indexOfSlot gives -1 when there is no
    // match.
    EXPECT_GE(VxCefPdfPrintCallback::staticMetaObject.indexOfSlot("HandleCompleteInCallingThread(QString,bool)"), 0);
}

VTEST_ENGINE_LAYOUTS(PdfCallbackObject);

} // namespace
