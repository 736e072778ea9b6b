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
const QString kTitle = QStringLiteral("Quarterly (draft) report");

QThread *qtThread() { return QCoreApplication::instance()->thread(); }

QByteArray readAll(const QString &path)
{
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

PdfFacts readPdf(const QByteArray &pdf)
{
    PdfFacts f;
    f.header = pdf.startsWith("%PDF-1.4\n");
    f.eof = pdf.trimmed().endsWith("%%EOF");
    const int sx = pdf.lastIndexOf("startxref\n");
    if (sx < 0)
        return f;
    const int xref = pdf.mid(sx + 10).split('\n').value(0).toInt();
    if (!pdf.mid(xref).startsWith("xref\n"))
        return f;
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    const int count = lines.value(1).split(' ').value(1).toInt();
    f.objects = count - 1;
    f.offsetsExact = count > 1 && lines.value(2) == "0000000000 65535 f ";
    for (int n = 1; n < count; ++n) {
        const QByteArray entry = lines.value(2 + n);
        const int offset = entry.left(10).toInt();
        f.offsetsExact = f.offsetsExact && entry.size() == 19 && entry.endsWith(" 00000 n ")
                         && pdf.mid(offset).startsWith(QByteArray::number(n) + " 0 obj\n");
    }
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 (\\d+) (\\d+)\\]"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    if (m.hasMatch()) {
        f.width = m.captured(1).toInt();
        f.height = m.captured(2).toInt();
    }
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

class PdfPrintTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        hostsim::resetBrowserControls();
    hostsim::clearPdfPrintRecords();
        hostsim::ScriptedPage page;
        page.title = kTitle;
        hostsim::scriptPage(kPage, page);
        ASSERT_TRUE(m_out.isValid());
    }

    void TearDown() override
    {
        m_view.reset();
        vtest::pumpEvents();
        hostsim::waitEngineIdle();
        vtest::pumpEvents();
        vtest::EngineLayoutTest::TearDown();
        vtest::pumpEvents();
        EXPECT_EQ(hostsim::liveFakeObjects(), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        EXPECT_EQ(hostsim::wrongThreadCalls(5), 0);
    }

    // A web view with a loaded page.
    IVxWebView *loadedView(bool withBrowser = true)
    {
        m_view.reset(static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)));
        if (!m_view)
            return nullptr;
        if (withBrowser) {
            QSignalSpy loaded(m_view.get(), &VxCefWebView::loadFinished);
            m_view->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), m_out.path() + QStringLiteral("/cache"),
                                  m_out.path() + QStringLiteral("/cookies"));
            EXPECT_TRUE(vtest::waitUntil([&] { return !loaded.isEmpty(); }));
        }
        return m_view.get();
    }

    QString out(const QString &name) const { return m_out.path() + QLatin1Char('/') + name; }

    // Prints with a function that records each call.
    void printWith(IVxWebView *web, const VxWebViewPdfPrintSettings &settings, const QString &path)
    {
        web->printToPdf(settings, path, [this](QString p, bool ok) {
            m_completions.push_back({p, ok, QThread::currentThread()});
        });
    }

    bool settle()
    {
        const bool idle = hostsim::waitEngineIdle();
        vtest::pumpEvents();
        return idle;
    }

    QTemporaryDir m_out;
    std::unique_ptr<VxCefWebView> m_view;
    QVector<Completion> m_completions;
};

TEST_P(PdfPrintTest, PathOnlyPrintWritesAValidA4FileAndSignals)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    QSignalSpy finished(m_view.get(), &VxCefWebView::pdfPrintFinished);
    const QString path = out(QStringLiteral("page.pdf"));
    web->printToPdf(path);
    ASSERT_TRUE(vtest::waitUntil([&] { return !finished.isEmpty(); }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0], QVariantList({path, true}));

    const PdfFacts pdf = readPdf(readAll(path));
    EXPECT_TRUE(pdf.header);
    EXPECT_TRUE(pdf.eof);
    EXPECT_EQ(pdf.objects, 5);
    EXPECT_TRUE(pdf.offsetsExact);
    EXPECT_EQ(pdf.width, 595);
    EXPECT_EQ(pdf.height, 842);
    EXPECT_TRUE(pdf.content.contains("/F1"));
    EXPECT_TRUE(pdf.content.contains("(Quarterly \\(draft\\) report) Tj")) << pdf.content.constData();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));

    // Backgrounds only, and the handler as the engine's callback.
    const QVector<hostsim::PdfPrintRecord> records = hostsim::pdfPrintRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].hadCallback);
    EXPECT_TRUE(records[0].written);
    EXPECT_EQ(records[0].settings.backgroundsEnabled, 1);
    EXPECT_EQ(records[0].settings.landscape + records[0].settings.headerFooterEnabled
                  + records[0].settings.selectionOnly + records[0].settings.pageWidth
                  + records[0].settings.pageHeight + records[0].settings.scaleFactor,
              0);
}

