#pragma once
// Plain records exchanged with the host's engine service and lite library.
// The host reads them by layout, so field order and widths are fixed; the
// static_asserts below hold on 64-bit builds (QString and HWND 8 bytes).
// Fields the host owns and the module never touches are named hostField*
// and stay zero.

#include "hostapi/cef_time.h"
#include "hostapi/vrt.h"  // vrt::vcc::ReadOptions
#include "base/unknown.h"
#include "platform/win32.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Interfaces declared with their own tables elsewhere.
struct IJSApiCefBrowser;
struct IJSApiCefClient;
struct IJSApiCefRequestContext;
struct IJSApiCefSchemeHandlerFactory;
struct IJSApiCefBeforeDownloadCallback;
struct IJSApiCefMessageRouterBrowserSideHandler;
struct IJSApiCefResourceRequestHandlerChain;
struct IJSApiCefResourceRequestHandler;
struct IJSApiCefResourceHandler;
struct IJSApiCefCallback;
struct IJSApiFileResourceHandler;
struct IJSApiDataResourceHandler;
struct IJSApiBrowsersGroup;
struct IVJSLocalHandler;
struct IVJSBrowserContext;

// The engine's rectangle.
struct JSApiRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    JSApiRect() = default;
    JSApiRect(int32_t x_, int32_t y_, int32_t width_, int32_t height_)
        : x(x_), y(y_), width(width_), height(height_)
    {
    }
};
static_assert(sizeof(JSApiRect) == 16, "JSApiRect layout");
static_assert(offsetof(JSApiRect, y) == 4 && offsetof(JSApiRect, width) == 8
                  && offsetof(JSApiRect, height) == 12,
              "JSApiRect layout");

// Window-creation record of a browser window.
struct JSApiWindowInfo {
    static constexpr uint32_t kChildStyle = 0x56010000u;  // child|visible|clip siblings|clip children|tab stop
    static constexpr uint32_t kPopupStyle = 0x16CF0000u;  // overlapped window|visible|clip siblings|clip children
    static constexpr int32_t kUseDefault = static_cast<int32_t>(0x80000000u);  // CW_USEDEFAULT

    QString windowName;
    QString secondName;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    HWND parentWindow = nullptr;
    int32_t windowless = 0;  // 1 for off-screen rendering
    uint64_t hostField48 = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    uint64_t hostField64 = 0;
    uint8_t hostFlag72 = 0;

    // Each setter writes only the fields it names.
    void SetAsChild(HWND parent, const JSApiRect &rect)
    {
        style = kChildStyle;
        parentWindow = parent;
        x = rect.x;
        y = rect.y;
        width = rect.width;
        height = rect.height;
    }

    void SetAsPopup(HWND parent, const QString &title)
    {
        style = kPopupStyle;
        parentWindow = parent;
        x = kUseDefault;
        y = kUseDefault;
        width = kUseDefault;
        height = kUseDefault;
        windowName = title;
    }

    void SetAsWindowless(HWND parent)
    {
        windowless = 1;
        parentWindow = parent;
    }
};
static_assert(offsetof(JSApiWindowInfo, secondName) == 8, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, x) == 16, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, y) == 20, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, width) == 24, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, height) == 28, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, parentWindow) == 32, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, windowless) == 40, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, hostField48) == 48, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, exStyle) == 56, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, style) == 60, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, hostField64) == 64, "JSApiWindowInfo layout");
static_assert(offsetof(JSApiWindowInfo, hostFlag72) == 72, "JSApiWindowInfo layout");
static_assert(sizeof(JSApiWindowInfo) == 80, "JSApiWindowInfo layout");

// What a page asked of a pop-up window (window.open features).
struct JSApiPopupFeatures {
    int32_t x = 0;
    int32_t xSet = 0;
    int32_t y = 0;
    int32_t ySet = 0;
    int32_t width = 0;
    int32_t widthSet = 0;
    int32_t height = 0;
    int32_t heightSet = 0;
    int32_t menuBarVisible = 1;
    int32_t statusBarVisible = 1;
    int32_t toolBarVisible = 1;
    int32_t scrollbarsVisible = 1;
};

