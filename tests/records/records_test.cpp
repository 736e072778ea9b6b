/*
 * Pins down the records and interfaces shared with the host: default values, what the window
 * setters change and leave alone, copy and move behaviour, and the binary layout. The layout
 * checks read raw bytes at fixed offsets or compare virtual table slots, so they fail when a
 * member is added, removed or reordered even though everything still compiles. Such a failure
 * means that the two sides would no longer agree on where a value lies.
 */
#include "hostapi/cef_records.h"
#include "tests/support/helpers.h"
#include "hostapi/ilumjscore.h"
#include "hostapi/webview_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>
#include <memory>

namespace {

// Turns a number into a handle that is only stored and compared; no window stands behind it.
HWND fakeWindow(uintptr_t v) { return reinterpret_cast<HWND>(v); }

TEST(BrowserSettings, DefaultHasOnlyTheThirdSwitchOn)
{
    const JSApiBrowserSettings s;
    EXPECT_TRUE(s.browserSwitch3);
    EXPECT_FALSE(s.browserSwitch1);
    EXPECT_FALSE(s.browserSwitch2);
    EXPECT_FALSE(s.osrMark);
    EXPECT_FALSE(s.dragDropEnabled);
    for (const QString *str : {&s.standardFontFamily, &s.fixedFontFamily, &s.serifFontFamily,
                               &s.sansSerifFontFamily, &s.cursiveFontFamily, &s.fantasyFontFamily,
                               &s.hostString64, &s.hostString136})
        EXPECT_TRUE(str->isEmpty());

    // Every byte between the strings and the switch block is zero.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&s);
    // Walks raw bytes instead of naming fields, so padding and fields added later in this range
    // are covered too. The failure message gives the byte offset, which leads to the member at
    // fault.
    for (std::size_t off = offsetof(JSApiBrowserSettings, defaultFontSize);
         off < offsetof(JSApiBrowserSettings, hostString64); ++off)
        EXPECT_EQ(bytes[off], 0u) << "offset " << off;
    for (std::size_t off = offsetof(JSApiBrowserSettings, windowlessFrameRate);
         off < offsetof(JSApiBrowserSettings, webViewBackgroundColor) + 4; ++off)
        EXPECT_EQ(bytes[off], 0u) << "offset " << off;
    EXPECT_EQ(s.hostField144, 0);
    EXPECT_EQ(s.popupPolicyByte0, 0);
    EXPECT_EQ(s.hostFlag152, 0);
    EXPECT_EQ(s.popupPolicyByte1, 0);
    EXPECT_EQ(s.extraSettingValue, 0);
    // The byte at 150 is the third switch.
    EXPECT_EQ(bytes[150], 1u);
}

TEST(BrowserSettings, CopyAndMoveKeepEveryField)
{
    JSApiBrowserSettings s;
    s.standardFontFamily = QStringLiteral("Sans");
    s.fantasyFontFamily = QStringLiteral("Fancy");
    s.minimumFontSize = 9;
    s.windowlessFrameRate = 30;
    s.backgroundColor = 0xFF102030u;
    s.webViewBackgroundColor = 0xFFFFFFFFu;
    // Set to false because true is the default; a copy that skipped this field would otherwise go
    // unnoticed.
    s.browserSwitch3 = false;
    s.popupPolicyByte1 = 1;
    s.extraSettingValue = -5;
    s.dragDropEnabled = true;

    JSApiBrowserSettings copy(s);
    JSApiBrowserSettings assigned;
    assigned = s;
    // Moving from copy tests two steps in one: moved can only match s if both the copy constructor
    // and the move constructor carried every field. The loop leaves copy out, as it has been moved
    // from.
    JSApiBrowserSettings moved(std::move(copy));
    for (const JSApiBrowserSettings *r : {&assigned, &moved}) {
        EXPECT_EQ(r->standardFontFamily, QStringLiteral("Sans"));
        EXPECT_EQ(r->fantasyFontFamily, QStringLiteral("Fancy"));
        EXPECT_EQ(r->minimumFontSize, 9);
        EXPECT_EQ(r->windowlessFrameRate, 30);
        EXPECT_EQ(r->backgroundColor, 0xFF102030u);
        EXPECT_EQ(r->webViewBackgroundColor, 0xFFFFFFFFu);
        EXPECT_FALSE(r->browserSwitch3);
        EXPECT_EQ(r->popupPolicyByte1, 1);
        EXPECT_EQ(r->extraSettingValue, -5);
        EXPECT_TRUE(r->dragDropEnabled);
    }
}

TEST(WindowInfo, DefaultIsAnEmptyWindowedRecord)
{
    const JSApiWindowInfo w;
    EXPECT_TRUE(w.windowName.isEmpty());
    EXPECT_TRUE(w.secondName.isEmpty());
    // The bitwise OR of several fields is zero only if each of them is zero, so one check covers
    // all four.
    EXPECT_EQ(w.x | w.y | w.width | w.height, 0);
    EXPECT_EQ(w.parentWindow, nullptr);
    EXPECT_EQ(w.windowless, 0);
    EXPECT_EQ(w.style, 0u);
    EXPECT_EQ(w.exStyle, 0u);
    EXPECT_EQ(w.hostField48 | w.hostField64 | w.hostFlag72, 0u);
}

TEST(WindowInfo, SetAsPopupUsesTheSystemDefaultRectangle)
{
    JSApiWindowInfo w;
    // Set before the call so that the end of the test can show that SetAsPopup does not reset
    // them. A record that was windowless stays so.
    w.windowless = 1;
    w.exStyle = 0x80;
    w.SetAsPopup(nullptr, QStringLiteral("DevTool"));
    // The cast is needed for the comparison: 0x80000000 lies outside the positive range of a
    // signed 32-bit field, which stores it as the lowest negative value.
    EXPECT_EQ(static_cast<uint32_t>(w.x), 0x80000000u);
    EXPECT_EQ(static_cast<uint32_t>(w.y), 0x80000000u);
    EXPECT_EQ(static_cast<uint32_t>(w.width), 0x80000000u);
    EXPECT_EQ(static_cast<uint32_t>(w.height), 0x80000000u);
    EXPECT_EQ(w.style, 0x16CF0000u);
    EXPECT_EQ(w.parentWindow, nullptr);
    EXPECT_EQ(w.windowName, QStringLiteral("DevTool"));
    // Fields it does not name are kept.
    EXPECT_EQ(w.windowless, 1);
    EXPECT_EQ(w.exStyle, 0x80u);
}

TEST(WindowInfo, SetAsChildKeepsWindowlessAndName)
{
    JSApiWindowInfo w;
    w.windowless = 1;
    w.windowName = QStringLiteral("kept");
    // Replaces the style, the parent and the rectangle, and nothing else that is checked here. The
    // windowless mark set above survives, so a caller who wants a windowed child from a reused
    // record must clear it.
    w.SetAsChild(fakeWindow(0x1234), JSApiRect(1, 2, 3, 4));
    EXPECT_EQ(w.style, 0x56010000u);
    EXPECT_EQ(w.parentWindow, fakeWindow(0x1234));
    EXPECT_EQ(w.x, 1);
    EXPECT_EQ(w.y, 2);
    EXPECT_EQ(w.width, 3);
    EXPECT_EQ(w.height, 4);
    EXPECT_EQ(w.windowless, 1);
    EXPECT_EQ(w.windowName, QStringLiteral("kept"));
}

TEST(WindowInfo, SetAsWindowlessKeepsStyleBoundsAndName)
{
    JSApiWindowInfo w;
    // Gives the record a parent, a style and bounds first, so that the next call has something to
    // keep or replace.
    w.SetAsChild(fakeWindow(0x10), JSApiRect(5, 6, 7, 8));
    w.windowName = QStringLiteral("VxCefWebViewPrivateBrowser");
    // Sets the windowless mark and overwrites the parent, here 0x10 with null. The style
    // 0x56010000 and the bounds 5, 6, 7, 8 stay as SetAsChild left them.
    w.SetAsWindowless(nullptr);
    EXPECT_EQ(w.windowless, 1);
    EXPECT_EQ(w.parentWindow, nullptr);
    EXPECT_EQ(w.style, 0x56010000u);
    EXPECT_EQ(w.x, 5);
    EXPECT_EQ(w.height, 8);
    EXPECT_EQ(w.windowName, QStringLiteral("VxCefWebViewPrivateBrowser"));

    const JSApiWindowInfo copy(w);
    EXPECT_EQ(copy.windowless, 1);
    EXPECT_EQ(copy.style, w.style);
    EXPECT_EQ(copy.width, 7);
    EXPECT_EQ(copy.windowName, w.windowName);
}

TEST(Cookie, DefaultIsEmptyAndMoveTakesTheStrings)
{
    const JSApiCookie empty;
    EXPECT_TRUE(empty.name.isEmpty() && empty.value.isEmpty() && empty.domain.isEmpty()
                && empty.path.isEmpty());
    EXPECT_EQ(empty.secure | empty.httponly | empty.has_expires | empty.same_site | empty.priority, 0);
    EXPECT_EQ(empty.expires.year | empty.creation.millisecond | empty.last_access.dayOfMonth, 0);

    JSApiCookie c;
    c.name = QStringLiteral("sid");
    c.value = QStringLiteral("v");
    c.domain = QStringLiteral(".example.com");
    c.path = QStringLiteral("/");
    c.has_expires = 1;
    c.expires.year = 2030;
    c.same_site = 1;
    c.priority = 2;
    // The copy has to be taken before the next line moves the strings out of c. Both results are
    // then compared with the values written above.
    const JSApiCookie copy(c);
    const JSApiCookie moved(std::move(c));
    for (const JSApiCookie *r : {&copy, &moved}) {
        EXPECT_EQ(r->name, QStringLiteral("sid"));
        EXPECT_EQ(r->domain, QStringLiteral(".example.com"));
        EXPECT_EQ(r->expires.year, 2030);
        EXPECT_EQ(r->same_site, 1);
        EXPECT_EQ(r->priority, 2);
    }
}

// Reads a plain value out of raw bytes, as the host reads its records.
template <typename T>
T readAt(const void *base, std::size_t offset)
{
    T out;
    // memcpy works at any alignment and breaks no aliasing rule, unlike reading through a cast
    // pointer. T must be trivially copyable, and the caller must keep offset plus the size of T
    // inside the object.
    std::memcpy(&out, static_cast<const unsigned char *>(base) + offset, sizeof out);
    return out;
}

TEST(ScriptValue, VariantIsSixteenBytesWithTypeAtZeroAndValueAtEight)
{
    static_assert(sizeof(VxJsVariant) == 16, "variant size");
    VxJsVariant v{};
    // Every field gets a different value, so two swapped fields or a shifted offset cannot pass by
    // chance.
    v.vt = 0x800D;
    v.wReserved1 = 0x1111;
    v.wReserved2 = 0x2222;
    v.wReserved3 = 0x3333;
    v.llVal = 0x0102030405060708LL;
    EXPECT_EQ(readAt<uint16_t>(&v, 0), 0x800D);
    EXPECT_EQ(readAt<uint16_t>(&v, 2), 0x1111);
    EXPECT_EQ(readAt<uint16_t>(&v, 4), 0x2222);
    EXPECT_EQ(readAt<uint16_t>(&v, 6), 0x3333);
    EXPECT_EQ(readAt<int64_t>(&v, 8), 0x0102030405060708LL);

    // Every member of the value shares the eight bytes at offset 8.
    int x = 0;
    v.punkVal = nullptr;
    // Overwrites the null just stored through punkVal. Reading the address of x at offset 8 shows
    // that the two members overlap.
    v.byref = &x;
    EXPECT_EQ(readAt<void *>(&v, 8), static_cast<void *>(&x));

    // A new element holds an all-zero variant and no owner.
    const VxJsValueElement e;
    unsigned char zero[sizeof(VxJsVariant)] = {};
    // Compares all sixteen bytes, including the reserved words, which a check of the type and
    // value alone would miss.
    EXPECT_EQ(std::memcmp(&e.value, zero, sizeof zero), 0);
    EXPECT_EQ(e.stringOwner, nullptr);
}

// Checks that a vector's buffer can be walked with fixed steps of 32 bytes: the 16-byte variant,
// then the owner pointer at 16. For element 2 the type is at byte 64, the value at 72 and the
// owner at 80.
TEST(ScriptValue, VectorOfElementsLaysOutAtTheHostStride)
{
    constexpr std::size_t stride = 32;
    constexpr std::size_t ownerOffset = 16;
    std::vector<VxJsValueElement> values(3);
    std::vector<std::shared_ptr<QString>> owners;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Elements 0 to 2 get types 0x8001 to 0x8003 and values 0x100 to 0x102, so a wrong stride
        // would read a neighbour's bytes and fail.
        values[i].value.vt = VARTYPE(0x8001 + i);
        values[i].value.llVal = LONGLONG(0x100 + i);
        owners.push_back(std::make_shared<QString>(QString::number(i)));
        // Shares ownership with the owners list; the string lives as long as either holds it.
        values[i].stringOwner = owners.back();
    }

