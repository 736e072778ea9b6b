#pragma once
// The one way the private part raises a signal of its widget.
//
// A receiver may destroy the widget, and with it the private part, from any
// signal. emitToView answers whether both are still there; on false the
// caller returns at once and touches nothing of either, so a later step of
// the same event is skipped.

#include "webview/vxcefwebview.h"
#include "webview/vxcefwebview_private.h"

#include <QPointer>

#include <utility>

template <typename... Params, typename... Args>
bool VxCefWebViewPrivate::emitToView(void (VxCefWebView::*signal)(Params...), Args &&...args)
{
    VxCefWebView *view = m_public;
    if (!view)
        return false;
    const QPointer<VxCefWebViewPrivate> self(this);
    const QPointer<VxCefWebView> widget(view);
    ++m_emitting;
    emit(view->*signal)(std::forward<Args>(args)...);
    // Only locals from here, unless this object is still there.
    if (self.isNull())
        return false;
    --m_emitting;
    return !widget.isNull();
}