// Settings of a new browser.
struct JSApiBrowserSettings {
    QString standardFontFamily;
    QString fixedFontFamily;
    QString serifFontFamily;
    QString sansSerifFontFamily;
    QString cursiveFontFamily;
    QString fantasyFontFamily;
    int32_t defaultFontSize = 0;
    int32_t defaultFixedFontSize = 0;
    int32_t minimumFontSize = 0;
    int32_t minimumLogicalFontSize = 0;
    QString hostString64;
    int32_t windowlessFrameRate = 0;
    int32_t hostStates[12] = {};
    uint32_t backgroundColor = 0;         // 0xAARRGGBB
    uint32_t webViewBackgroundColor = 0;  // 0xAARRGGBB
    QString hostString136;
    int32_t hostField144 = 0;
    bool browserSwitch1 = false;
    bool browserSwitch2 = false;
    bool browserSwitch3 = true;
    uint8_t popupPolicyByte0 = 0;  // pop-ups allowed
    uint8_t hostFlag152 = 0;
    uint8_t popupPolicyByte1 = 0;  // open pop-ups as cloned web views
    bool osrMark = false;
    int64_t extraSettingValue = 0;
    bool dragDropEnabled = false;
};
static_assert(offsetof(JSApiBrowserSettings, fixedFontFamily) == 8, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, fantasyFontFamily) == 40, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, defaultFontSize) == 48, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, minimumFontSize) == 56, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, minimumLogicalFontSize) == 60, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, hostString64) == 64, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, windowlessFrameRate) == 72, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, backgroundColor) == 124, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, webViewBackgroundColor) == 128, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, hostString136) == 136, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, hostField144) == 144, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, browserSwitch1) == 148, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, browserSwitch2) == 149, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, browserSwitch3) == 150, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, popupPolicyByte0) == 151, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, hostFlag152) == 152, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, popupPolicyByte1) == 153, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, osrMark) == 154, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, extraSettingValue) == 160, "JSApiBrowserSettings layout");
static_assert(offsetof(JSApiBrowserSettings, dragDropEnabled) == 168, "JSApiBrowserSettings layout");
static_assert(sizeof(JSApiBrowserSettings) == 176, "JSApiBrowserSettings layout");

// The engine's print-to-PDF settings. Page size and margins are the
// engine's (page size in microns); the four flags are 0 or 1.
struct JSApiPdfPrintSettings {
    QString headerFooterTitle;
    QString headerFooterUrl;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;
    double marginLeft = 0;
    int32_t scaleFactor = 0;
    int32_t marginType = 0;
    int32_t landscape = 0;
    int32_t headerFooterEnabled = 0;
    int32_t selectionOnly = 0;
    int32_t backgroundsEnabled = 0;
};
static_assert(offsetof(JSApiPdfPrintSettings, headerFooterUrl) == 8, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, pageWidth) == 16, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, pageHeight) == 20, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, marginTop) == 24, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, marginRight) == 32, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, marginBottom) == 40, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, marginLeft) == 48, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, scaleFactor) == 56, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, marginType) == 60, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, landscape) == 64, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, headerFooterEnabled) == 68, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, selectionOnly) == 72, "JSApiPdfPrintSettings layout");
static_assert(offsetof(JSApiPdfPrintSettings, backgroundsEnabled) == 76, "JSApiPdfPrintSettings layout");

// The script core's variant: a 16-bit type code, three reserved words and a
// 64-bit value, 16 bytes on every platform. The system VARIANT is 24 bytes on
// 64-bit Windows, so holding one would shift every element the host fills.
struct VxJsVariant {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        int32_t lVal;
        uint32_t ulVal;
        int16_t iVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        SAFEARRAY *parray;
        void *byref;
    };
};
static_assert(std::is_trivially_copyable<VxJsVariant>::value, "VxJsVariant is a plain record");
static_assert(offsetof(VxJsVariant, vt) == 0, "VxJsVariant layout");
static_assert(offsetof(VxJsVariant, wReserved1) == 2, "VxJsVariant layout");
static_assert(offsetof(VxJsVariant, wReserved2) == 4, "VxJsVariant layout");
static_assert(offsetof(VxJsVariant, wReserved3) == 6, "VxJsVariant layout");
static_assert(offsetof(VxJsVariant, llVal) == 8, "VxJsVariant layout");
static_assert(sizeof(VxJsVariant) == 16, "VxJsVariant layout");