    const auto *base = reinterpret_cast<const unsigned char *>(values.data());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<const unsigned char *>(&values[i]) - base,
                  std::ptrdiff_t(i * stride));
        EXPECT_EQ(readAt<uint16_t>(base, i * stride), 0x8001 + i) << "element " << i;
        EXPECT_EQ(readAt<int64_t>(base, i * stride + 8), int64_t(0x100 + i)) << "element " << i;
        EXPECT_EQ(reinterpret_cast<const unsigned char *>(&values[i].stringOwner) - base,
                  std::ptrdiff_t(i * stride + ownerOffset));
        EXPECT_EQ(*values[i].stringOwner, QString::number(i));
    }
}

TEST(SmallRecords, KeyEventRectAndReadOptionsDefaults)
{
    const JSAPIKeyEvent key;
    unsigned char zero[sizeof(JSAPIKeyEvent)] = {};
    // Compares the whole object, so padding has to be zero as well as the named fields.
    EXPECT_EQ(std::memcmp(&key, zero, sizeof key), 0);

    const JSApiRect r(-1, 2, 300, 400);
    EXPECT_EQ(r.x, -1);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 400);
    const JSApiRect d;
    EXPECT_EQ(d.x | d.y | d.width | d.height, 0);

    const vrt::vcc::ReadOptions o;
    EXPECT_EQ(o.hostValue1, 0);
    EXPECT_EQ(o.hostValue2, 0);
    EXPECT_TRUE(o.hostText.isEmpty());

    const ApiRootInfo root;
    EXPECT_TRUE(root.values.empty());
    EXPECT_TRUE(root.hostString0.isEmpty());
    // The record can be moved but not copied, so functions have to take it by reference or by
    // move. The move must not throw, which lets a container relocate such records without risking
    // a half-finished state.
    EXPECT_FALSE(std::is_copy_constructible<ApiRootInfo>::value);
    EXPECT_TRUE(std::is_nothrow_move_constructible<ApiRootInfo>::value);
}

