/*
 * Lets the web view and the browser host drive one browser client handler through a COM-style
 * table of pure virtual calls, with no logic or state of its own. Settings and commands go in as
 * arguments; results come back as return values, through an out pointer, or through a
 * std::function passed in. Unlike a plain COM interface it carries Qt and standard library types,
 * so caller and implementer must be built with matching versions and runtimes of both. Methods
 * returning bool report true for success, while HRESULT methods return 0 (S_OK) for it, so the two
 * must be tested differently.
 */
#pragma once
// The module's command interface of its browser client handler, used by the
// web view and the browser host. Slots are declaration order.

#include "hostapi/cef_forward.h"
#include "hostapi/cef_time.h"
#include "hostapi/iids.h"
#include "base/unknown.h"
#include "platform/win32.h"

#include <QList>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QPair>
#include <QPoint>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>

// A data provider: answers one local resource request through its callback.
using VxResourceProviderFunction = std::function<bool(std::shared_ptr<IWebViewResourceProviderCallback>)>;
using VxDataProviderList = QList<QPair<QString, VxResourceProviderFunction>>;
// File mappings: URL prefix and local directory.
using VxFileMappingList = QList<QPair<QString, QString>>;

// IUnknown fills slots 0 to 2, so the methods here start at 3. With 8-byte pointers slot n lies n
// * 8 bytes into the table: slot 10 at 80, slot 57 at 456. Inserting, removing or moving a method
// shifts the later ones, and a caller built earlier then calls the wrong one without any compile
// error. Add new methods at the end, and avoid overloads, since MSVC groups them in the table out
// of declaration order.
struct IClientHandler : IUnknown {
    virtual HRESULT InterceptNavigation(bool intercept) = 0;                                      // 3
    virtual HRESULT InterceptRequest(bool intercept) = 0;                                         // 4
    virtual HRESULT InterceptReliableProtocol(bool intercept) = 0;                                // 5
    virtual HRESULT setDragDropEnabled(bool enabled) = 0;                                         // 6
    virtual HRESULT SetFocusMode(int mode) = 0;                                                   // 7
    virtual int GetFocusMode() = 0;                                                               // 8
    virtual HRESULT SetIgnoreCertificateErrors(bool ignore) = 0;                                  // 9
    virtual HRESULT SetNetworkProxy(const QNetworkProxy &proxy) = 0;                              // 10
    // Same signature as the slot before, so swapping the two declarations would still compile and
    // silently exchange the calls.
    virtual HRESULT ApplyNetworkProxy(const QNetworkProxy &proxy) = 0;                            // 11
    // The bool for done is separate from the returned HRESULT. An empty std::function throws
    // std::bad_function_call when invoked, so an implementer has to test each callback before
    // calling it.
    virtual HRESULT SetCookie(const QString &url, const QNetworkCookie &cookie,
                              std::function<void(bool)> done) = 0;                                // 12
    // The cookies reach the caller only through function; there is no out parameter. Whatever
    // function captures must stay valid for as long as a copy of it exists.
    virtual HRESULT GetCookie(const QString &url,
                              std::function<void(QList<QNetworkCookie>)> function) = 0;           // 13
    virtual HRESULT DeleteCookies(const QString &url, const QString &cookieName,
                                  std::function<void(int)> completion) = 0;                       // 14
    virtual HRESULT FlushCookieStore(std::function<void()> function) = 0;                         // 15
    virtual HRESULT SetHttpCookieEnabled(bool enabled) = 0;                                       // 16
    virtual HRESULT AddReliableProtocol(const QString &scheme) = 0;                               // 17
    virtual HRESULT SetSchemeShowCommand(const QString &scheme, int showCommand) = 0;             // 18
    virtual bool IsReliableProtocol(const QString &scheme) = 0;                                   // 19
    virtual HRESULT OnBrowserCreated() = 0;                                                       // 20
    virtual HRESULT EnsureLocalResourceManager() = 0;                                             // 21
    virtual bool addDataProviders(const VxDataProviderList &providers) = 0;                       // 22
    virtual bool addFileMappings(const VxFileMappingList &mappings, int passThrough) = 0;         // 23
    // Takes only the first half of each mapping pair, so two mappings with the same prefix and
    // different directories cannot be told apart here.
    virtual bool removeFileMappings(const QStringList &prefixes) = 0;                             // 24
    virtual HRESULT clearLocalResources() = 0;                                                    // 25
    // Passed by value, so the handler can share ownership. A QSharedPointer and a std::shared_ptr
    // keep separate counts; building one from the other's raw pointer would delete the object
    // twice.
    virtual HRESULT SetQtCefProxy(QSharedPointer<VxQtCefProxy> proxy) = 0;                        // 26
    // windowInfo is shared, so a copy of the pointer keeps the record alive after the call. The
    // arguments taken by const reference are only borrowed: work that outlasts the call needs its
    // own copies. contextSettings is the record the engine service's CreateRequestContext reads by
    // layout.
    virtual HRESULT CreateBrowser(std::shared_ptr<JSApiWindowInfo> windowInfo,
                                  IJSApiCefClient *client, const QString &url,
                                  const JSApiBrowserSettings &settings,
                                  const JSApiRequestContextSettings &contextSettings,
                                  const QNetworkProxy &proxy,
                                  const QVector<VxWebViewScheme> &schemes, int contextId,
                                  const QString &traceId) = 0;                                    // 27
    virtual HRESULT CloseBrowser(bool forceClose) = 0;                                            // 28
    virtual HRESULT SetChromeRenderWidget(HWND window) = 0;                                       // 29
    // The HRESULT is not the message's LRESULT, and no parameter returns one.
    virtual HRESULT OnChromeWidgetWinMessage(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) = 0;                                  // 30
    virtual HRESULT OnChromeRenderWidgetWinMessage(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) = 0;                            // 31
    virtual HRESULT showDevTools(const QPoint &point) = 0;                                        // 32
    virtual HRESULT closeDevTools() = 0;                                                          // 33
    virtual bool hasDevTools() = 0;                                                               // 34
    virtual HWND getTempWindowHandle() = 0;                                                       // 35
    // Under COM rules the pointer stored in *out carries a reference that the caller must Release.
    virtual HRESULT GetBrowser(IJSApiCefBrowser **out) = 0;                                       // 36
    virtual HRESULT recordFocusWnd(bool focused) = 0;                                             // 37
    virtual HRESULT clearCookies() = 0;                                                           // 38
    virtual HRESULT markBrowserDestroying() = 0;                                                  // 39
    virtual bool addNamedEntry(const QString &name, const QString &first, const QString &second,
                               bool flag, const QStringList &firstList,
                               const QStringList &secondList) = 0;                                // 40
    virtual bool removeNamedEntry(const QString &name) = 0;                                       // 41
    virtual HRESULT clearNamedEntries() = 0;                                                      // 42
    virtual HRESULT enableReservedFlagA(bool enabled) = 0;                                        // 43
    virtual HRESULT SetExtraString(const QString &extra) = 0;                                     // 44
    virtual HRESULT SetCustomHeaders(const QVariantMap &headers) = 0;                             // 45
    virtual HRESULT setAuthInfo(const QString &first, const QString &second) = 0;                 // 46
    virtual HRESULT registerAuthInfo() = 0;                                                       // 47
    virtual HRESULT setAllowClose(bool allow) = 0;                                                // 48
    virtual HRESULT enableEmptyCookies(bool enabled) = 0;                                         // 49
    virtual HRESULT enableIgnoreRedirects(bool enabled) = 0;                                      // 50
    virtual HRESULT enableUrlAuthorizer(bool enabled) = 0;                                        // 51
    virtual HRESULT enableReservedFlagB(bool enabled) = 0;                                        // 52
    // 64 bits are needed: a signed 32-bit count of milliseconds overflows after about 24.8 days.
    virtual HRESULT SetCefPerfBaseTime(qint64 milliseconds) = 0;                                  // 53
    virtual HRESULT ReleaseBrowser() = 0;                                                         // 54
    virtual HRESULT enableMediaAccessRequest(bool enabled) = 0;                                   // 55
    virtual HRESULT enableAutoMediaAccess(bool grantAll) = 0;                                     // 56
    // No browser or callback is passed, so requestId alone ties the answer to its request.
    virtual bool setMediaAccessPermission(int requestId, bool allow, int permissions) = 0;        // 57

protected:
    // Protected, so deleting through this interface does not compile and lifetime stays with
    // AddRef and Release. It is not virtual because a virtual destructor would take table slots of
    // its own.
    ~IClientHandler() = default;
};
