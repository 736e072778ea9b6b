// Real Qt input events sent to the off-screen widget reach the simulated
// browser host as the engine's records, in order, on thread 0; both thread
// layouts.
#include "hostsim/testing_win32.h"
#include "osr/vxcefosrdragdata.h"
#include "tests/osrwidget/osr_widget_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <limits>

namespace {

using vtest::OsrWidgetTest;

// The tests send an event to the widget and compare the text records the simulated host wrote
// since the last mark.
class OsrInput : public OsrWidgetTest {
protected:
    void SetUp() override
    {
        OsrWidgetTest::SetUp();
        // Taken after the base set-up, so records made while the browser started are left out.
        mark = callCount();
    }
    void TearDown() override
    {
        // This factor is set for the simulation as a whole, not for one widget, and would carry
        // over into the next test.
        hostsim::setLiteStyleDpi(1.0);
        OsrWidgetTest::TearDown();
    }
    // Settles first, so that calls still on their way to the host are recorded. It does not move
    // the mark: a test that checks several steps sets mark = callCount() before each one.
    QStringList sent(const QStringList &prefixes)
    {
        settle();
        return calls(prefixes, mark);
    }
    // Takes the virtual key before the scan code, while QKeyEvent wants the scan code first; the
    // constructor call swaps them.
    void key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods, quint32 vk, quint32 scan, const QString &text)
    {
        QKeyEvent e(type, qtKey, mods, scan, vk, 0, text);
        QApplication::sendEvent(w, &e);
    }

    // Sends the event straight to the widget with no button held. No hit testing takes place, so a
    // point outside the widget, such as (-7, 31), arrives as well.
    void move(const QPoint &at)
    {
        QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    int mark = 0;
};

TEST_P(OsrInput, MouseAndWheelAtFractionalDpiAndViewScale)
{
    // The two factors work against each other: positions are divided by the host's 1.5 and
    // multiplied by the view's 2.
    hostsim::setLiteStyleDpi(1.5);
    delegate()->setDeviceScaleFactor(2.0);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // A negative coordinate tells rounding down from cutting off: -7 / 1.5 is -4.67, which gives
    // -5 and then -10, where cutting off would give -8.
    move(QPoint(-7, 31));
    // The wheel path scales first and divides afterwards, so the same point (10, 10) becomes 13
    // here and 12 for a click.
    QWheelEvent wheel(QPointF(10, 10), w->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    // Here the fraction is cut off towards zero: -20 / 1.5 is -13.33 and becomes -13, where
    // rounding down would give -14.
    QWheelEvent negative(QPointF(-10, -4), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &negative);
    // With Shift held the vertical 120 is not passed on: the expected record has flag 2 and both
    // deltas 0.
    QWheelEvent shifted(QPointF(10, 10), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &shifted);
    // floor(10 / 1.5) × 2 = 12; floor(-7 / 1.5) × 2 = -10; floor(31 / 1.5) × 2 = 40.
    // Wheel: trunc(qRound(10 × 2) / 1.5) = 13, trunc(-20 / 1.5) = -13, trunc(-8 / 1.5) = -5.
    EXPECT_EQ(sent({QStringLiteral("SendMouse")}),
              (QStringList{QStringLiteral("SendMouseClickEvent 12,12,16,0,0,1"),
                           QStringLiteral("SendMouseClickEvent 12,12,0,0,1,1"),
                           QStringLiteral("SendMouseMoveEvent -10,40,0,0"),
                           QStringLiteral("SendMouseWheelEvent 13,13,0,0,120"),
                           QStringLiteral("SendMouseWheelEvent -13,-5,0,0,-120"),
                           QStringLiteral("SendMouseWheelEvent 13,13,2,0,0")}));
}

struct FlagCase {
    const char *name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    // The record of the single press; the one for the double click is derived from it.
    QString expected;
};

TEST_P(OsrInput, MouseFlagTable)
{
    // The numbers are x, y, flags, button, released, click count. Flags add up: in the last row 64
    // for the right button plus 4, 2 and 8 for Control, Shift and Alt make 78. The back button has
    // no flag and goes out as button 0.
    const FlagCase cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, QStringLiteral("SendMouseClickEvent 5,6,16,0,0,1")},
        {"right", Qt::RightButton, Qt::NoModifier, QStringLiteral("SendMouseClickEvent 5,6,64,2,0,1")},
        {"middle", Qt::MiddleButton, Qt::NoModifier, QStringLiteral("SendMouseClickEvent 5,6,32,1,0,1")},
        {"back", Qt::BackButton, Qt::NoModifier, QStringLiteral("SendMouseClickEvent 5,6,0,0,0,1")},
        {"ctrl", Qt::LeftButton, Qt::ControlModifier, QStringLiteral("SendMouseClickEvent 5,6,20,0,0,1")},
        {"shift", Qt::LeftButton, Qt::ShiftModifier, QStringLiteral("SendMouseClickEvent 5,6,18,0,0,1")},
        {"alt", Qt::LeftButton, Qt::AltModifier, QStringLiteral("SendMouseClickEvent 5,6,24,0,0,1")},
        {"all", Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier,
         QStringLiteral("SendMouseClickEvent 5,6,78,2,0,1")},
    };
    for (const FlagCase &c : cases) {
        // Moved for each row, so that a row sees only its own two records.
        mark = callCount();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(w->mapToGlobal(QPoint(5, 6))), c.button, c.button,
                          c.mods);
        QApplication::sendEvent(w, &press);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 6), QPointF(w->mapToGlobal(QPoint(5, 6))), c.button,
                        c.button, c.mods);
        QApplication::sendEvent(w, &dbl);
        QString second = c.expected;
        // The click count is the last character; a double click differs from the press in nothing
        // else.
        second.replace(second.size() - 1, 1, QLatin1Char('2'));
        EXPECT_EQ(sent({QStringLiteral("SendMouseClickEvent")}), (QStringList{c.expected, second})) << c.name;
    }
}