#if defined(__x86_64__) && !defined(_WIN32)
using vtest::slotOf;

// A slot is a method's position in the virtual table, and a caller built against the same
// interface jumps by that position, not by name. Adding a virtual method before GetApiRootInfo
// would push it from 22 to 23 and shift those after it, so calls would land in the wrong method.
// The check is limited to one platform family because table layout and member pointers depend on
// the ABI.
TEST(HostInterfaces, SlotsSitWhereTheHostExpectsThem)
{
    EXPECT_EQ(slotOf(&IVJSWebviewTrace::ReportEvent), 3);
    EXPECT_EQ(slotOf(&IVJSWebviewTrace::ReportStageEvent), 4);
    EXPECT_EQ(slotOf(&IVJSWebviewTrace::EndEvent), 9);
    EXPECT_EQ(slotOf(&ILUMJSCore::GetBrowserContext), 8);
    EXPECT_EQ(slotOf(&IVJSBrowserContext::GetRequestContext), 3);
    EXPECT_EQ(slotOf(&IVJSBrowserContext::IsPopupAllowed), 4);
    EXPECT_EQ(slotOf(&IVJSBrowserContext::SetLoadTrace), 5);
    EXPECT_EQ(slotOf(&ILUMJSCore::GetApiRootInfo), 22);
    EXPECT_EQ(slotOf(&ILUMJSCore::HandleJSQuery), 24);
    EXPECT_EQ(slotOf(&ILUMJSCore::IsGlobalCacheEnabled), 25);
    EXPECT_EQ(slotOf(&ILUMJSCore::CreateResourceRequestHandler), 27);
}
#endif

} // namespace