// Hands the record to the system's VariantClear through a VARIANT of the
// system's own size and copies back what it left, so whatever it releases
// (string, interface, array) is released exactly as for a VARIANT.
inline HRESULT VxJsVariantClear(VxJsVariant *v) noexcept
{
    VARIANT system;
    VariantInit(&system);
    system.vt = v->vt;
    system.wReserved1 = v->wReserved1;
    system.wReserved2 = v->wReserved2;
    system.wReserved3 = v->wReserved3;
    system.llVal = v->llVal;
    const HRESULT hr = VariantClear(&system);
    v->vt = system.vt;
    v->wReserved1 = system.wReserved1;
    v->wReserved2 = system.wReserved2;
    v->wReserved3 = system.wReserved3;
    v->llVal = system.llVal;
    return hr;
}

// One script value of the root information: a variant whose type codes
// 0x8001-0x800F are the script core's own, and the owner of the string data
// the variant may point into. Clearing frees what the variant owns; an
// element is moved, never copied, so an owned array is freed once.
struct VxJsValueElement {
    VxJsVariant value;
    std::shared_ptr<QString> stringOwner;

    VxJsValueElement() noexcept : value() {}
    VxJsValueElement(const VxJsValueElement &) = delete;
    VxJsValueElement &operator=(const VxJsValueElement &) = delete;

    VxJsValueElement(VxJsValueElement &&other) noexcept
        : value(other.value), stringOwner(std::move(other.stringOwner))
    {
        other.value.vt = VT_EMPTY;
        other.value.llVal = 0;
    }

    VxJsValueElement &operator=(VxJsValueElement &&other) noexcept
    {
        if (this != &other) {
            clear();
            value = other.value;
            stringOwner = std::move(other.stringOwner);
            other.value.vt = VT_EMPTY;
            other.value.llVal = 0;
        }
        return *this;
    }

    ~VxJsValueElement() { clear(); }

    // Empties the variant by its type code; 0, or what VariantClear answered.
    HRESULT clear() noexcept
    {
        const VARTYPE type = value.vt;
        switch (type) {
        case VT_BSTR:
        case 0x8002:
        case 0x8003:
        case 0x800D:
        case 0x800E:
            // The value points into the shared string data.
            stringOwner.reset();
            setEmpty();
            return S_OK;
        case VT_SAFEARRAY:
            SafeArrayDestroy(value.parray);
            setEmpty();
            return S_OK;
        default:
            break;
        }
        if (type >= 0x8001 && type <= 0x8007) {
            setEmpty();
            return S_OK;
        }
        if (type >= 0x8008 && type <= 0x800F)
            setEmpty();
        return VxJsVariantClear(&value);
    }

private:
    void setEmpty() noexcept
    {
        value.vt = VT_EMPTY;
        value.llVal = 0;
    }
};
static_assert(offsetof(VxJsValueElement, value) == 0, "VxJsValueElement layout");
static_assert(offsetof(VxJsValueElement, stringOwner) == 16, "VxJsValueElement layout");
// The host walks its vector at this stride.
static_assert(sizeof(VxJsValueElement) == 32, "VxJsValueElement layout");

// Root information of the script core: filled by ILUMJSCore::GetApiRootInfo
// and moved into browser creation; the module reads none of it.
struct ApiRootInfo {
    QString hostString0;
    uint64_t hostField8 = 0;
    QString hostString16;
    QString hostString24;
    uint64_t hostFields32[5] = {};
    std::vector<VxJsValueElement> values;