TEST_P(OsrInput, KeysFromNativeCodes)
{
    // "a": raw key down, then the character.
    key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0x41, 0x1E, QStringLiteral("a"));
    // The release adds one record of type 2 and no character. In the character record vk holds the
    // character, 97, and unmod the key, 65.
    key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 0x41, 0x1E, QStringLiteral("a"));
    EXPECT_EQ(sent({QStringLiteral("SendKeyEvent")}),
              (QStringList{QStringLiteral("SendKeyEvent type=0 mods=0 vk=65 native=30 sys=0 char=0 unmod=0 editable=0"),
                           QStringLiteral("SendKeyEvent type=3 mods=0 vk=97 native=30 sys=0 char=97 unmod=65 editable=0"),
                           QStringLiteral("SendKeyEvent type=2 mods=0 vk=65 native=30 sys=0 char=0 unmod=0 editable=0")}));

    // Shift alone: side flag from the key state, no character.
    for (bool right : {false, true}) {
        mark = callCount();
        // 0xA0 and 0xA1 are the left and right Shift keys, and the high bit means held down. The
        // expected flags are 2 for Shift plus 1024 for the left or 2048 for the right side.
        win32model::setKeyState(right ? 0xA1 : 0xA0, SHORT(0x8000));
        // Qt reports a Shift press with the Shift modifier (the event
        // carries the state before the press).
        key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0x10, 0x2A, QString());
        // Released before sent() settles, so the side has to be read while the event is being
        // handled, not later on the way to the engine.
        win32model::setKeyState(right ? 0xA1 : 0xA0, 0);
        EXPECT_EQ(sent({QStringLiteral("SendKeyEvent")}),
                  QStringList{QStringLiteral("SendKeyEvent type=0 mods=%1 vk=16 native=42 sys=0 char=0 unmod=0 editable=0")
                                  .arg(right ? 2050 : 1026)});
    }

    // AltGr: Control and Alt reported, right Alt down, text: 4096, system key 0.
    mark = callCount();
    // 0xA5 is the right Alt key. It is what tells AltGr from a plain Control and Alt: the flags 4
    // and 8 are absent from the expected records and 4096 stands alone.
    win32model::setKeyState(0xA5, SHORT(0x8000));
    key(QEvent::KeyPress, Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, 0x51, 0x10, QStringLiteral("@"));
    win32model::setKeyState(0xA5, 0);
    EXPECT_EQ(sent({QStringLiteral("SendKeyEvent")}),
              (QStringList{QStringLiteral("SendKeyEvent type=0 mods=4096 vk=81 native=16 sys=0 char=0 unmod=0 editable=0"),
                           QStringLiteral("SendKeyEvent type=3 mods=4096 vk=64 native=16 sys=0 char=64 unmod=64 editable=0")}));

    // Alt + key is a system key; Caps Lock and Num Lock toggled add their flags.
    mark = callCount();
    // The low bit of a key state means toggled, not held. The expected 265 is 8 for Alt plus 256
    // and 1 for the two locks.
    win32model::setKeyState(0x14, 1);
    win32model::setKeyState(0x90, 1);
    // No text comes with the key, so a single raw record is expected and no character follows.
    key(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, 0x46, 0x21, QString());
    win32model::setKeyState(0x14, 0);
    win32model::setKeyState(0x90, 0);
    EXPECT_EQ(sent({QStringLiteral("SendKeyEvent")}),
              QStringList{QStringLiteral("SendKeyEvent type=0 mods=265 vk=70 native=33 sys=1 char=0 unmod=0 editable=0")});

    // Text of two UTF-16 units: one character record each.
    mark = callCount();
    // This character is the surrogate pair 0xD83D, 0xDE00, or 55357 and 56832. With the raw key
    // down that makes three records.
    key(QEvent::KeyPress, 0, Qt::NoModifier, 0xE7, 0, QString::fromUtf16(u"\U0001F600"));
    const QStringList emoji = sent({QStringLiteral("SendKeyEvent")});
    // Has to stop the test on a wrong count, as the next lines index into the list.
    ASSERT_EQ(emoji.size(), 3);
    EXPECT_TRUE(emoji[1].contains(QStringLiteral("type=3 mods=0 vk=55357 native=0 sys=0 char=55357")));
    EXPECT_TRUE(emoji[2].contains(QStringLiteral("type=3 mods=0 vk=56832 native=0 sys=0 char=56832")));
}

