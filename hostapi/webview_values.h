#pragma once
// The host's value classes that the web view exchanges with it: records
// carried by the widget's signals, the records the host hands to the widget's
// interface, and the small host interfaces those signals pass by reference.

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QNetworkCookie>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class VxWebViewSchemeHandler;      // the host's provider of a custom scheme
struct IWebViewContainerFactory;   // the host's factory of pop-up containers
struct IWebViewResourceProviderCallback;
struct JSApiDownloadStatus;        // engine download-status record

// A custom-scheme registration. The handler belongs to the host.
struct VxWebViewScheme {
    QString scheme;
    QString domain;                            // empty: every domain
    VxWebViewSchemeHandler *handler = nullptr; // not owned
};
static_assert(offsetof(VxWebViewScheme, domain) == 8, "VxWebViewScheme layout");
static_assert(offsetof(VxWebViewScheme, handler) == 16, "VxWebViewScheme layout");
static_assert(sizeof(VxWebViewScheme) == 24, "VxWebViewScheme layout");

// The host's pop-up policy.
struct VxWebViewPopupPolicy {
    bool allowPopups = false;
    bool openAsClonedWebView = true;
    bool reservedFlag = false;
    bool askScriptContext = false;
    IWebViewContainerFactory *containerFactory = nullptr; // not owned
};
static_assert(offsetof(VxWebViewPopupPolicy, askScriptContext) == 3, "VxWebViewPopupPolicy layout");
static_assert(offsetof(VxWebViewPopupPolicy, containerFactory) == 8, "VxWebViewPopupPolicy layout");
static_assert(sizeof(VxWebViewPopupPolicy) == 16, "VxWebViewPopupPolicy layout");

// The engine's window-open disposition as the host numbers it.
enum VxWebViewWindowOpenDisposition : int32_t {
    VxWOD_Unknown = 0,
    VxWOD_CurrentTab,
    VxWOD_SingletonTab,
    VxWOD_NewForegroundTab,
    VxWOD_NewBackgroundTab,
    VxWOD_NewPopup,
    VxWOD_NewWindow,
    VxWOD_SaveToDisk,
    VxWOD_OffTheRecord,
    VxWOD_IgnoreAction,
};

// Page print settings given by the host.
struct VxWebViewPdfPrintSettings {
    QString headerFooterTitle;
    QString headerFooterUrl;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int32_t scaleFactor = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;
    double marginLeft = 0;
    int32_t marginType = 0;
    bool headerFooterEnabled = false;
    bool selectionOnly = false;
    bool landscape = false;
    bool backgroundsEnabled = false;
};
static_assert(offsetof(VxWebViewPdfPrintSettings, headerFooterUrl) == 8, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, pageWidth) == 16, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, pageHeight) == 20, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, scaleFactor) == 24, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, marginTop) == 32, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, marginLeft) == 56, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, marginType) == 64, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, headerFooterEnabled) == 68, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, selectionOnly) == 69, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, landscape) == 70, "VxWebViewPdfPrintSettings layout");
static_assert(offsetof(VxWebViewPdfPrintSettings, backgroundsEnabled) == 71, "VxWebViewPdfPrintSettings layout");

// A frame handed to the host for the length of a load-start notification.
class VxWebViewFrame {
public:
    virtual void executeJavaScript(const QString &code) = 0;
    virtual QString getUrl() = 0;
    virtual bool isMain() = 0;

protected:
    ~VxWebViewFrame() = default;
};

// A script exception reported by the renderer.
struct VxWebViewJavaScriptException {
    QUrl url;
    QString message;
    QString sourceLine;
    QString scriptResourceName;
    int32_t lineNumber = 0;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    int32_t startColumn = 0;
    int32_t endColumn = 0;
    QStringList stackTrace;
};

// The host's download record.
struct VxWebViewDownloadItem {
    bool isValid = false;
    bool isInProgress = false;
    bool isComplete = false;
    bool isCanceled = false;
    int64_t percentComplete = 0;
    int64_t currentSpeed = 0;
    int64_t totalBytes = 0;
    int64_t receivedBytes = 0;
    QDateTime startTime;
    QDateTime endTime;
    QString fullPath;
    uint32_t id = 0;
    QString url;
    QString originalUrl;
    QString suggestedFileName;
    QString contentDisposition;
    QString mimeType;
};
static_assert(offsetof(VxWebViewDownloadItem, percentComplete) == 8, "download item layout");
static_assert(offsetof(VxWebViewDownloadItem, startTime) == 40, "download item layout");
static_assert(offsetof(VxWebViewDownloadItem, fullPath) == 56, "download item layout");
static_assert(offsetof(VxWebViewDownloadItem, id) == 64, "download item layout");
static_assert(offsetof(VxWebViewDownloadItem, url) == 72, "download item layout");
static_assert(offsetof(VxWebViewDownloadItem, mimeType) == 104, "download item layout");
static_assert(sizeof(VxWebViewDownloadItem) == 112, "download item layout");

