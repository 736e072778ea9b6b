// Named entries kept by the client handler and mirrored into its browser:
// exact-name duplicates, the browser's answers, the replay into a browser
// that arrives later, and commands that race the replay, in both layouts.
#include "handler/vxcefhandler.h"
#include "tests/lifespan/lifespan_fixture.h"

#include <gtest/gtest.h>

using namespace lifespantest;

namespace {

class NamedEntries : public FakeEngineTest {};

// Reads the handler's own list, in its order; browserNames gives the browser's side to compare it
// with.
QStringList keptNames(VxCefHandler *handler)
{
    QStringList names;
    for (const VxCefHandler::NamedEntry &entry : handler->namedEntries())
        names << entry.name;
    return names;
}

// What the browser holds after the calls it got, in order; an add of a
// name it holds replaces that entry, as a map by name does.
QStringList browserNames(vtest::RecordingBrowser *browser)
{
    QStringList names;
    // The positions matter: the loop below tells add, remove and clear apart by index 0, 1 and 2.
    const QStringList ops{QStringLiteral("AddNamedEntry"), QStringLiteral("RemoveNamedEntry"),
                          QStringLiteral("ClearNamedEntries")};
    for (const vtest::RecordedCall &c : browser->calls(ops)) {
        // An add of a name already held fails this test and matches neither other branch, so the
        // name keeps its place. Add a, add b, add a, remove b leaves just a.
        if (c.op == ops[0] && !names.contains(c.detail))
            names << c.detail;
        else if (c.op == ops[1])
            names.removeAll(c.detail);
        else if (c.op == ops[2])
            names.clear();
    }
    return names;
}

// Everything but the name is fixed, so two calls with one name are full duplicates and the name
// alone decides the answer.
bool add(IClientHandler *handler, const QString &name)
{
    return handler->addNamedEntry(name, QStringLiteral("v1"), QStringLiteral("v2"), true,
                                  {QStringLiteral("l1")}, {QStringLiteral("l2")});
}

TEST_P(NamedEntries, WithoutABrowserNamesAreExactAndRemovalDropsEveryEqualOne)
{
    auto handler = makeHandler();
    IClientHandler *commands = handler.get();
    EXPECT_TRUE(add(commands, QStringLiteral("bridge")));
    EXPECT_FALSE(add(commands, QStringLiteral("bridge"))) << "a duplicate";
    EXPECT_TRUE(add(commands, QStringLiteral("Bridge"))) << "names differ in case";
    EXPECT_EQ(keptNames(handler.get()), (QStringList{QStringLiteral("bridge"), QStringLiteral("Bridge")}));

    // Removing an unknown name also answers true without a browser, and leaves both entries in
    // place.
    EXPECT_TRUE(commands->removeNamedEntry(QStringLiteral("absent")));
    EXPECT_EQ(keptNames(handler.get()).size(), 2);
    EXPECT_TRUE(commands->removeNamedEntry(QStringLiteral("bridge")));
    EXPECT_EQ(keptNames(handler.get()), QStringList{QStringLiteral("Bridge")});
    EXPECT_EQ(commands->clearNamedEntries(), S_OK);
    EXPECT_TRUE(keptNames(handler.get()).isEmpty());
}

TEST_P(NamedEntries, WithABrowserTheCommandsAnswerWhatTheBrowserAnswers)
{
    BrowserSet set(4);
    auto handler = makeHandler();
    IClientHandler *commands = handler.get();
    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });

    EXPECT_TRUE(add(commands, QStringLiteral("a")));
    // The browser is still answering true here, so this refusal comes from the handler's own
    // duplicate check.
    EXPECT_FALSE(add(commands, QStringLiteral("a")));
    // From here the browser refuses, which separates the answer a command returns from what the
    // handler keeps.
    set.browser->namedEntryAnswer = false;
    EXPECT_FALSE(add(commands, QStringLiteral("b"))) << "the browser's answer";
    EXPECT_FALSE(commands->removeNamedEntry(QStringLiteral("a")));
    // Both refused commands still changed the list: b was added and a was removed.
    EXPECT_EQ(keptNames(handler.get()), QStringList{QStringLiteral("b")}) << "kept whatever the browser said";
    // Three adds were made, but only the first a and b were passed on.
    EXPECT_EQ(set.browser->calls(QStringLiteral("AddNamedEntry")).size(), 2) << "the duplicate stayed here";
    EXPECT_EQ(commands->clearNamedEntries(), S_OK);
    EXPECT_EQ(set.browser->calls(QStringLiteral("ClearNamedEntries")).size(), 1);

    runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });
    handler.clear();
    set.unlink();
}