TEST_P(OsrInput, InputMethodCommitPreeditAndCancel)
{
    // One event with both a composition and a commit string: only the commit is expected at the
    // host.
    QInputMethodEvent both(QStringLiteral("preedit"), {});
    both.setCommitString(QStringLiteral("done"));
    QApplication::sendEvent(w, &both);
    // Two cursor attributes with a text format between them: the later cursor counts, so the
    // selection is 3..3. The underline 0..6 spans the six characters of the text and ignores the
    // format's range.
    QList<QInputMethodEvent::Attribute> cursors{{QInputMethodEvent::Cursor, 1, 1, QVariant()},
                                               {QInputMethodEvent::TextFormat, 0, 2, QVariant()},
                                               {QInputMethodEvent::Cursor, 3, 1, QVariant()}};
    QInputMethodEvent preedit(QStringLiteral("ni hao"), cursors);
    QApplication::sendEvent(w, &preedit);
    // An event with neither composition nor commit text ends the composition as a cancel.
    QInputMethodEvent cancel;
    QApplication::sendEvent(w, &cancel);
    EXPECT_EQ(sent({QStringLiteral("Ime")}),
              (QStringList{QStringLiteral("ImeCommitText done|-1..-1|0"),
                           QStringLiteral("ImeSetComposition ni hao|0..6:0:0:0|-1..-1|3..3"),
                           QStringLiteral("ImeCancelComposition ")}));
}

TEST_P(OsrInput, TheImeCaretIsTheLastComposedCharactersBound)
{
    // The engine answers each composition with bounds (10 i, 0, 10, 20),
    // one a character; where the cursor stands does not move the caret.
    struct Step {
        QString preedit;
        int cursor;  // -1: no cursor attribute
        QRect caret;
    };
    // The caret's left edge is 10 times the index of the last character: 40 for the five of
    // "hello", 10 for "hi", 20 for "abc".
    const Step steps[] = {{QStringLiteral("hello"), 0, QRect(40, 0, 10, 20)},
                          {QStringLiteral("hello"), 2, QRect(40, 0, 10, 20)},
                          {QStringLiteral("hi"), 0, QRect(10, 0, 10, 20)},
                          {QStringLiteral("hello"), -1, QRect(40, 0, 10, 20)},
                          {QStringLiteral("abc"), 3, QRect(20, 0, 10, 20)}};
    for (const Step &s : steps) {
        QList<QInputMethodEvent::Attribute> attrs;
        if (s.cursor >= 0)
            attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, s.cursor, 1, QVariant());
        QInputMethodEvent e(s.preedit, attrs);
        QApplication::sendEvent(w, &e);
        // The bounds come back from the engine in answer to the composition, so the caret is only
        // known after settling.
        settle();
        EXPECT_EQ(w->imeRect(), s.caret) << s.preedit.toStdString() << " " << s.cursor;
        // Only the size is compared for Qt's query; the position is checked through imeRect()
        // above.
        EXPECT_EQ(w->inputMethodQuery(Qt::ImCursorRectangle).toRect().size(), s.caret.size());
    }
    // No bounds leave the caret where it was.
    w->handler()->OnImeCompositionRangeChanged(0, 0, {});
    // The value is the one left by the last step, "abc".
    EXPECT_EQ(w->imeRect(), QRect(20, 0, 10, 20));
}

