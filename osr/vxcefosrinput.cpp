// Qt input to the engine's input records, and the posts that carry them to
// the engine handler on engine thread 0.

#include "osr/vxcefosrdragdata.h"
#include "osr/vxcefosrhandler.h"
#include "osr/vxcefosrview.h"

#include "hostapi/host_app.h"
#include "hostapi/vxloggerlite.h"
#include "platform/win32.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

using namespace JSApiCef;

// Only Ctrl, Shift and Alt are carried over, for mouse, wheel and drag records. Keypad, lock and
// left/right flags come from keyModifiers, which key records use instead.
uint32_t qtModifierFlags(Qt::KeyboardModifiers m)
{
    uint32_t flags = 0;
    if (m & Qt::ControlModifier)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (m & Qt::ShiftModifier)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (m & Qt::AltModifier)
        flags |= EVENTFLAG_ALT_DOWN;
    return flags;
}

// Takes the set of buttons held, not the one that changed, so several flags can be set at once.
// Buttons other than left, right and middle set no flag.
uint32_t buttonFlags(Qt::MouseButtons b)
{
    uint32_t flags = 0;
    if (b & Qt::LeftButton)
        flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
    if (b & Qt::RightButton)
        flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
    if (b & Qt::MiddleButton)
        flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    return flags;
}

// GetKeyState returns a signed short whose high bit means down, hence the test for a negative
// value; the low bit is the toggle state that isToggled reads. Both reflect the input messages the
// calling thread has already taken, so they belong on the thread that handles the key event.
bool isDown(int virtualKey) { return ::GetKeyState(virtualKey) < 0; }
bool isToggled(int virtualKey) { return (::GetKeyState(virtualKey) & 1) != 0; }

// Qt's qRound (halves upward) on a double that may not fit an int.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

} // namespace

// Converts by dropping the fraction toward zero, so 100.5 gives 100 and -1.5 gives -1. NaN becomes
// 0 and values beyond the range stop at its ends (3e9 gives 2147483647), because casting such a
// double to int32_t directly is undefined behaviour.
int32_t VxCefOsrView::toEngineInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lo = double(std::numeric_limits<int32_t>::min());
    constexpr double hi = double(std::numeric_limits<int32_t>::max());
    if (value <= lo)
        return std::numeric_limits<int32_t>::min();
    if (value >= hi)
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// The result is always finite and above zero, because the callers divide positions by it without a
// check of their own.
double VxCefOsrView::hostDpi()
{
    const double d = VLiteStyle::dpi();
    if (d > 0 && std::isfinite(d))
        return d;
    // The flag is shared by the whole process and exchange hands false to one caller only, so a
    // lasting bad value is logged once and not on every mouse move.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        VxLoggerLite::writeWarning(L"VxCefOsrView", QStringLiteral("host DPI factor %1 unusable, 1.0 taken")
                                                       .arg(d)
                                                       .toStdWString());
    return 1.0;
}

// False when the task could not be posted (no handler, or the engine
// refused it), so the caller does not report input that went nowhere.
template <class M, class... Args>
bool VxCefOsrView::post(M member, Args... args)
{
    VxCefOsrHandler *h = engineHandler();
    return h && h->postTask(member, std::move(args)...);
}

// Divides by the DPI factor, floors to a whole unit, then applies m_scale and truncates. With both
// factors 1.5, x = 101 gives 67.33, then 67, then 100.5, then 100. Floor rather than truncation
// keeps a position just outside the left or top edge negative: -1 gives -0.67, then -1, then -1.5,
// then -1.
JSApiMouseEvent VxCefOsrView::makeMouseEvent(const QPoint &position, Qt::MouseButtons buttons,
                                             Qt::KeyboardModifiers modifiers) const
{
    const double d = hostDpi();
    JSApiMouseEvent e;
    e.x = toEngineInt(std::floor(position.x() / d) * m_scale);
    e.y = toEngineInt(std::floor(position.y() / d) * m_scale);
    e.modifiers = qtModifierFlags(modifiers) | buttonFlags(buttons);
    return e;
}

