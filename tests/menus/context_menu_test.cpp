// Context menus end to end: the engine's parameters as the host sees them,
// the host editing the engine's menu, answering it, and handling the
// commands picked from the engine's own menu.
#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/ivxwebview.h"
#include "handler/vxcefhandler.h"
#include "base/qz_comptr.h"
#include "hostsim/testing.h"
#include "hostsim/testing_browser.h"
#include "hostsim/testing_engine.h"
#include "hostsim/testing_menu.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/fixture.h"
#include "tests/support/helpers.h"
#include "webview/vxcefwebview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QNetworkProxy>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <ostream>

// Readable failures.
void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QString kPage = QStringLiteral("https://pages.test/menu");
constexpr int kHostCommand = JSApiMenu::IdUserFirst;

// Entries of a model or a menu, one line each: "<id> <label>" with
// " disabled" (shown entries only), " hidden", " checked" as they apply, "---" for a separator,
// indented by depth.
QStringList describe(const QVector<hostsim::ContextMenuEntry> &entries)
{
    QStringList out;
    for (const hostsim::ContextMenuEntry &e : entries) {
        QString line = QString(e.depth * 2, QLatin1Char(' '));
        if (e.type == JSApiMenu::ItemSeparator) {
            out << line + QStringLiteral("---");
            continue;
        }
        line += QStringLiteral("%1 %2").arg(e.commandId).arg(e.label);
        if (e.visible && !e.enabled)
            line += QStringLiteral(" disabled");
        if (!e.visible)
            line += QStringLiteral(" hidden");
        if (e.checked)
            line += QStringLiteral(" checked");
        out << line;
    }
    return out;
}

void describeMenu(QMenu *menu, int depth, QStringList &out)
{
    for (QAction *a : menu->actions()) {
        QString line = QString(depth * 2, QLatin1Char(' '));
        if (a->isSeparator()) {
            out << line + QStringLiteral("---");
            continue;
        }
        line += QStringLiteral("%1 %2").arg(a->data().toInt()).arg(a->text());
        if (a->isVisible() && !a->isEnabled())  // a hidden action answers disabled
            line += QStringLiteral(" disabled");
        if (!a->isVisible())
            line += QStringLiteral(" hidden");
        if (a->isChecked())
            line += QStringLiteral(" checked");
        out << line;
        if (a->menu())
            describeMenu(a->menu(), depth + 1, out);
    }
}

QStringList describe(QMenu *menu)
{
    QStringList out;
    if (menu)
        describeMenu(menu, 0, out);
    return out;
}

// A fresh page: no history to go back or forward in.
const QStringList kPageEntries = {QStringLiteral("100 Back disabled"), QStringLiteral("101 Forward disabled"),
                                  QStringLiteral("---"), QStringLiteral("102 Reload")};

// A shown web view with kPage loaded.
struct LoadedView {
    QTemporaryDir profile;
    std::unique_ptr<VxCefWebView> view;
    int browserId = 0;

    // False when the page did not load.
    bool load()
    {
        hostsim::ScriptedPage page;
        page.title = QStringLiteral("Menu page");
        hostsim::scriptPage(kPage, page);
        view = vtest::makeWebView();
        view->resize(400, 300);
        view->show();
        IVxWebView *web = view.get();
        web->createBrowser(kPage, QNetworkProxy(QNetworkProxy::NoProxy), profile.path() + QStringLiteral("/cache"),
                           profile.path() + QStringLiteral("/cookies"));
        if (!vtest::waitUntil([web] { return web->getMainFrameUrl() == QUrl(kPage); }) || !hostsim::waitEngineIdle())
            return false;
        vtest::pumpEvents();
        browserId = hostsim::createdBrowsers().last().identifier;
        return true;
    }
};

// No engine object of a menu is left.
void expectNoMenuObjects()
{
    vtest::pumpEvents();
    const hostsim::ContextMenuObjects live = hostsim::liveContextMenuObjects();
    EXPECT_EQ(live.params, 0);
    EXPECT_EQ(live.models, 0);
    EXPECT_EQ(live.callbacks, 0);
}

void expectBrowsersAndMenusGone()
{
    EXPECT_TRUE(vtest::waitUntil([] { return hostsim::liveBrowsers() == 0; }));
    expectNoMenuObjects();
}

class ContextMenuTest : public vtest::EngineLayoutTest {
protected:
    void SetUp() override
    {
        vtest::EngineLayoutTest::SetUp();
        ASSERT_TRUE(m_loaded.load());
        m_view = m_loaded.view.get();
        m_browserId = m_loaded.browserId;
    }