TEST_P(NamedEntries, EveryBrowserTheHandlerGetsIsGivenTheEntriesInOrder)
{
    auto handler = makeHandler();
    // Added before any browser exists, so the browsers below can get them only by replay.
    for (const char *name : {"one", "two", "three"})
        ASSERT_TRUE(add(handler.get(), QString::fromLatin1(name)));
    BrowserSet first(1);
    BrowserSet second(2);
    runOnEngine(0, [&] { handler->OnAfterCreated(first.get()); });
    // Arrives while the first browser is still open, and must get the full list again, not just
    // what is new.
    runOnEngine(0, [&] { handler->OnAfterCreated(second.get()); });

    const QStringList expected{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    for (vtest::RecordingBrowser *b : {first.browser.get(), second.browser.get()}) {
        QStringList added;
        for (const vtest::RecordedCall &c : b->calls(QStringLiteral("AddNamedEntry"))) {
            added << c.detail;
            // The entries were added from the test's thread, but the replay has to reach the
            // browser on engine thread 0.
            EXPECT_EQ(c.engineThread, 0);
        }
        EXPECT_EQ(added, expected) << b->name().toStdString();
    }
    EXPECT_EQ(keptNames(handler.get()), expected) << "the entries stay with the handler";

    // Only the second is closed, since it took the first one's place as the handler's browser.
    runOnEngine(0, [&] { handler->OnBeforeClose(second.get()); });
    handler.clear();
    first.unlink();
    second.unlink();
}

// A command that lands while the replay is mirroring the list.
struct RaceCase {
    const char *name;
    std::function<void(IClientHandler *)> command;
    // The names the handler must hold afterwards, in list order.
    QStringList kept;
};

class NamedEntriesRace : public vtest::EngineLayoutTableTest<RaceCase> {};

// Each row starts from a and b: clear leaves nothing, add leaves a, b and late, remove leaves a.
const RaceCase kRaces[] = {
    {"clear", [](IClientHandler *h) { h->clearNamedEntries(); }, {}},
    {"add", [](IClientHandler *h) { add(h, QStringLiteral("late")); },
     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("late")}},
    {"remove", [](IClientHandler *h) { h->removeNamedEntry(QStringLiteral("b")); }, {QStringLiteral("a")}},
};

TEST_P(NamedEntriesRace, TheBrowserEndsWithExactlyTheKeptEntries)
{
    const RaceCase &race = tableCase();
    auto handler = makeHandler();
    IClientHandler *commands = handler.get();
    ASSERT_TRUE(add(commands, QStringLiteral("a")));
    ASSERT_TRUE(add(commands, QStringLiteral("b")));
    BrowserSet set(5);
    // The command runs inside the first add of the replay, as a host call
    // on another thread would land between two of them.
    bool fired = false;
    // The command re-enters the handler from within its own call to the browser. A replay that
    // held a non-recursive lock the commands also take would hang here.
    set.browser->onCall = [&](const vtest::RecordedCall &c) {
        // The add command can cause another AddNamedEntry while this hook is running; the flag,
        // set before the command, keeps it from firing again.
        if (fired || c.op != QLatin1String("AddNamedEntry"))
            return;
        fired = true;
        race.command(commands);
    };
    runOnEngine(0, [&] { handler->OnAfterCreated(set.get()); });
    // The hook refers to locals of this test and has done its work, so it is taken off before the
    // close makes further calls.
    set.browser->onCall = nullptr;

    // Without this the test could pass with no command having landed during the replay.
    ASSERT_TRUE(fired);
    EXPECT_EQ(keptNames(handler.get()), race.kept);
    QStringList mirrored = browserNames(set.browser.get());
    QStringList kept = race.kept;
    // Sorted because late may reach the browser ahead of b; which names it holds matters here, not
    // their order. The handler's own order was checked above.
    mirrored.sort();
    kept.sort();
    // In the remove case it is equally good if b was never mirrored or was mirrored and then
    // removed; both end with a alone.
    EXPECT_EQ(mirrored, kept);

    runOnEngine(0, [&] { handler->OnBeforeClose(set.get()); });
    handler.clear();
    set.unlink();
}

VTEST_ENGINE_LAYOUTS(NamedEntries);
// Runs every row of the table in each engine layout.
VTEST_ENGINE_LAYOUTS_TABLE(NamedEntriesRace, kRaces);

} // namespace