bool VxCefOsrView::mouseEvent(QMouseEvent *event)
{
    if (!event || !m_holder)
        return false;
    const JSApiMouseEvent record = makeMouseEvent(event->pos(), event->buttons(), event->modifiers());
    if (event->type() == QEvent::MouseMove) {
        post(&VxCefOsrHandler::sendMouseMoveEvent, record, false);
        return true;
    }
    // The record's flags hold the buttons still down, while this names the one that changed.
    // Releasing the left button alone therefore sends MBT_LEFT with no button flag, and the event
    // type passed along tells press from release.
    MouseButtonType button = MBT_LEFT;
    if (event->button() == Qt::RightButton)
        button = MBT_RIGHT;
    else if (event->button() == Qt::MiddleButton)
        button = MBT_MIDDLE;
    post(&VxCefOsrHandler::sendMouseClickEvent, record, event->type(), button);
    return true;
}

bool VxCefOsrView::hasText(const QKeyEvent *event) { return event && !event->text().isEmpty(); }

// Mixes the modifiers stored in the event with key states read from Windows at the time of the
// call, since Qt's modifiers tell neither the lock keys nor the side. A null event gives 0.
uint32_t VxCefOsrView::keyModifiers(const QKeyEvent *event)
{
    if (!event)
        return 0;
    const Qt::KeyboardModifiers m = event->modifiers();
    uint32_t flags = 0;
    if (m & Qt::ShiftModifier)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (m & Qt::AltModifier)
        flags |= EVENTFLAG_ALT_DOWN;
    if (m & Qt::KeypadModifier)
        flags |= EVENTFLAG_IS_KEY_PAD;
    if (m & Qt::ControlModifier)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (isToggled(VK_NUMLOCK))
        flags |= EVENTFLAG_NUM_LOCK_ON;
    if (isToggled(VK_CAPITAL))
        flags |= EVENTFLAG_CAPS_LOCK_ON;

    // The left key is tested first, so with both held the result is left. With neither down no
    // side flag is set.
    auto sided = [&](int left, int right) {
        if (isDown(left))
            flags |= EVENTFLAG_IS_LEFT;
        else if (isDown(right))
            flags |= EVENTFLAG_IS_RIGHT;
    };
    // Shift, Ctrl and Alt arrive under codes that name no side, so the side has to be looked up.
    // The two Windows keys have codes of their own and need no lookup.
    switch (event->nativeVirtualKey()) {
    case VK_SHIFT:
        sided(VK_LSHIFT, VK_RSHIFT);
        break;
    case VK_CONTROL:
        sided(VK_LCONTROL, VK_RCONTROL);
        break;
    case VK_MENU:
        sided(VK_LMENU, VK_RMENU);
        break;
    case VK_LWIN:
        flags |= EVENTFLAG_IS_LEFT;
        break;
    case VK_RWIN:
        flags |= EVENTFLAG_IS_RIGHT;
        break;
    default:
        break;
    }

    // Windows reports AltGr as Ctrl plus right Alt. When that pair produced text, as AltGr+Q gives
    // @ on a German layout, both flags are swapped for the AltGr one so the character does not
    // look like a shortcut. This must follow the code that sets the two flags. Without text, Ctrl
    // and Alt stay as they are.
    if (hasText(event) && isDown(VK_RMENU) && (m & Qt::ControlModifier) && (m & Qt::AltModifier)) {
        flags &= ~(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
        flags |= EVENTFLAG_ALTGR_DOWN;
    }
    return flags;
}

// Overwrites windowsKeyCode with the character, so call it only after the key-down record, which
// needs the virtual key, has been posted. Typing a lower-case a gives character 97 and
// unmodifiedCharacter 65, as Qt's key code for a letter is its capital.
void VxCefOsrView::setKeyCharacter(const QKeyEvent *event, JSAPIKeyEvent &record)
{
    if (!hasText(event))
        return;
    record.character = event->text().at(0).unicode();
    record.windowsKeyCode = record.character;
    record.unmodifiedCharacter = event->key();
}

// A release posts one record of type 2. Any other key event posts type 0 and then, if it has text,
// one record of type 3 for each UTF-16 unit: U+1F600 gives type 0, then type 3 with 0xD83D and
// type 3 with 0xDE00. The one record can be reused because post takes its arguments by value.
bool VxCefOsrView::keyEvent(QKeyEvent *event)
{
    if (!event || !m_holder)
        return false;
    JSAPIKeyEvent record;
    record.windowsKeyCode = int32_t(event->nativeVirtualKey());
    record.nativeKeyCode = int32_t(event->nativeScanCode());
    record.modifiers = keyModifiers(event);
    // Reads the flags after keyModifiers has dealt with AltGr, so a character typed with AltGr is
    // not marked as a system key.
    record.isSystemKey = (record.modifiers & EVENTFLAG_ALT_DOWN) ? 1 : 0;
    if (event->type() == QEvent::KeyRelease) {
        record.type = 2;
        post(&VxCefOsrHandler::sendKeyEvent, record);
    } else {
        record.type = 0;
        post(&VxCefOsrHandler::sendKeyEvent, record);
        if (hasText(event)) {
            setKeyCharacter(event, record);
            record.type = 3;
            post(&VxCefOsrHandler::sendKeyEvent, record);
            // Text of several UTF-16 units (a surrogate pair, an input
            // method's burst) reaches the page whole, one unit a record.
            const QString text = event->text();
            // Starts at 1 because setKeyCharacter has already taken unit 0. The type and
            // unmodifiedCharacter carry over from that first record.
            for (int i = 1; i < text.size(); ++i) {
                record.character = text.at(i).unicode();
                record.windowsKeyCode = record.character;
                post(&VxCefOsrHandler::sendKeyEvent, record);
            }
        }
    }
    event->accept();
    return true;
}

// A stationary point counts as moved: the first point may be at rest while another finger caused
// the event. Every state not listed, release included, gives 0.
int VxCefOsrView::touchTypeFromState(Qt::TouchPointState state)
{
    switch (state) {
    case Qt::TouchPointPressed:
        return 1;
    case Qt::TouchPointMoved:
    case Qt::TouchPointStationary:
        return 2;
    default:
        return 0;
    }
}

// Forwards the first touch point only. Coordinates stay float, so a fraction that m_scale brings
// in survives, unlike in mouse records.
bool VxCefOsrView::touchEvent(QTouchEvent *event)
{
    if (!event || !m_holder || event->touchPoints().isEmpty())
        return false;
    const QTouchEvent::TouchPoint &point = event->touchPoints().first();
    const double d = hostDpi();
    JSAPITouchEvent record;
    record.id = point.id();
    record.x = float(std::floor(point.pos().x() / d) * m_scale);
    record.y = float(std::floor(point.pos().y() / d) * m_scale);
    // Refused: a NaN or infinite position (or one beyond float range) names no point of the page.
    if (!std::isfinite(record.x) || !std::isfinite(record.y))
        return false;
    record.type = touchTypeFromState(point.state());
    return post(&VxCefOsrHandler::sendTouchEvent, record);
}

bool VxCefOsrView::focusEvent(bool focused) { return m_holder && post(&VxCefOsrHandler::setFocus, focused); }

// Scales by m_scale alone, without the DPI factor, and rounds halves up: a width of 101 at 1.5 is
// 151.5 and becomes 152. The value is whole by then, so toEngineInt only guards the range.
bool VxCefOsrView::resizeEvent(const QSize &logical)
{
    if (!m_holder)
        return false;
    const QSize physical(toEngineInt(roundHalfUp(logical.width() * m_scale)),
                         toEngineInt(roundHalfUp(logical.height() * m_scale)));
    return post(&VxCefOsrHandler::resize, physical);
}

bool VxCefOsrView::visibilityChanged(bool visible)
{
    return m_holder && post(&VxCefOsrHandler::setVisible, visible);
}

bool VxCefOsrView::wheelEvent(QWheelEvent *event)
{
    if (!event || !m_holder)
        return false;
    const double d = hostDpi();
    // Whole logical pixels, as QWheelEvent::pos gave them.
    const QPointF at = event->position().toPoint();
    JSApiMouseEvent record;
    // Scales and rounds first, then divides by the DPI factor, the reverse of makeMouseEvent. With
    // both factors 1.5, 101 gives 152, then 101.33, then 101.
    record.x = toEngineInt(std::trunc(roundHalfUp(at.x() * m_scale) / d));
    record.y = toEngineInt(std::trunc(roundHalfUp(at.y() * m_scale) / d));
    record.modifiers = qtModifierFlags(event->modifiers()) | buttonFlags(event->buttons());
    int dx = event->angleDelta().x();
    int dy = event->angleDelta().y();
    // With Shift held both deltas are zero, but the record is still posted with its position and
    // flags.
    if (event->modifiers() & Qt::ShiftModifier)
        dx = dy = 0;
    return post(&VxCefOsrHandler::sendMouseWheelEvent, record, dx, dy);
}

bool VxCefOsrView::leaveEvent()
{
    // Fetches the handler itself because setScreenPoint is called on it directly. That call takes
    // effect at once on this thread, possibly before the posted leave has run; the field behind it
    // is atomic.
    VxCefOsrHandler *h = engineHandler();
    if (!h)
        return false;
    post(&VxCefOsrHandler::sendMouseMoveEvent, JSApiMouseEvent(), true);
    h->setScreenPoint(QPoint(0, 0));
    return true;
}

// Posts exactly one of three tasks. A commit string is tested first, then preedit text, and an
// event with neither cancels the composition.
bool VxCefOsrView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event || !m_holder)
        return false;
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    if (!commit.isEmpty()) {
        post(&VxCefOsrHandler::imeCommitText, commit, JSApiRange(-1, -1), 0);
    } else if (!preedit.isEmpty()) {
        JSApiCompositionUnderline underline;
        // One underline spans the whole preedit text, counted in UTF-16 units. A Cursor attribute
        // sets an empty selection, start equal to end, which marks a caret; if there are several,
        // the last one counts.
        underline.range = JSApiRange(0, preedit.size());
        JSAPIComposition composition;
        composition.text = preedit;
        composition.underlines.push_back(underline);
        composition.replacementRange = JSApiRange(-1, -1);
        for (const QInputMethodEvent::Attribute &a : event->attributes())
            if (a.type == QInputMethodEvent::Cursor)
                composition.selectionRange = JSApiRange(a.start, a.start);
        post(&VxCefOsrHandler::imeSetComposition, composition);
    } else {
        post(&VxCefOsrHandler::imeCancelComposition);
    }
    return true;
}

