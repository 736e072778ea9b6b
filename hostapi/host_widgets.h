#pragma once
// Host components the web-view widget uses: the failed-page widget, the
// web-view containers, the window-drag helper of the application object and
// the user-agent utility.

#include "base/export.h"

#include <QMap>
#include <QNetworkCookie>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

// Shown inside a web view whose browser process failed.
class VHOST_API VxWebFailedPage : public QWidget {
    Q_OBJECT
public:
    explicit VxWebFailedPage(QWidget *parent = nullptr);
    ~VxWebFailedPage() override;

    void onBrowserProcError(int code);
    void showCloseButton(bool show);

    int lastErrorCode() const { return m_lastErrorCode; }
    bool closeButtonShown() const { return m_closeButtonShown; }

signals:
    void reload();
    void closePage();

private:
    int m_lastErrorCode = 0;
    bool m_closeButtonShown = false;
};

// The host's widget that holds a web view.
class VHOST_API VxAbstractWebViewContainer : public QWidget {
    Q_OBJECT
public:
    explicit VxAbstractWebViewContainer(QWidget *parent = nullptr);
    ~VxAbstractWebViewContainer() override;

    QWidget *webView() const;
    void setWebView(QWidget *view);

private:
    QWidget *m_webView = nullptr;
};

// The container object that asks the module for a web view.
class VHOST_API VxCefWebViewContainer : public VxAbstractWebViewContainer {
    Q_OBJECT
public:
    explicit VxCefWebViewContainer(QWidget *parent = nullptr);
    ~VxCefWebViewContainer() override;

    // Custom request headers for a URL.
    virtual void OnCustomHeader(const QUrl &url, QMap<QString, QString> &headers);
    void OnCustomHeaderPartial(const QUrl &url, QMap<QString, QString> &headers);

    // The container waiting for the pop-up clone of that name, or null.
    VxCefWebViewContainer *findClonedContainer(const QString &name) const;
};

// The host's container of pop-up windows, made by its container factory.
class VHOST_API VxWebViewContainer : public QWidget {
    Q_OBJECT
public:
    explicit VxWebViewContainer(QWidget *parent = nullptr);
    ~VxWebViewContainer() override;

    VxAbstractWebViewContainer *getPrivate() const;
    void setPrivate(VxAbstractWebViewContainer *p);

private:
    VxAbstractWebViewContainer *m_private = nullptr;
};

// Moves a frameless top-level window while the user drags its caption.
struct IVxWindowDragHelper {
    virtual void moveWindow(QWidget *from, const QPoint &delta) = 0;

protected:
    ~IVxWindowDragHelper() = default;
};

// The application object's window-drag helper (VCoreApplication::windowDragHelper),
// null when the host offers none.
VHOST_API IVxWindowDragHelper *vcoreWindowDragHelper();

// The host's user-agent cookie.
class VHOST_API VxUserAgentUtil {
public:
    static QString getUserAgentTargetUrl();
    static QNetworkCookie getUserAgentCookie();
};