    ApiRootInfo() = default;
    ApiRootInfo(ApiRootInfo &&) noexcept = default;
    ApiRootInfo &operator=(ApiRootInfo &&) noexcept = default;
    ApiRootInfo(const ApiRootInfo &) = delete;
    ApiRootInfo &operator=(const ApiRootInfo &) = delete;
};
static_assert(offsetof(ApiRootInfo, hostField8) == 8, "ApiRootInfo layout");
static_assert(offsetof(ApiRootInfo, hostString16) == 16, "ApiRootInfo layout");
static_assert(offsetof(ApiRootInfo, hostString24) == 24, "ApiRootInfo layout");
static_assert(offsetof(ApiRootInfo, hostFields32) == 32, "ApiRootInfo layout");
static_assert(offsetof(ApiRootInfo, values) == 72, "ApiRootInfo layout");

// Cookie record, laid out as the engine's public cookie structure.
struct JSApiCookie {
    QString name;
    QString value;
    QString domain;
    QString path;
    int32_t secure = 0;
    int32_t httponly = 0;
    JSApiTime creation;
    JSApiTime last_access;
    int32_t has_expires = 0;
    JSApiTime expires;
    int32_t same_site = 0;  // 0 unspecified, 1 no restriction
    int32_t priority = 0;
};
static_assert(offsetof(JSApiCookie, value) == 8, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, domain) == 16, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, path) == 24, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, secure) == 32, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, httponly) == 36, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, creation) == 40, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, last_access) == 72, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, has_expires) == 104, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, expires) == 108, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, same_site) == 140, "JSApiCookie layout");
static_assert(offsetof(JSApiCookie, priority) == 144, "JSApiCookie layout");

// Mouse position and event flags for the browser host's synthetic input.
struct JSApiMouseEvent {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;  // the engine's event-flag bits
};
static_assert(sizeof(JSApiMouseEvent) == 12, "JSApiMouseEvent layout");
static_assert(offsetof(JSApiMouseEvent, y) == 4, "JSApiMouseEvent layout");
static_assert(offsetof(JSApiMouseEvent, modifiers) == 8, "JSApiMouseEvent layout");

// Key event for the browser host.
struct JSAPIKeyEvent {
    int32_t type = 0;  // 0 raw key down, 1 key down, 2 key up, 3 character
    uint32_t modifiers = 0;
    int32_t windowsKeyCode = 0;
    int32_t nativeKeyCode = 0;
    int32_t isSystemKey = 0;
    int32_t character = 0;
    int32_t unmodifiedCharacter = 0;
    int32_t focusOnEditableField = 0;
};
static_assert(sizeof(JSAPIKeyEvent) == 32, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, type) == 0, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, modifiers) == 4, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, windowsKeyCode) == 8, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, nativeKeyCode) == 12, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, isSystemKey) == 16, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, character) == 20, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, unmodifiedCharacter) == 24, "JSAPIKeyEvent layout");
static_assert(offsetof(JSAPIKeyEvent, focusOnEditableField) == 28, "JSAPIKeyEvent layout");

// ---- Off-screen input and geometry records -------------------------------

namespace JSApiCef {
// The engine's drag operations (bits).
enum DragOperationsMask : int32_t {
    DRAG_OPERATION_NONE = 0,
    DRAG_OPERATION_COPY = 1,
    DRAG_OPERATION_LINK = 2,
    DRAG_OPERATION_MOVE = 16,
};
// The engine's mouse buttons.
enum MouseButtonType : int32_t {
    MBT_LEFT = 0,
    MBT_MIDDLE = 1,
    MBT_RIGHT = 2,
};
// The engine's event flags, as far as the module sets them.
enum EventFlags : uint32_t {
    EVENTFLAG_CAPS_LOCK_ON = 1,
    EVENTFLAG_SHIFT_DOWN = 2,
    EVENTFLAG_CONTROL_DOWN = 4,
    EVENTFLAG_ALT_DOWN = 8,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 16,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 32,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 64,
    EVENTFLAG_NUM_LOCK_ON = 256,
    EVENTFLAG_IS_KEY_PAD = 512,
    EVENTFLAG_IS_LEFT = 1024,
    EVENTFLAG_IS_RIGHT = 2048,
    EVENTFLAG_ALTGR_DOWN = 4096,
};
} // namespace JSApiCef