JSApiCef::DragOperationsMask VxCefOsrView::dragOperationFromDropAction(Qt::DropAction action)
{
    return dropActionToDragOperation(action);
}

bool VxCefOsrView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event || !m_holder)
        return false;
    const JSApiMouseEvent record = makeMouseEvent(event->pos(), event->mouseButtons(), event->keyboardModifiers());
    // Read before acceptProposedAction, which itself changes the event's drop action.
    const DragOperationsMask op = dragOperationFromDropAction(event->dropAction());
    vbase::qz_comptr<IJSApiCefDragData> data;
    // Data that cannot be converted ends here with the event not accepted and nothing posted.
    if (!mimeDataToDragData(event->mimeData(), data))
        return false;
    event->acceptProposedAction();
    return post(&VxCefOsrHandler::dragTargetDragEnter, data, record, op);
}

// The drag data travels with the enter post alone; moves and the drop send just position, flags
// and operation.
bool VxCefOsrView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event || !m_holder)
        return false;
    const JSApiMouseEvent record = makeMouseEvent(event->pos(), event->mouseButtons(), event->keyboardModifiers());
    return post(&VxCefOsrHandler::dragTargetDragOver, record, dragOperationFromDropAction(event->dropAction()));
}

bool VxCefOsrView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (!event || !m_holder)
        return false;
    return post(&VxCefOsrHandler::dragTargetDragLeave);
}

bool VxCefOsrView::dropEvent(QDropEvent *event)
{
    if (!event || !m_holder)
        return false;
    const JSApiMouseEvent record = makeMouseEvent(event->pos(), event->mouseButtons(), event->keyboardModifiers());
    return post(&VxCefOsrHandler::dragTargetDrop, record, dragOperationFromDropAction(event->dropAction()));
}

// Converts with the DPI factor only and leaves m_scale out, unlike makeMouseEvent: at 1.5 a
// position of 150 is sent as 100.
bool VxCefOsrView::dragSourceEnded(const QPoint &position, Qt::DropAction action)
{
    if (!m_holder)
        return false;
    const double d = hostDpi();
    return post(&VxCefOsrHandler::dragSourceEndedAt, toEngineInt(std::floor(position.x() / d)),
                toEngineInt(std::floor(position.y() / d)), dragOperationFromDropAction(action));
}