    void TearDown() override
    {
        hostsim::dismissContextMenu();
        m_loaded.view.reset();
        expectBrowsersAndMenusGone();
        EXPECT_TRUE(m_receiversOnQt) << "a receiver ran off the Qt thread";
        EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
        hostsim::clearContextMenuRecords();
        vtest::stopEngineExpectingClean();
    }

    // Connects a receiver of a view signal; notes where each call ran.
    template <class Signal, class Fn>
    void onSignal(Signal signal, Fn fn)
    {
        QObject::connect(m_view.data(), signal, m_view.data(), [this, fn](auto &&...args) {
            m_receiversOnQt = m_receiversOnQt && QThread::currentThread() == qApp->thread();
            fn(args...);
        });
    }

    // Shows a menu and waits until the engine menu is up or the menu ended.
    int show(const hostsim::ContextMenuParams &params = hostsim::ContextMenuParams())
    {
        const int id = hostsim::showContextMenu(m_browserId, params);
        EXPECT_NE(id, 0);
        EXPECT_TRUE(vtest::waitUntil([id] {
            return hostsim::shownContextMenu() != nullptr || hostsim::contextMenuRecord(id).finished;
        }));
        return id;
    }
    hostsim::ContextMenuRecord finished(int id)
    {
        EXPECT_TRUE(vtest::waitUntil([id] { return hostsim::contextMenuRecord(id).finished; }));
        EXPECT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        return hostsim::contextMenuRecord(id);
    }
    int pageLoads() const { return hostsim::browserRecord(m_browserId).loadedUrls.count(kPage); }

    LoadedView m_loaded;
    QPointer<VxCefWebView> m_view;
    int m_browserId = 0;
    bool m_receiversOnQt = true;
};

// ---- the engine's interfaces

TEST(ContextMenuSlots, FollowTheEnginesOrder)
{
    using vtest::slotOf;
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::Clear), 4);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::GetCount), 5);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::AddSeparator), 6);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::AddItem), 7);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::Remove), 16);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::GetCommandIdAt), 19);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::GetLabelAt), 22);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::GetTypeAt), 26);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::IsVisible), 33);
    EXPECT_EQ(slotOf(&IJSApiCefMenuModel::SetEnabled), 39);
    EXPECT_EQ(slotOf(&IJSApiCefContextMenuParams::GetXCoord), 3);
    EXPECT_EQ(slotOf(&IJSApiCefContextMenuParams::HasImageContents), 9);
    EXPECT_EQ(slotOf(&IJSApiCefContextMenuParams::IsPepperMenu), 23);
    EXPECT_EQ(slotOf(&IJSApiCefRunContextMenuCallback::Continue), 3);
    EXPECT_EQ(slotOf(&IJSApiCefRunContextMenuCallback::Cancel), 4);
    EXPECT_EQ(slotOf(&VxWebViewContextModel::Clear), 0);
    EXPECT_EQ(slotOf(&VxWebViewContextModel::GetEngineModel), 7);
    EXPECT_EQ(slotOf(&VxWebViewContextCallback::Cancel), 1);
}

// ---- parameters

// Positions 2 to 20 of the host's value, in order.
QStringList positions(const VxWebViewContextParams &p)
{
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return {QString::number(p.xCoord),     QString::number(p.yCoord),          QString::number(p.typeFlags),
            b(p.hasImageContents),         p.linkUrl,                          p.unfilteredLinkUrl,
            p.sourceUrl,                   p.pageUrl,                          p.frameUrl,
            p.frameCharset,                QString::number(p.mediaType),       QString::number(p.mediaStateFlags),
            p.selectionText,               p.misspelledWord,                   QString::number(p.editStateFlags),
            b(p.isEditable),               b(p.isSpellCheckEnabled),           b(p.isCustomMenu),
            b(p.isPepperMenu)};
}

struct ParamRow {
    const char *name;
    int position;  // 2..20; 0: carried nowhere
    QString value;
    void (*set)(hostsim::ContextMenuParams &);
};

