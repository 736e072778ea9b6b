#pragma once
// Test controls of the simulated host components the web-view widget uses.
// The module never includes this file.

#include "hostapi/host_widgets.h"

#include <QMap>
#include <QNetworkCookie>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>

namespace hostsim {

// One moveWindow call of the drag helper.
struct DragMove {
    QPointer<QWidget> from;
    QPoint delta;
};

// Installs or removes (false) the application's window-drag helper; the
// helper records its calls and moves nothing.
VHOST_API void setWindowDragHelperInstalled(bool installed);
// The newest 1,000.
VHOST_API QVector<DragMove> windowDragMoves();
VHOST_API void clearWindowDragMoves();

// What the user-agent utility answers.
VHOST_API void setUserAgentCookie(const QString &targetUrl, const QNetworkCookie &cookie);

// Headers the containers answer for every URL.
VHOST_API void setContainerCustomHeaders(const QMap<QString, QString> &headers);
VHOST_API void setContainerCustomHeadersPartial(const QMap<QString, QString> &headers);

// Container that a clone of that name is adopted by (null removes it).
VHOST_API void setClonedContainer(const QString &name, VxCefWebViewContainer *container);

// The user presses the failed page's reload (true) or close (false)
// button: the page raises reload() or closePage() and then, as a real page
// does, updates itself. False when the page was deleted inside its signal.
VHOST_API bool pressFailedPageButton(VxWebFailedPage *page, bool reload);

} // namespace hostsim