struct JSAPITouchEvent {
    int32_t id = 0;
    float x = 0;
    float y = 0;
    float radiusX = 0;
    float radiusY = 0;
    float rotationAngle = 0;
    float pressure = 0;
    int32_t type = 0;  // 0 released, 1 pressed, 2 moved, 3 cancelled
    uint32_t modifiers = 0;
    int32_t pointerType = 0;  // 0 touch
};
static_assert(sizeof(JSAPITouchEvent) == 40, "JSAPITouchEvent layout");
static_assert(offsetof(JSAPITouchEvent, x) == 4 && offsetof(JSAPITouchEvent, pressure) == 24
                  && offsetof(JSAPITouchEvent, type) == 28 && offsetof(JSAPITouchEvent, modifiers) == 32
                  && offsetof(JSAPITouchEvent, pointerType) == 36,
              "JSAPITouchEvent layout");

// A character range.
struct JSApiRange {
    int32_t from = 0;
    int32_t to = 0;

    JSApiRange() = default;
    JSApiRange(int32_t from_, int32_t to_) : from(from_), to(to_) {}
};
static_assert(sizeof(JSApiRange) == 8 && offsetof(JSApiRange, to) == 4, "JSApiRange layout");

struct JSApiCompositionUnderline {
    JSApiRange range;
    uint32_t color = 0;
    uint32_t backgroundColor = 0;
    int32_t thick = 0;
};
static_assert(sizeof(JSApiCompositionUnderline) == 20, "JSApiCompositionUnderline layout");
static_assert(offsetof(JSApiCompositionUnderline, color) == 8
                  && offsetof(JSApiCompositionUnderline, backgroundColor) == 12
                  && offsetof(JSApiCompositionUnderline, thick) == 16,
              "JSApiCompositionUnderline layout");

// An input-method composition; copies own their text and underlines.
struct JSAPIComposition {
    QString text;
    std::vector<JSApiCompositionUnderline> underlines;
    JSApiRange replacementRange;
    JSApiRange selectionRange;
};
#if defined(__GLIBCXX__)
// std::vector is three pointers in libstdc++; other libraries may differ.
static_assert(offsetof(JSAPIComposition, underlines) == 8, "JSAPIComposition layout");
static_assert(offsetof(JSAPIComposition, replacementRange) == 32, "JSAPIComposition layout");
static_assert(offsetof(JSAPIComposition, selectionRange) == 40, "JSAPIComposition layout");
static_assert(sizeof(JSAPIComposition) == 48, "JSAPIComposition layout");
#endif

// Screen information the engine asks for: the scale factor, three fields
// the module leaves alone, the screen and its available rectangle.
struct JSApiScreenInfo {
    float deviceScaleFactor = 1.0f;
    int32_t depth = 0;
    int32_t depthPerComponent = 0;
    int32_t isMonochrome = 0;
    JSApiRect rect;
    JSApiRect availableRect;
};
static_assert(offsetof(JSApiScreenInfo, depth) == 4 && offsetof(JSApiScreenInfo, rect) == 16
                  && offsetof(JSApiScreenInfo, availableRect) == 32,
              "JSApiScreenInfo layout");

// Download status from the host's download manager: an id and three flags
// whose meaning is the host's; passed through unread.
struct JSApiDownloadStatus {
    int32_t id = 0;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
};
static_assert(offsetof(JSApiDownloadStatus, id) == 0, "JSApiDownloadStatus layout");
static_assert(offsetof(JSApiDownloadStatus, flag1) == 4, "JSApiDownloadStatus layout");
static_assert(offsetof(JSApiDownloadStatus, flag2) == 5, "JSApiDownloadStatus layout");
static_assert(offsetof(JSApiDownloadStatus, flag3) == 6, "JSApiDownloadStatus layout");
static_assert(sizeof(JSApiDownloadStatus) == 8, "JSApiDownloadStatus layout");