const ParamRow kParamRows[] = {
    {"x", 2, QStringLiteral("17"), [](hostsim::ContextMenuParams &p) { p.xCoord = 17; }},
    {"y", 3, QStringLiteral("23"), [](hostsim::ContextMenuParams &p) { p.yCoord = 23; }},
    {"typeFlags", 4, QStringLiteral("5"), [](hostsim::ContextMenuParams &p) { p.typeFlags = 5; }},
    {"hasImage", 5, QStringLiteral("true"), [](hostsim::ContextMenuParams &p) { p.hasImageContents = true; }},
    {"link", 6, QStringLiteral("https://l.test/link"),
     [](hostsim::ContextMenuParams &p) { p.linkUrl = QStringLiteral("https://l.test/link"); }},
    {"unfilteredLink", 7, QStringLiteral("https://l.test/raw"),
     [](hostsim::ContextMenuParams &p) { p.unfilteredLinkUrl = QStringLiteral("https://l.test/raw"); }},
    {"source", 8, QStringLiteral("https://l.test/img.png"),
     [](hostsim::ContextMenuParams &p) { p.sourceUrl = QStringLiteral("https://l.test/img.png"); }},
    {"page", 9, QStringLiteral("https://l.test/page"),
     [](hostsim::ContextMenuParams &p) { p.pageUrl = QStringLiteral("https://l.test/page"); }},
    {"frame", 10, QStringLiteral("https://l.test/frame"),
     [](hostsim::ContextMenuParams &p) { p.frameUrl = QStringLiteral("https://l.test/frame"); }},
    {"charset", 11, QStringLiteral("windows-1252"),
     [](hostsim::ContextMenuParams &p) { p.frameCharset = QStringLiteral("windows-1252"); }},
    {"mediaType", 12, QStringLiteral("3"), [](hostsim::ContextMenuParams &p) { p.mediaType = 3; }},
    {"mediaState", 13, QStringLiteral("64"), [](hostsim::ContextMenuParams &p) { p.mediaStateFlags = 64; }},
    {"selection", 14, QStringLiteral("picked words"),
     [](hostsim::ContextMenuParams &p) { p.selectionText = QStringLiteral("picked words"); }},
    {"misspelled", 15, QStringLiteral("wrods"),
     [](hostsim::ContextMenuParams &p) { p.misspelledWord = QStringLiteral("wrods"); }},
    {"editState", 16, QStringLiteral("12"), [](hostsim::ContextMenuParams &p) { p.editStateFlags = 12; }},
    {"editable", 17, QStringLiteral("true"), [](hostsim::ContextMenuParams &p) { p.editable = true; }},
    {"spellCheck", 18, QStringLiteral("true"), [](hostsim::ContextMenuParams &p) { p.spellCheckEnabled = true; }},
    {"custom", 19, QStringLiteral("true"), [](hostsim::ContextMenuParams &p) { p.customMenu = true; }},
    {"pepper", 20, QStringLiteral("true"), [](hostsim::ContextMenuParams &p) { p.pepperMenu = true; }},
    {"title", 0, QString(), [](hostsim::ContextMenuParams &p) { p.titleText = QStringLiteral("Title of the link"); }},
    {"suggestions", 0, QString(),
     [](hostsim::ContextMenuParams &p) { p.dictionarySuggestions = QStringList{QStringLiteral("words")}; }},
};

// The getters in the order the conversion reads them.
const QStringList kReadOrder = {
    QStringLiteral("GetXCoord"),          QStringLiteral("GetYCoord"),          QStringLiteral("GetTypeFlags"),
    QStringLiteral("GetLinkUrl"),         QStringLiteral("GetUnfilteredLinkUrl"), QStringLiteral("GetSourceUrl"),
    QStringLiteral("HasImageContents"),   QStringLiteral("GetPageUrl"),         QStringLiteral("GetFrameUrl"),
    QStringLiteral("GetFrameCharset"),    QStringLiteral("GetMediaType"),       QStringLiteral("GetMediaStateFlags"),
    QStringLiteral("GetSelectionText"),   QStringLiteral("GetMisspelledWord"),  QStringLiteral("IsEditable"),
    QStringLiteral("IsSpellCheckEnabled"), QStringLiteral("GetEditStateFlags"), QStringLiteral("IsCustomMenu"),
    QStringLiteral("IsPepperMenu")};

class ContextMenuParamsTest : public ContextMenuTest {};

TEST_P(ContextMenuParamsTest, EachGetterLandsInItsPositionAndNothingElseIsCarried)
{
    struct Seen {
        QStringList fields;
        bool rawIsTheEngineObject = false;
        QStringList reads;
    };
    Seen seen;
    onSignal(&VxCefWebView::beforeContextMenu, [&](const VxWebViewContextParams &p, VxWebViewContextModel &) {
        seen.fields = positions(p);
        auto *raw = static_cast<IJSApiCefContextMenuParams *>(p.engineParams);
        seen.rawIsTheEngineObject = raw && hostsim::fakeRefCountOf(raw) > 0 && raw->GetYCoord() == p.yCoord;
        seen.reads.clear();
        for (const hostsim::FakeCall &c : hostsim::fakeCallsOf(raw))
            seen.reads << c.op;
    });
    const QStringList defaults = positions(VxWebViewContextParams());
    for (const ParamRow &row : kParamRows) {
        SCOPED_TRACE(row.name);
        hostsim::ContextMenuParams params;
        params.typeFlags = 0;
        row.set(params);
        seen = Seen();
        const int id = show(params);
        hostsim::dismissContextMenu();
        finished(id);
        QStringList expected = defaults;
        if (row.position)
            expected[row.position - 2] = row.value;
        EXPECT_EQ(seen.fields, expected);
        EXPECT_TRUE(seen.rawIsTheEngineObject);
        EXPECT_EQ(seen.reads.mid(0, kReadOrder.size()), kReadOrder);
        EXPECT_FALSE(seen.reads.contains(QStringLiteral("GetTitleText")));
        EXPECT_FALSE(seen.reads.contains(QStringLiteral("GetDictionarySuggestions")));
    }
}