TEST_P(PdfPrintTest, FunctionRunsOnceOnTheQtThreadWithTheEnginesAnswer)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    QSignalSpy finished(m_view.get(), &VxCefWebView::pdfPrintFinished);
    VxWebViewPdfPrintSettings settings;
    settings.landscape = true;
    const QString path = out(QStringLiteral("wide.pdf"));
    printWith(web, settings, path);
    EXPECT_TRUE(m_completions.isEmpty());  // later, never inside the call
    ASSERT_TRUE(vtest::waitUntil([&] { return !m_completions.isEmpty(); }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(m_completions.size(), 1);
    EXPECT_EQ(m_completions[0].path, path);
    EXPECT_TRUE(m_completions[0].ok);
    EXPECT_EQ(m_completions[0].thread, qtThread());
    EXPECT_TRUE(finished.isEmpty());  // the function, not the signal

    const PdfFacts pdf = readPdf(readAll(path));
    EXPECT_TRUE(pdf.offsetsExact);
    EXPECT_EQ(pdf.width, 842);
    EXPECT_EQ(pdf.height, 595);
}

TEST_P(PdfPrintTest, PageSizeInMicronsGivesTheMediaBox)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    VxWebViewPdfPrintSettings letter;
    letter.pageWidth = 215900;  // 8.5 x 11 inches
    letter.pageHeight = 279400;
    printWith(web, letter, out(QStringLiteral("letter.pdf")));
    ASSERT_TRUE(vtest::waitUntil([&] { return m_completions.size() == 1; }));
    const PdfFacts pdf = readPdf(readAll(out(QStringLiteral("letter.pdf"))));
    EXPECT_EQ(pdf.width, 612);
    EXPECT_EQ(pdf.height, 792);
}

TEST_P(PdfPrintTest, AnEngineAnswerGivenTwiceCallsTheFunctionOnce)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    hostsim::setPdfPrintOutcome(hostsim::PdfPrintOutcome::AnsweredTwice);
    printWith(web, VxWebViewPdfPrintSettings(), out(QStringLiteral("twice.pdf")));
    ASSERT_TRUE(vtest::waitUntil([&] { return hostsim::pdfPrintRecords().value(0).answers == 2; }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(m_completions.size(), 1);
    EXPECT_TRUE(m_completions[0].ok);
}

// Each case has one flag set: the flags of the two records come in
// different orders, so a copy by position moves it.
struct ConversionCase {
    const char *name;
    bool headerFooterEnabled, selectionOnly, landscape, backgroundsEnabled;
};
const ConversionCase kConversionCases[] = {
    {"headerFooter", true, false, false, false},
    {"selectionOnly", false, true, false, false},
    {"landscape", false, false, true, false},
    {"backgrounds", false, false, false, true},
};

class PdfSettingsConversion : public vtest::EngineLayoutTableTest<ConversionCase> {};

TEST_P(PdfSettingsConversion, EveryFieldArrivesUnderItsOwnName)
{
    const ConversionCase &c = tableCase();
    hostsim::resetBrowserControls();
    hostsim::clearPdfPrintRecords();
    QTemporaryDir dir;
    {
        std::unique_ptr<VxCefWebView> view(static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)));
        ASSERT_TRUE(view);
        QSignalSpy loaded(view.get(), &VxCefWebView::loadFinished);
        view->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), dir.path() + QStringLiteral("/cache"),
                            dir.path() + QStringLiteral("/cookies"));
        ASSERT_TRUE(vtest::waitUntil([&] { return !loaded.isEmpty(); }));

        VxWebViewPdfPrintSettings s;
        s.headerFooterTitle = QStringLiteral("title");
        s.headerFooterUrl = QStringLiteral("https://pages.test/url");
        s.pageWidth = 100001;
        s.pageHeight = 200002;
        s.scaleFactor = 3;
        s.marginTop = 4.5;
        s.marginRight = 5.5;
        s.marginBottom = 6.5;
        s.marginLeft = 7.5;
        s.marginType = 8;
        s.headerFooterEnabled = c.headerFooterEnabled;
        s.selectionOnly = c.selectionOnly;
        s.landscape = c.landscape;
        s.backgroundsEnabled = c.backgroundsEnabled;
        int calls = 0;
        view->printToPdf(s, dir.path() + QStringLiteral("/c.pdf"), [&](QString, bool) { ++calls; });
        ASSERT_TRUE(vtest::waitUntil([&] { return calls == 1; }));
    }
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
    EXPECT_EQ(r.landscape, c.landscape ? 1 : 0);
    EXPECT_EQ(r.headerFooterEnabled, c.headerFooterEnabled ? 1 : 0);
    EXPECT_EQ(r.selectionOnly, c.selectionOnly ? 1 : 0);
    EXPECT_EQ(r.backgroundsEnabled, c.backgroundsEnabled ? 1 : 0);
    vtest::pumpEvents();
    hostsim::waitEngineIdle();
    vtest::pumpEvents();
}

