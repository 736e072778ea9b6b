#pragma once
// The module's one process-wide object not tied to a web view: it registers
// the metatypes of queued engine calls, keeps the hidden parent window, the
// engine's browser-widget windows and the focus window of each top-level
// window, and sends browser-creation requests to engine thread 0. Reached
// only through VxHostBrowserAppQtWrapper, a child of the application object.

#include "browserhost/cef_ref_types.h"
#include "browserhost/vxbrowsercreateparameter.h"
#include "browserhost/chrome_render_widget_router.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/iclienthandler.h"
#include "base/qz_comptr.h"
#include "platform/win32.h"

#include <QMap>
#include <QMetaType>
#include <QNetworkProxy>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class VxHostBrowserApp : public QObject, public ChromeRenderWidgetRouter {
    Q_OBJECT
public:
    VxHostBrowserApp();
    ~VxHostBrowserApp() override;

    VxHostBrowserApp(const VxHostBrowserApp &) = delete;
    VxHostBrowserApp &operator=(const VxHostBrowserApp &) = delete;

    void InitBrowser();
    void CleanupBrowser();

    // Qt thread. Runs the creation now when already on engine thread 0,
    // otherwise posts it there with a copy of every argument.
    void CreateBrowser(IClientHandler *handler, const JSApiWindowInfo &windowInfo,
                       const JSApiBrowserSettings &settings, const QString &url,
                       const QNetworkProxy &proxy, const QString &cachePath,
                       const QString &cookiePath, const QVector<VxWebViewScheme> &schemes,
                       const bool &forceCreate, const int32_t &contextId, const QString &traceId);
    // Engine thread 0.
    void CreateBrowserInProperThread(const VxBrowserCreateParameter &parameter);
    void CreateBrowserInProperThread(IClientHandler *handler,
                                     std::shared_ptr<JSApiWindowInfo> windowInfo,
                                     const JSApiBrowserSettings &settings, const QString &url,
                                     const QNetworkProxy &proxy, const QString &cachePath,
                                     const QString &cookiePath,
                                     const QVector<VxWebViewScheme> &schemes, bool forceCreate,
                                     int32_t contextId, const QString &traceId);

    // Cache folder of a new request context: the global folder when the
    // script core enables it, else the given path with native separators.
    static QString contextCachePath(const QString &cachePath);

    // Engine thread 0: the engine's browser-widget windows.
    void AddChromeWidget(HWND window, IClientHandler *handler);
    void RemoveChromeWidget(HWND window);
    int32_t FindChromeWidget(HWND window, IClientHandler **handler);

    // Qt thread: the window that last had focus inside a top-level window.
    HWND GetFocusWnd(HWND topLevel) const;
    void SetFocusWnd(HWND topLevel, HWND focus);
    // Forgets every entry whose focus window is that window.
    void DropFocusWnd(HWND focus);

    const std::vector<int> &metatypeIds() const { return m_metatypeIds; }

    // ChromeRenderWidgetRouter, engine thread 0.
    void route(HWND browserWindow, HWND renderWidget, UINT message, WPARAM wParam,
               LPARAM lParam) override;
    void addRouteReference() override;
    void releaseRouteReference() override;

    // Lifetime. The wrapper retires the object on the Qt thread (hidden
    // window, metatypes, render-widget routing) and then drops its
    // reference; a creation task still queued holds one more, so the object
    // stays valid until that task has gone, and a retired object creates
    // nothing.
    void retire();
    bool isRetired() const { return m_retired.load(std::memory_order_acquire); }
    static void release(VxHostBrowserApp *app);

private:
    // A counted reference of a queued creation task.
    class TaskReference {
    public:
        explicit TaskReference(VxHostBrowserApp *app);
        TaskReference(const TaskReference &other);
        TaskReference &operator=(const TaskReference &) = delete;
        ~TaskReference();

    private:
        VxHostBrowserApp *m_app;
    };

    void runCreateTask(VxBrowserCreateParameter parameter, TaskReference reference);

    QMap<HWND, vbase::qz_comptr<IClientHandler>> m_chromeWidgets;  // engine thread 0
    std::vector<int> m_metatypeIds;
    QMap<HWND, HWND> m_focusWindows;  // Qt thread

    std::atomic<int> m_references{1};
    std::atomic<bool> m_retired{false};
};

class VxHostBrowserAppQtWrapper : public QObject {
    Q_OBJECT
public:
    explicit VxHostBrowserAppQtWrapper(QObject *parent);
    ~VxHostBrowserAppQtWrapper() override;

    // Qt thread. Creates the wrapper (a child of the application object) on
    // first use; null once the wrapper has gone.
    static VxHostBrowserApp *getHostBrowserApp();
    static bool hasInstance();

public slots:
    void onAppAboutToQuit();
};