VTEST_ENGINE_LAYOUTS(ContextMenuParamsTest);

// ---- editing the engine's menu

struct EditRow {
    const char *name;
    // Edits the menu; the answers, as text.
    QStringList (*edit)(VxWebViewContextModel &model);
    QStringList entries;   // the menu the engine then shows
    QStringList answers;
    QStringList modelOps;  // the last calls the engine model saw
};

QString said(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

const EditRow kEditRows[] = {
    {"ClearTwoItemsAndASeparator",
     [](VxWebViewContextModel &m) {
         QStringList a{said(m.Clear()), said(m.AddItem(kHostCommand, QStringLiteral("One"))),
                       said(m.AddItem(kHostCommand + 1, QStringLiteral("Two"))), said(m.AddSeparator())};
         a << QString::number(m.GetCount());
         return a;
     },
     {QStringLiteral("26500 One"), QStringLiteral("26501 Two"), QStringLiteral("---")},
     {QStringLiteral("true"), QStringLiteral("true"), QStringLiteral("true"), QStringLiteral("true"),
      QStringLiteral("3")},
     {QStringLiteral("Clear"), QStringLiteral("AddItem"), QStringLiteral("AddItem"), QStringLiteral("AddSeparator"),
      QStringLiteral("GetCount")}},
    {"SetEnabled",
     [](VxWebViewContextModel &m) {
         return QStringList{said(m.SetEnabled(JSApiMenu::IdReload, false)), said(m.SetEnabled(4242, true))};
     },
     {QStringLiteral("100 Back disabled"), QStringLiteral("101 Forward disabled"), QStringLiteral("---"),
      QStringLiteral("102 Reload disabled")},
     {QStringLiteral("true"), QStringLiteral("false")},
     {QStringLiteral("SetEnabled"), QStringLiteral("SetEnabled")}},
    {"Remove",
     [](VxWebViewContextModel &m) { return QStringList{said(m.Remove(JSApiMenu::IdBack)), said(m.Remove(4242))}; },
     {QStringLiteral("101 Forward disabled"), QStringLiteral("---"), QStringLiteral("102 Reload")},
     {QStringLiteral("true"), QStringLiteral("false")},
     {QStringLiteral("Remove"), QStringLiteral("Remove")}},
    {"IsVisible",
     [](VxWebViewContextModel &m) {
         return QStringList{said(m.IsVisible(JSApiMenu::IdReload)), said(m.IsVisible(4242))};
     },
     kPageEntries,
     {QStringLiteral("true"), QStringLiteral("false")},
     {QStringLiteral("IsVisible"), QStringLiteral("IsVisible")}},
    {"WalkAndHideThroughTheEngineModel",
     [](VxWebViewContextModel &m) {
         auto *engine = static_cast<IJSApiCefMenuModel *>(m.GetEngineModel());
         QStringList a;
         for (int i = 0; i < engine->GetCount(); ++i)
             a << QStringLiteral("%1:%2:%3").arg(engine->GetCommandIdAt(i)).arg(engine->GetTypeAt(i)).arg(
                      engine->GetLabelAt(i));
         a << said(engine->SetVisible(JSApiMenu::IdReload, false));
         qz_stdptr<IJSApiCefMenuModel> sub;
         a << QString::number(engine->AddSubMenu(kHostCommand, QStringLiteral("More"), sub.receive()));
         a << said(sub && sub->IsSubMenu() && sub->AddCheckItem(kHostCommand + 1, QStringLiteral("Tick")) &&
                   sub->SetChecked(kHostCommand + 1, true));
         return a;
     },
     {QStringLiteral("100 Back disabled"), QStringLiteral("101 Forward disabled"), QStringLiteral("---"),
      QStringLiteral("102 Reload hidden"), QStringLiteral("26500 More"), QStringLiteral("  26501 Tick checked")},
     {QStringLiteral("100:1:Back"), QStringLiteral("101:1:Forward"), QStringLiteral("-1:4:"),
      QStringLiteral("102:1:Reload"), QStringLiteral("true"), QStringLiteral("0"), QStringLiteral("true")},
     {QStringLiteral("SetVisible"), QStringLiteral("AddSubMenu")}},
};

void PrintTo(const EditRow &row, std::ostream *os) { *os << row.name; }

class ContextMenuEdits : public vtest::EngineLayoutTableTest<EditRow> {};

TEST_P(ContextMenuEdits, ReachTheEngineModelAndTheMenuItShows)
{
    const EditRow &row = tableCase();
    LoadedView loaded;
    ASSERT_TRUE(loaded.load());
    VxCefWebView *view = loaded.view.get();
    QStringList answers, ops;
    QObject::connect(view, &VxCefWebView::beforeContextMenu, view,
                     [&](const VxWebViewContextParams &, VxWebViewContextModel &model) {
                         answers = row.edit(model);
                         for (const hostsim::FakeCall &c :
                              hostsim::fakeCallsOf(static_cast<IJSApiCefMenuModel *>(model.GetEngineModel())))
                             ops << c.op;
                     });
    const int id = hostsim::showContextMenu(loaded.browserId, hostsim::ContextMenuParams());
    ASSERT_TRUE(vtest::waitUntil([] { return hostsim::shownContextMenu() != nullptr; }));

    EXPECT_EQ(answers, row.answers);
    EXPECT_EQ(ops.mid(ops.size() - row.modelOps.size()), row.modelOps);
    EXPECT_EQ(describe(hostsim::contextMenuRecord(id).entries), row.entries);
    EXPECT_EQ(describe(hostsim::shownContextMenu()), row.entries);

    EXPECT_TRUE(hostsim::dismissContextMenu());
    EXPECT_TRUE(vtest::waitUntil([id] { return hostsim::contextMenuRecord(id).finished; }));
    EXPECT_TRUE(hostsim::contextMenuRecord(id).dismissed);
    EXPECT_EQ(hostsim::contextMenuRecord(id).command, -1);
    loaded.view.reset();
    expectBrowsersAndMenusGone();
}

VTEST_ENGINE_LAYOUTS_TABLE(ContextMenuEdits, kEditRows);

// ---- commands

class ContextMenuRoad : public ContextMenuTest {};

TEST_P(ContextMenuRoad, TheHostsEntryIsShownAndItsCommandHandledWithoutTheDefault)
{
    onSignal(&VxCefWebView::beforeContextMenu, [](const VxWebViewContextParams &, VxWebViewContextModel &model) {
        model.AddItem(kHostCommand, QStringLiteral("Host entry"));
    });
    QVector<int> commands;
    onSignal(&VxCefWebView::contextMenuCommand, [&](const VxWebViewContextParams &p, int id, int, bool &handled) {
        commands << id;
        EXPECT_EQ(p.xCoord, 40);
        handled = id == kHostCommand;
    });
    hostsim::ContextMenuParams params;
    params.xCoord = 40;
    const int loads = pageLoads();
    const int id = show(params);
    QStringList expected = kPageEntries;
    expected << QStringLiteral("26500 Host entry");
    ASSERT_EQ(describe(hostsim::shownContextMenu()), expected);
    EXPECT_TRUE(hostsim::shownContextMenu()->isVisible());

    ASSERT_TRUE(hostsim::chooseContextMenuCommand(kHostCommand));
    const hostsim::ContextMenuRecord r = finished(id);
    EXPECT_EQ(commands, QVector<int>{kHostCommand});
    EXPECT_EQ(r.command, kHostCommand);
    EXPECT_TRUE(r.commandHandled);
    EXPECT_TRUE(r.defaultAction.isEmpty());
    EXPECT_FALSE(r.dismissed);
    EXPECT_EQ(hostsim::shownContextMenu(), nullptr);
    EXPECT_EQ(pageLoads(), loads);
    expectNoMenuObjects();
}

TEST_P(ContextMenuRoad, AnEditableFieldGetsTheEditEntriesEnabledByItsEditFlags)
{
    hostsim::ContextMenuParams params;
    params.typeFlags = JSApiMenu::TypeEditable | JSApiMenu::TypeSelection;
    params.editStateFlags = JSApiMenu::EditCanCopy | JSApiMenu::EditCanPaste;
    const int id = show(params);
    const QStringList expected = {
        QStringLiteral("110 Undo disabled"),   QStringLiteral("111 Redo disabled"), QStringLiteral("---"),
        QStringLiteral("112 Cut disabled"),    QStringLiteral("113 Copy"),          QStringLiteral("114 Paste"),
        QStringLiteral("115 Delete disabled"), QStringLiteral("---"),               QStringLiteral("116 Select All disabled")};
    EXPECT_EQ(describe(hostsim::shownContextMenu()), expected);
    EXPECT_EQ(describe(hostsim::contextMenuRecord(id).entries), expected);
    EXPECT_TRUE(hostsim::dismissContextMenu());
    EXPECT_TRUE(finished(id).dismissed);
}

TEST_P(ContextMenuRoad, DisabledEntriesCannotBePicked)
{
    const int id = show();
    EXPECT_FALSE(hostsim::chooseContextMenuCommand(JSApiMenu::IdBack));
    EXPECT_FALSE(hostsim::chooseContextMenuCommand(4242));
    EXPECT_TRUE(hostsim::dismissContextMenu());
    const hostsim::ContextMenuRecord r = finished(id);
    EXPECT_TRUE(r.dismissed);
    EXPECT_EQ(r.command, -1);
}

TEST_P(ContextMenuRoad, AnUnhandledCopyPutsTheWholeSelectionOnTheClipboardAndNoLogCarriesIt)
{
    hostsim::ContextMenuParams params;
    params.typeFlags = JSApiMenu::TypeSelection | JSApiMenu::TypeLink;
    params.selectionText = QStringLiteral("marker-%1").arg(QString(200000, QLatin1Char('s')));
    params.linkUrl = QStringLiteral("https://pages.test/link?token=menu-secret-token");
    QString seenSelection;
    onSignal(&VxCefWebView::contextMenuCommand,
             [&](const VxWebViewContextParams &p, int, int, bool &) { seenSelection = p.selectionText; });
    QApplication::clipboard()->clear();
    const int id = show(params);
    ASSERT_EQ(describe(hostsim::shownContextMenu()), QStringList{QStringLiteral("113 Copy")});
    ASSERT_TRUE(hostsim::chooseContextMenuCommand(JSApiMenu::IdCopy));
    const hostsim::ContextMenuRecord r = finished(id);
    EXPECT_FALSE(r.commandHandled);
    EXPECT_EQ(r.defaultAction, QStringLiteral("Copy"));
    EXPECT_EQ(seenSelection, params.selectionText);
    EXPECT_TRUE(vtest::waitUntil([&] { return QApplication::clipboard()->text() == params.selectionText; }));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("menu-secret-token")));
    EXPECT_FALSE(hostsim::logContains(QStringLiteral("marker-")));
}