VTEST_ENGINE_LAYOUTS_TABLE(PdfSettingsConversion, kConversionCases);

// Prints that cannot be written: ok false, and nothing under the path or
// its temporary name.
struct FailureCase {
    const char *name;
    const char *relativePath;  // inside the output folder
    hostsim::PdfPrintOutcome outcome;
};
const FailureCase kFailureCases[] = {
    {"missingFolder", "no/such/folder/out.pdf", hostsim::PdfPrintOutcome::Written},
    {"folderIsAFile", "plain.txt/out.pdf", hostsim::PdfPrintOutcome::Written},
    {"engineFails", "out.pdf", hostsim::PdfPrintOutcome::Fails},
};

class PdfPrintFailure : public vtest::EngineLayoutTableTest<FailureCase> {};

TEST_P(PdfPrintFailure, ReportsFalseAndLeavesNoFile)
{
    const FailureCase &c = tableCase();
    hostsim::resetBrowserControls();
    hostsim::clearPdfPrintRecords();
    hostsim::setPdfPrintOutcome(c.outcome);
    QTemporaryDir dir;
    {
        QFile plain(dir.path() + QStringLiteral("/plain.txt"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.relativePath);
    {
        std::unique_ptr<VxCefWebView> view(static_cast<VxCefWebView *>(CreateCEFWebView(nullptr, nullptr, Qt::Widget, 0)));
        ASSERT_TRUE(view);
        QSignalSpy loaded(view.get(), &VxCefWebView::loadFinished);
        view->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), dir.path() + QStringLiteral("/cache"),
                            dir.path() + QStringLiteral("/cookies"));
        ASSERT_TRUE(vtest::waitUntil([&] { return !loaded.isEmpty(); }));
        QSignalSpy finished(view.get(), &VxCefWebView::pdfPrintFinished);
        QVector<Completion> completions;
        view->printToPdf(path);
        view->printToPdf(VxWebViewPdfPrintSettings(), path,
                         [&](QString p, bool ok) { completions.push_back({p, ok, QThread::currentThread()}); });
        ASSERT_TRUE(vtest::waitUntil([&] { return !finished.isEmpty() && !completions.isEmpty(); }));
        hostsim::waitEngineIdle();
        vtest::pumpEvents();
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.value(0), QVariantList({path, false}));
        ASSERT_EQ(completions.size(), 1);
        EXPECT_EQ(completions[0].path, path);
        EXPECT_FALSE(completions[0].ok);
        EXPECT_EQ(completions[0].thread, qtThread());
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    vtest::pumpEvents();
    hostsim::waitEngineIdle();
    vtest::pumpEvents();
}

VTEST_ENGINE_LAYOUTS_TABLE(PdfPrintFailure, kFailureCases);