TEST_P(OsrInput, WithoutACompositionTheCaretIsAtTheMouseAtTheHostsScale)
{
    for (double dpi : {1.0, 2.0}) {
        hostsim::setLiteStyleDpi(dpi);
        const QRect caret = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The base size is 2 by 20: a factor of 2 makes the caret 4 by 40. The position is not
        // scaled, only mapped into the widget.
        EXPECT_EQ(caret.size(), QSize(qRound(2 * dpi), qRound(20 * dpi)));
        EXPECT_EQ(caret.topLeft(), w->mapFromGlobal(QCursor::pos()));
    }
}

TEST_P(OsrInput, EditableNodesAndTheVirtualKeyboard)
{
    // The handler is called directly and the results are checked at once, without settling.
    w->handler()->OnFocusedNodeChanged(false);
    EXPECT_FALSE(w->testAttribute(Qt::WA_InputMethodEnabled));
    // A keyboard request is ignored while the focused node is not editable; the same request
    // succeeds once it is.
    w->handler()->OnVirtualKeyboardRequested(1);
    EXPECT_FALSE(w->inputPanelShown());
    w->handler()->OnFocusedNodeChanged(true);
    EXPECT_TRUE(w->testAttribute(Qt::WA_InputMethodEnabled));
    w->handler()->OnVirtualKeyboardRequested(1);
    EXPECT_TRUE(w->inputPanelShown());
    // Leaving the editable node must also close the panel that is open at this point.
    w->handler()->OnFocusedNodeChanged(false);
    EXPECT_FALSE(w->inputPanelShown());
}

TEST_P(OsrInput, TouchSendsTheFirstPoint)
{
    hostsim::setLiteStyleDpi(1.5);
    delegate()->setDeviceScaleFactor(2.0);
    QTouchDevice *device = QTest::createTouchDevice();
    // Each statement sends one event, when its temporary sequence object is destroyed. Three
    // fingers go down, but only the first may reach the host.
    QTest::touchEvent(w, device).press(4, QPoint(10, 10), static_cast<QWidget *>(w)).press(5, QPoint(50, 50), static_cast<QWidget *>(w)).press(6, QPoint(60, 60), static_cast<QWidget *>(w));
    // The first finger moves to x = 16: floor(16 / 1.5) is 10, times 2 gives 20 in the expected
    // record.
    QTest::touchEvent(w, device).move(4, QPoint(16, 10), static_cast<QWidget *>(w)).stationary(5).stationary(6);
    QTest::touchEvent(w, device).release(4, QPoint(16, 10), static_cast<QWidget *>(w)).release(5, QPoint(50, 50), static_cast<QWidget *>(w)).release(6, QPoint(60, 60), static_cast<QWidget *>(w));
    QStringList touches = sent({QStringLiteral("SendTouchEvent")});
    ASSERT_EQ(touches.size(), 3);
    // Qt numbers the points itself: all three records are of the first one.
    const QString first = touches[0].section(QLatin1Char(' '), 1, 1);
    // The pointer id is not fixed in advance, so it is compared between the records and then cut
    // out, leaving text that can be matched exactly. Types 1, 2 and 0 are press, move and release.
    for (QString &t : touches) {
        EXPECT_EQ(t.section(QLatin1Char(' '), 1, 1), first);
        t.replace(first + QLatin1Char(' '), QString());
    }
    EXPECT_EQ(touches, (QStringList{
                           QStringLiteral("SendTouchEvent x=12 y=12 rx=0 ry=0 angle=0 pressure=0 type=1 mods=0 pointer=0"),
                           QStringLiteral("SendTouchEvent x=20 y=12 rx=0 ry=0 angle=0 pressure=0 type=2 mods=0 pointer=0"),
                           QStringLiteral("SendTouchEvent x=20 y=12 rx=0 ry=0 angle=0 pressure=0 type=0 mods=0 pointer=0")}));
}