TEST_P(ContextMenuRoad, AMenuOpenWhileItsBrowserClosesIsDismissedAndNoCommandFollows)
{
    int commands = 0;
    onSignal(&VxCefWebView::contextMenuCommand, [&](const VxWebViewContextParams &, int, int, bool &) { ++commands; });
    const int id = show();
    QPointer<QMenu> menu = hostsim::shownContextMenu();
    ASSERT_FALSE(menu.isNull());
    IJSApiCefBrowser *browser = hostsim::browserRecord(m_browserId).browser;
    vtest::runOnEngine(0, [browser] {
        qz_stdptr<IJSApiCefBrowserHost> host;
        browser->GetHost(host.receive());
        ASSERT_TRUE(host);
        host->CloseBrowser(true);
    });
    const hostsim::ContextMenuRecord r = finished(id);
    EXPECT_TRUE(r.dismissed);
    EXPECT_EQ(r.command, -1);
    EXPECT_TRUE(vtest::waitUntil([&] { return menu.isNull(); }));
    EXPECT_EQ(hostsim::shownContextMenu(), nullptr);
    EXPECT_EQ(commands, 0);
    expectNoMenuObjects();
}

// ---- the handled answer

enum class Receiver { None, SetsHandled, PrivateGone };

struct HandledRow {
    const char *name;
    Receiver receiver;
    bool handled;
};