TEST_P(PdfPrintTest, ClosedDuringThePrintCallsTheFunctionOnceWithFalse)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    hostsim::setPdfPrintOutcome(hostsim::PdfPrintOutcome::ClosedDuringPrint);
    const QString path = out(QStringLiteral("closed.pdf"));
    printWith(web, VxWebViewPdfPrintSettings(), path);
    ASSERT_TRUE(vtest::waitUntil([&] { return !m_completions.isEmpty(); }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(m_completions.size(), 1);
    EXPECT_EQ(m_completions[0].path, path);
    EXPECT_FALSE(m_completions[0].ok);
    EXPECT_EQ(m_completions[0].thread, qtThread());
    EXPECT_EQ(hostsim::pdfPrintRecords().value(0).answers, 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_P(PdfPrintTest, AnEmptyFunctionPrintsAndReportsNothing)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    QSignalSpy finished(m_view.get(), &VxCefWebView::pdfPrintFinished);
    const QString path = out(QStringLiteral("silent.pdf"));
    web->printToPdf(VxWebViewPdfPrintSettings(), path, VxWebViewPdfPrintCallback());
    ASSERT_TRUE(vtest::waitUntil([&] { return hostsim::pdfPrintRecords().value(0).written; }));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(hostsim::pdfPrintRecords().value(0).hadCallback);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(readPdf(readAll(path)).offsetsExact);
}

// Paths the module refuses before the engine is asked.
TEST_P(PdfPrintTest, EmptyOrRelativePathsAreRefused)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    QSignalSpy finished(m_view.get(), &VxCefWebView::pdfPrintFinished);
    const QString paths[] = {QString(), QStringLiteral("relative.pdf"), QStringLiteral("../up/out.pdf")};
    for (const QString &path : paths) {
        hostsim::clearLog();
        const int before = m_completions.size();
        web->printToPdf(path);
        printWith(web, VxWebViewPdfPrintSettings(), path);
        ASSERT_TRUE(vtest::waitUntil([&] { return m_completions.size() == before + 1 && finished.size() == before + 1; }))
            << path.toStdString();
        EXPECT_EQ(m_completions.last().path, path);
        EXPECT_FALSE(m_completions.last().ok);
        EXPECT_EQ(m_completions.last().thread, qtThread());
        EXPECT_EQ(finished.last(), QVariantList({path, false}));
        EXPECT_EQ(hostsim::findLog(QStringLiteral("printToPdf refused")).size(), 2) << path.toStdString();
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_completions.size(), 3);
    EXPECT_EQ(finished.size(), 3);
    EXPECT_TRUE(hostsim::pdfPrintRecords().isEmpty());
}

TEST_P(PdfPrintTest, WithoutABrowserTheFunctionHearsFalseAndTheSignalNothing)
{
    IVxWebView *web = loadedView(false);
    ASSERT_TRUE(web);
    QSignalSpy finished(m_view.get(), &VxCefWebView::pdfPrintFinished);
    const QString path = out(QStringLiteral("none.pdf"));
    web->printToPdf(path);
    printWith(web, VxWebViewPdfPrintSettings(), path);
    ASSERT_TRUE(vtest::waitUntil([&] { return !m_completions.isEmpty(); }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(m_completions.size(), 1);
    EXPECT_FALSE(m_completions[0].ok);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(hostsim::pdfPrintRecords().isEmpty());
}

TEST_P(PdfPrintTest, AViewGoneBeforeTheAnswerHearsNothing)
{
    IVxWebView *web = loadedView();
    ASSERT_TRUE(web);
    const QString path = out(QStringLiteral("late.pdf"));
    int calls = 0;
    QObject::connect(m_view.get(), &VxCefWebView::pdfPrintFinished, [&] { ++calls; });
    web->printToPdf(path);
    m_view.reset();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    // The engine still answered the handler, which had nobody to tell.
    EXPECT_EQ(hostsim::pdfPrintRecords().value(0).answers, 1);
    EXPECT_TRUE(hostsim::logContains(QStringLiteral("OnPdfPrintFinished ok: ") + path));
    EXPECT_EQ(calls, 0);
}

VTEST_ENGINE_LAYOUTS(PdfPrintTest);

// The callback object by itself, as the engine treats it.
class PdfCallbackObject : public vtest::EngineLayoutTest {};

TEST_P(PdfCallbackObject, QueryInterfaceAnswersItsOwnInterfaceAndIUnknownOnly)
{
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
        void *out = reinterpret_cast<void *>(uintptr_t(0x1));
        const HRESULT hr = object->QueryInterface(*row.iid, &out);
        if (row.answered) {
            EXPECT_EQ(hr, S_OK) << row.name;
            EXPECT_EQ(out, static_cast<void *>(own)) << row.name;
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
    object->setPath(QStringLiteral("/asked/for.pdf"));
    QThread *destroyedOn = nullptr;
    QObject::connect(object, &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
    IJSApiCefPdfPrintCallback *engineRef = object;  // the creation reference, handed to the engine

    switch (c.release) {
    case EngineRelease::RightAfterAnswer:
        vtest::runOnEngine(0, [engineRef] {
            engineRef->OnPdfPrintFinished(QStringLiteral("/engine/answer.pdf"), true);
            engineRef->Release();
        });
        break;
    case EngineRelease::AfterTheFunctionRan:
        vtest::runOnEngine(0, [engineRef] { engineRef->OnPdfPrintFinished(QStringLiteral("/engine/answer.pdf"), true); });
        ASSERT_TRUE(vtest::waitUntil([&] { return !completions.isEmpty(); }));
        EXPECT_EQ(destroyedOn, nullptr);
        vtest::runOnEngine(0, [engineRef] { engineRef->Release(); });
        break;
    case EngineRelease::Unanswered:
        vtest::runOnEngine(5, [engineRef] { engineRef->Release(); });
        break;
    }
    ASSERT_TRUE(vtest::waitUntil([&] { return destroyedOn != nullptr; }));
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
    EXPECT_GE(VxCefPdfPrintCallback::staticMetaObject.indexOfSlot("HandleCompleteInCallingThread(QString,bool)"), 0);
}

VTEST_ENGINE_LAYOUTS(PdfCallbackObject);

} // namespace