// A position that is no number, or none a float holds, never reaches the
// engine.
TEST_P(OsrInput, ATouchAtANonFinitePositionIsRefused)
{
    QTouchDevice *device = QTest::createTouchDevice();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e39 is finite as a double but exceeds the largest float, about 3.4e38. The event is built
    // by hand because the QTest helper takes whole-number points.
    for (const QPointF &at : {QPointF(nan, 5), QPointF(5, inf), QPointF(1e39, 5), QPointF(5, -1e39)}) {
        QTouchEvent::TouchPoint point(1);
        point.setState(Qt::TouchPointPressed);
        point.setPos(at);
        QTouchEvent event(QEvent::TouchBegin, device, Qt::NoModifier, Qt::TouchPointPressed, {point});
        QApplication::sendEvent(w, &event);
    }
    // sent() settles before it looks, so a record that arrives late would still be found.
    EXPECT_TRUE(sent({QStringLiteral("SendTouchEvent")}).isEmpty());
}

TEST_P(OsrInput, DropsOfEachFormatReachTheEnginesDragData)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    struct Format {
        const char *name;
        // Each row puts one format into the mime data, and its check reads what the engine's drag
        // data held after the enter.
        std::function<void(QMimeData &)> fill;
        std::function<void(const hostsim::DragDataContents &)> check;
    };
    const QString path = QFileInfo(file).absoluteFilePath();
    const Format formats[] = {
        {"text", [](QMimeData &m) { m.setText(QStringLiteral("plain words")); },
         [](const hostsim::DragDataContents &c) { EXPECT_EQ(c.text, QStringLiteral("plain words")); }},
        {"html", [](QMimeData &m) { m.setHtml(QStringLiteral("<b>bold</b>")); },
         [](const hostsim::DragDataContents &c) { EXPECT_TRUE(c.html.contains(QStringLiteral("<b>bold</b>"))); }},
        {"files", [&](QMimeData &m) { m.setUrls({QUrl::fromLocalFile(path)}); },
         [&](const hostsim::DragDataContents &c) { EXPECT_EQ(c.files, QStringList{path}); }},
        {"moz-url",
         [](QMimeData &m) {
             // This format is UTF-16 text with the address and the title on two lines, so the byte
             // count is twice the length. Only the first line may become the link.
             const QString v = QStringLiteral("https://pages.test/x\nA title");
             m.setData(QStringLiteral("text/x-moz-url"),
                       QByteArray(reinterpret_cast<const char *>(v.utf16()), v.size() * 2));
         },
         [](const hostsim::DragDataContents &c) { EXPECT_EQ(c.linkUrl, QStringLiteral("https://pages.test/x")); }},
    };
    for (const Format &f : formats) {
        mark = callCount();
        // The three events keep a pointer to this object, so it has to outlive them all.
        QMimeData mime;
        f.fill(mime);
        QDragEnterEvent enter(QPoint(8, 9), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The chosen action, not the set of possible ones, is what goes out: move becomes ops=16,
        // and the copy of the later events becomes ops=1.
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(w, &enter);
        EXPECT_TRUE(enter.isAccepted()) << f.name;
        QDragMoveEvent move(QPoint(9, 9), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QDropEvent drop(QPointF(9, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        // Three events make five records, since entering also sends a drag over and dropping sends
        // one just before the drop. The 16 is the left button; the drop carries no button and has
        // 0.
        EXPECT_EQ(sent({QStringLiteral("DragTarget")}),
                  (QStringList{QStringLiteral("DragTargetDragEnter 8,9,16 ops=16"),
                               QStringLiteral("DragTargetDragOver 8,9,16 ops=16"),
                               QStringLiteral("DragTargetDragOver 9,9,16 ops=1"),
                               QStringLiteral("DragTargetDragOver 9,10,0 ops=1"), QStringLiteral("DragTargetDrop 9,10,0")}))
            << f.name;
        // Read after sent() has settled, when the engine has received the drag data of this row.
        f.check(hostsim::lastDragEntered(id));
    }
    // Nothing the engine takes: refused, nothing posted.
    mark = callCount();
    QMimeData image;
    image.setData(QStringLiteral("image/png"), "x");
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    // Starts as refused, so that an accepted event could only be the widget's doing.
    refused.setAccepted(false);
    QApplication::sendEvent(w, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_TRUE(sent({QStringLiteral("DragTargetDragEnter")}).isEmpty());
}

TEST_P(OsrInput, CursorsFromTheEngineAndDragCursors)
{
    // The simulated engine reports cursor 1 or 3 inside these areas and 0 elsewhere, as at (80,
    // 80).
    hostsim::setCursorAreas(id, {{QRect(0, 0, 50, 50), 1}, {QRect(100, 0, 50, 50), 3}});
    move(QPoint(10, 10));
    settle();
    // The expected shape goes through the same mapping function, so this checks that the cursor
    // arrives, not the mapping table.
    EXPECT_EQ(w->cursor().shape(), cursorTypeToShape(1));
    move(QPoint(110, 10));
    settle();
    EXPECT_EQ(w->cursor().shape(), cursorTypeToShape(3));
    move(QPoint(80, 80));
    settle();
    EXPECT_EQ(w->cursor().shape(), cursorTypeToShape(0));

    QMimeData mime;
    mime.setText(QStringLiteral("t"));
    // Offers a link only. Qt's link action is expected back as the engine's operation 2, which
    // then decides the cursor.
    QDragEnterEvent enter(QPoint(8, 9), Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::LinkAction);
    QApplication::sendEvent(w, &enter);
    settle();
    EXPECT_EQ(w->cursor().shape(), dragOperationToCursorShape(2));
}

TEST_P(OsrInput, FocusLeaveAndVisibility)
{
    // Set before the leave event, which then goes out as a mouse move to 0,0 whose last field is
    // 1.
    delegate()->setForwardLeave(true);
    w->setFocus();
    settle();
    // Settled apart from setFocus(), so that gaining and losing focus give two records in a fixed
    // order.
    w->clearFocus();
    settle();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    settle();
    const QStringList first = sent({QStringLiteral("SetFocus"), QStringLiteral("SendMouseMoveEvent")});
    EXPECT_EQ(first, (QStringList{QStringLiteral("SetFocus 1"), QStringLiteral("SetFocus 0"),
                                  QStringLiteral("SendMouseMoveEvent 0,0,0,1")}));
    // Hiding the widget keeps the browser shown.
    mark = callCount();
    view->hide();
    EXPECT_EQ(sent({QStringLiteral("WasHidden")}), QStringList{QStringLiteral("WasHidden 0")});
}

// The host's focus request reaches the engine and, when it gives focus, puts
// the Qt focus on the off-screen widget (which tells the engine again).
TEST_P(OsrInput, FocusRequestsGiveTheWidgetTheQtFocus)
{
    // Takes the focus first, so that a later change to the widget can be seen. As a local it is
    // destroyed before the view, which therefore does not delete it as its child.
    QLineEdit other(view.get());
    other.show();
    other.setFocus();
    // focusWidget() names the widget that would have the focus in its window, so the check does
    // not depend on the window being active.
    ASSERT_EQ(view->window()->focusWidget(), &other);
    // Collects only the details, "1" or "0", of the focus calls since the mark, and settles first
    // as sent() does.
    const auto focusCalls = [&] {
        settle();
        QStringList out;
        const QVector<hostsim::FakeCall> all = hostsim::fakeCallsOf(host().get());
        for (int i = mark; i < all.size(); ++i)
            if (all[i].op == QLatin1String("SetFocus"))
                out << all[i].detail;
        return out;
    };
    // Giving focus up is passed to the engine but must not move the Qt focus.
    view->focusInWebView(false);
    EXPECT_EQ(focusCalls(), QStringList{QStringLiteral("0")});
    EXPECT_EQ(view->window()->focusWidget(), &other);
    mark = callCount();
    view->focusInWebView(true);
    const QStringList given = focusCalls();
    EXPECT_FALSE(given.isEmpty());
    // The number of calls is left open because the widget's own focus event adds to the request;
    // what counts is that none of them takes the focus away.
    EXPECT_EQ(given.count(QStringLiteral("1")), given.size());
    EXPECT_EQ(view->window()->focusWidget(), w);
}

// Runs each test above once per thread layout, so the order of the records must hold in both.
VTEST_ENGINE_LAYOUTS(OsrInput);

} // namespace