void PrintTo(const HandledRow &row, std::ostream *os) { *os << row.name; }

const HandledRow kHandledRows[] = {
    {"NoReceiver", Receiver::None, false},
    {"ReceiverSetsHandled", Receiver::SetsHandled, true},
    {"PrivateGone", Receiver::PrivateGone, false},
};

class ContextMenuHandled : public vtest::EngineLayoutTableTest<HandledRow> {};

TEST_P(ContextMenuHandled, ReachesTheEngine)
{
    const HandledRow &row = tableCase();
    LoadedView loaded;
    ASSERT_TRUE(loaded.load());
    std::unique_ptr<VxCefWebView> &view = loaded.view;
    const hostsim::BrowserRecord browser = hostsim::browserRecord(loaded.browserId);
    int receiverCalls = 0;
    if (row.receiver != Receiver::None)
        QObject::connect(view.get(), &VxCefWebView::contextMenuCommand, view.get(),
                         [&](const VxWebViewContextParams &, int, int, bool &handled) {
                             ++receiverCalls;
                             handled = true;
                         });

    if (row.receiver == Receiver::PrivateGone) {
        // The engine's objects, kept past the menu to ask the handler after
        // the widget has gone.
        qz_stdptr<IJSApiCefContextMenuParams> params;
        qz_stdptr<IJSApiCefClient> client(browser.client);
        QObject::connect(view.get(), &VxCefWebView::beforeContextMenu, view.get(),
                         [&](const VxWebViewContextParams &p, VxWebViewContextModel &) {
                             params = static_cast<IJSApiCefContextMenuParams *>(p.engineParams);
                         });
        const int id = hostsim::showContextMenu(browser.identifier, hostsim::ContextMenuParams());
        ASSERT_TRUE(vtest::waitUntil([] { return hostsim::shownContextMenu() != nullptr; }));
        hostsim::dismissContextMenu();
        ASSERT_TRUE(vtest::waitUntil([id] { return hostsim::contextMenuRecord(id).finished; }));
        view.reset();
        ASSERT_TRUE(hostsim::waitEngineIdle());
        vtest::pumpEvents();
        bool handled = true;
        vtest::runOnEngine(0, [&] {
            client->OnContextMenuCommand(nullptr, nullptr, params.get(), JSApiMenu::IdReload, 0, &handled);
            params.clear();
            client.clear();
        });
        EXPECT_EQ(handled, row.handled);
        EXPECT_EQ(receiverCalls, 0);
    } else {
        const int loads = hostsim::browserRecord(browser.identifier).loadedUrls.size();
        const int id = hostsim::showContextMenu(browser.identifier, hostsim::ContextMenuParams());
        ASSERT_TRUE(vtest::waitUntil([] { return hostsim::shownContextMenu() != nullptr; }));
        ASSERT_TRUE(hostsim::chooseContextMenuCommand(JSApiMenu::IdReload));
        ASSERT_TRUE(vtest::waitUntil([id] { return hostsim::contextMenuRecord(id).finished; }));
        const hostsim::ContextMenuRecord r = hostsim::contextMenuRecord(id);
        EXPECT_EQ(r.commandHandled, row.handled);
        EXPECT_EQ(receiverCalls, row.receiver == Receiver::SetsHandled ? 1 : 0);
        // Unhandled, the engine reloads the page.
        EXPECT_EQ(r.defaultAction, row.handled ? QString() : QStringLiteral("Reload"));
        ASSERT_TRUE(hostsim::waitEngineIdle());
        EXPECT_EQ(hostsim::browserRecord(browser.identifier).loadedUrls.size(), loads + (row.handled ? 0 : 1));
        view.reset();
    }
    expectBrowsersAndMenusGone();
    EXPECT_EQ(hostsim::wrongThreadCalls(0), 0);
}