// How the host continues a download that is about to start.
class VxWebViewBeforeDownloadCallback {
public:
    virtual ~VxWebViewBeforeDownloadCallback() = default;
    virtual void continueDownload(const QString &path, bool showDialog) = 0;
};

// How the host steers a running download.
class VxWebViewDownloadItemCallback {
public:
    virtual ~VxWebViewDownloadItemCallback() = default;
    virtual void cancel() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

// Context-menu parameters, in the host's field order.
struct VxWebViewContextParams {
    void *engineParams = nullptr; // the engine's parameter object, not counted; valid during the notification
    int32_t xCoord = 0;
    int32_t yCoord = 0;
    int32_t typeFlags = 0;
    bool hasImageContents = false;
    QString linkUrl;
    QString unfilteredLinkUrl;
    QString sourceUrl;
    QString pageUrl;
    QString frameUrl;
    QString frameCharset;
    int32_t mediaType = 0;
    int32_t mediaStateFlags = 0;
    QString selectionText;
    QString misspelledWord;
    int32_t editStateFlags = 0;
    bool isEditable = false;
    bool isSpellCheckEnabled = false;
    bool isCustomMenu = false;
    bool isPepperMenu = false;
};

// The menu being built, for the length of one notification. The object and
// the engine model it hands out die when the notification returns; a
// receiver that keeps either holds a dead object.
class VxWebViewContextModel {
public:
    virtual bool Clear() = 0;
    virtual int GetCount() = 0;
    virtual bool AddSeparator() = 0;
    virtual bool AddItem(int commandId, const QString &label) = 0;
    virtual bool IsVisible(int commandId) = 0;
    virtual bool SetEnabled(int commandId, bool enabled) = 0;
    virtual bool Remove(int commandId) = 0;
    virtual void *GetEngineModel() = 0;

protected:
    ~VxWebViewContextModel() = default;
};

// The answer to a menu the host runs itself; like the model, valid only
// while its notification runs.
class VxWebViewContextCallback {
public:
    virtual void Continue(int commandId, int eventFlags) = 0;
    virtual void Cancel() = 0;

protected:
    ~VxWebViewContextCallback() = default;
};

// A page's request to open a URL in a new tab.
struct VxWebViewOpenURLContext {
    QString url;
    int32_t disposition = 0;
    bool userGesture = false;
};

// A link click reported to the host.
struct VxWebViewClickedContext {
    QString url;
    int64_t frameId = 0;
    bool isMainFrame = false;
    bool userGesture = false;
};

// The details of an intercepted navigation.
struct VxWebViewInterceptBrowserData {
    QString appId;
    QString url;
    int32_t resourceType = 0;
    int32_t transitionType = 0;
    bool isRedirect = false;
    bool userGesture = false;
};

// Attribute flags of a web view.
using VxWebViewAttributes = uint32_t;
constexpr VxWebViewAttributes VxWebViewAttr_RestoreFocusOnActivate = 0x01;
constexpr VxWebViewAttributes VxWebViewAttr_ResizeToParentOnCreate = 0x08;
constexpr VxWebViewAttributes VxWebViewAttr_Reserved10 = 0x10;
constexpr VxWebViewAttributes VxWebViewAttr_Default = 0x19;

// Completion functions of the cookie commands.
using VxWebViewSetCookieCallback = std::function<void(bool)>;
using VxWebViewRetrieveCookiesCallback = std::function<void(QList<QNetworkCookie>)>;
using VxWebViewDeleteCookiesCallback = std::function<void(int)>;
using VxWebViewFlushCookiesCallback = std::function<void()>;
// Result of a print to PDF: path and success.
using VxWebViewPdfPrintCallback = std::function<void(QString, bool)>;
// A data provider of local resources, answering true when it takes the request.
using VxWebViewResourceProvider = std::function<bool(std::shared_ptr<IWebViewResourceProviderCallback>)>;
// Download-status callback.
using VxWebViewDownloadStatusCallback = std::function<void(const JSApiDownloadStatus &)>;

Q_DECLARE_METATYPE(VxWebViewScheme)
Q_DECLARE_METATYPE(VxWebViewPopupPolicy)
Q_DECLARE_METATYPE(VxWebViewWindowOpenDisposition)
Q_DECLARE_METATYPE(VxWebViewJavaScriptException)
Q_DECLARE_METATYPE(VxWebViewDownloadItem)
Q_DECLARE_METATYPE(QSharedPointer<VxWebViewBeforeDownloadCallback>)
Q_DECLARE_METATYPE(QSharedPointer<VxWebViewDownloadItemCallback>)
Q_DECLARE_METATYPE(VxWebViewContextParams)
Q_DECLARE_METATYPE(VxWebViewOpenURLContext)
Q_DECLARE_METATYPE(VxWebViewClickedContext)
Q_DECLARE_METATYPE(VxWebViewInterceptBrowserData)
Q_DECLARE_METATYPE(VxWebViewPdfPrintSettings)