VTEST_ENGINE_LAYOUTS_TABLE(ContextMenuHandled, kHandledRows);

// ---- running the menu

class ContextMenuRun : public ContextMenuTest {};

TEST_P(ContextMenuRun, AnAnswerInsideTheSignalIsTakenAndTheHandlerStillSaysNotHandled)
{
    onSignal(&VxCefWebView::runContextMenu,
             [](const VxWebViewContextParams &, VxWebViewContextModel &, VxWebViewContextCallback &callback) {
                 callback.Continue(0, 0);
             });
    QVector<QPair<int, int>> commands;
    onSignal(&VxCefWebView::contextMenuCommand, [&](const VxWebViewContextParams &, int id, int flags, bool &handled) {
        commands.push_back(qMakePair(id, flags));
        handled = true;
    });
    const hostsim::ContextMenuRecord r = finished(show());
    EXPECT_FALSE(r.runHandled);
    EXPECT_EQ(r.callbackAnswers, QStringList{QStringLiteral("Continue 0 0")});
    EXPECT_TRUE(r.callbackAnswerTaken);
    EXPECT_FALSE(r.engineMenuShown);
    EXPECT_EQ(r.command, 0);
    EXPECT_EQ(r.eventFlags, 0);
    EXPECT_EQ(commands, (QVector<QPair<int, int>>{qMakePair(0, 0)}));
    expectNoMenuObjects();
}

TEST_P(ContextMenuRun, CancelInsideTheSignalClosesTheMenu)
{
    int commands = 0;
    onSignal(&VxCefWebView::runContextMenu,
             [](const VxWebViewContextParams &, VxWebViewContextModel &model, VxWebViewContextCallback &callback) {
                 EXPECT_EQ(model.GetCount(), 4);
                 callback.Cancel();
             });
    onSignal(&VxCefWebView::contextMenuCommand, [&](const VxWebViewContextParams &, int, int, bool &) { ++commands; });
    const hostsim::ContextMenuRecord r = finished(show());
    EXPECT_FALSE(r.runHandled);
    EXPECT_EQ(r.callbackAnswers, QStringList{QStringLiteral("Cancel")});
    EXPECT_TRUE(r.dismissed);
    EXPECT_FALSE(r.engineMenuShown);
    EXPECT_EQ(commands, 0);
}

TEST_P(ContextMenuRun, WithoutAReceiverTheEngineShowsItsOwnMenu)
{
    const int id = show();
    EXPECT_EQ(describe(hostsim::shownContextMenu()), kPageEntries);
    const hostsim::ContextMenuRecord r = hostsim::contextMenuRecord(id);
    EXPECT_FALSE(r.runHandled);
    EXPECT_TRUE(r.callbackAnswers.isEmpty());
    EXPECT_TRUE(r.engineMenuShown);
}

class RecordingRunMenuCallback final : public vtest::CountedFake<IJSApiCefRunContextMenuCallback>,
                                       public vtest::Recording {
public:
    RecordingRunMenuCallback() : Recording(QStringLiteral("runMenu")) {}
    void Continue(int32_t, int32_t) override { record("Continue"); }
    void Cancel() override { record("Cancel"); }
};

// A handler no widget is attached to: the engine's menu stays as it is, the
// callback is left alone and nothing is handled.
TEST_P(ContextMenuRun, AHandlerWithoutAProxyLeavesTheMenuToTheEngine)
{
    // The engine's objects of one menu, kept past it to ask the lone handler.
    qz_stdptr<IJSApiCefContextMenuParams> params;
    qz_stdptr<IJSApiCefMenuModel> model;
    onSignal(&VxCefWebView::beforeContextMenu, [&](const VxWebViewContextParams &p, VxWebViewContextModel &m) {
        params = static_cast<IJSApiCefContextMenuParams *>(p.engineParams);
        model = static_cast<IJSApiCefMenuModel *>(m.GetEngineModel());
    });
    int emitted = 0;
    onSignal(&VxCefWebView::runContextMenu,
             [&](const VxWebViewContextParams &, VxWebViewContextModel &, VxWebViewContextCallback &) { ++emitted; });
    onSignal(&VxCefWebView::contextMenuCommand,
             [&](const VxWebViewContextParams &, int, int, bool &) { ++emitted; });
    const int id = show();
    ASSERT_TRUE(hostsim::dismissContextMenu());
    finished(id);
    ASSERT_TRUE(params && model);
    emitted = 0;

    vbase::qz_comptr<VxCefHandlerObject> handler;
    handler.attach(vtest::newHandler());
    auto callback = vtest::makeFake<RecordingRunMenuCallback>();
    const int modelCalls = hostsim::fakeCallsOf(model.get()).size();
    const int paramRefs = hostsim::fakeRefCountOf(params.get());
    const int modelRefs = hostsim::fakeRefCountOf(model.get());
    HRESULT before = E_FAIL, run = E_FAIL, command = E_FAIL;
    bool runHandled = true, commandHandled = true;
    vtest::runOnEngine(0, [&] {
        IJSApiCefClient *client = handler.get();
        before = client->OnBeforeContextMenu(nullptr, nullptr, params.get(), model.get());
        run = client->RunContextMenu(nullptr, nullptr, params.get(), model.get(), callback.get(), &runHandled);
        command = client->OnContextMenuCommand(nullptr, nullptr, params.get(), JSApiMenu::IdReload, 0,
                                               &commandHandled);
    });
    EXPECT_EQ(before, S_OK);
    EXPECT_EQ(run, S_OK);
    EXPECT_EQ(command, S_OK);
    EXPECT_FALSE(runHandled);
    EXPECT_FALSE(commandHandled);
    EXPECT_EQ(hostsim::fakeCallsOf(model.get()).size(), modelCalls);
    EXPECT_TRUE(callback->calls().isEmpty());
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(hostsim::fakeRefCountOf(params.get()), paramRefs);
    EXPECT_EQ(hostsim::fakeRefCountOf(model.get()), modelRefs);
    vtest::runOnEngine(0, [&] {
        params.clear();
        model.clear();
        handler.clear();
    });
    expectNoMenuObjects();
}

VTEST_ENGINE_LAYOUTS(ContextMenuRoad);
VTEST_ENGINE_LAYOUTS(ContextMenuRun);

} // namespace
