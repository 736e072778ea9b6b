#pragma once
// Engine object types as queued calls and signals carry them, shared by the
// callback proxy and the browser host application.

#include "hostapi/api_integrity.h"
#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "base/qz_comptr.h"

#include <QImage>
#include <QMetaType>
#include <QRect>

#include <utility>
#include <vector>

// Names of the engine objects as queued calls carry them. A RefPtr holds a
// reference of its own; a JSApiCefBrowserPtr carries one reference that the
// caller added and the receiving slot releases.
using JSApiCefBrowserPtr = IJSApiCefBrowser *;
using CefBrowserRefPtr = vbase::qz_comptr<IJSApiCefBrowser>;
using CefFrameRefPtr = vbase::qz_comptr<IJSApiCefFrame>;
using CefRequestRefPtr = vbase::qz_comptr<IJSApiCefRequest>;
using CefResponseRefPtr = vbase::qz_comptr<IJSApiCefResponse>;
using CefCallbackRefPtr = vbase::qz_comptr<IJSApiCefCallback>;
using CefRequestCallBackRefPtr = vbase::qz_comptr<IJSApiCefRequestCallback>;
using CefContextMenuParamsRefPtr = vbase::qz_comptr<IJSApiCefContextMenuParams>;
using CefMenuModelRefPtr = vbase::qz_comptr<IJSApiCefMenuModel>;
using CefRunContextMenuCallbackRefPtr = vbase::qz_comptr<IJSApiCefRunContextMenuCallback>;
using CefFileDialogCallBackRefPtr = vbase::qz_comptr<IJSApiCefFileDialogCallback>;
using VxOsrPaintFrames = std::vector<std::pair<QRect, QImage>>;

Q_DECLARE_OPAQUE_POINTER(IJSApiCefBrowser *)
Q_DECLARE_METATYPE(IJSApiCefBrowser *)
Q_DECLARE_METATYPE(qz_stdptr<IJSApiCefBrowser>)
Q_DECLARE_METATYPE(CefFrameRefPtr)
Q_DECLARE_METATYPE(CefRequestRefPtr)
Q_DECLARE_METATYPE(CefResponseRefPtr)
Q_DECLARE_METATYPE(CefCallbackRefPtr)
Q_DECLARE_METATYPE(CefRequestCallBackRefPtr)
Q_DECLARE_METATYPE(CefContextMenuParamsRefPtr)
Q_DECLARE_METATYPE(CefMenuModelRefPtr)
Q_DECLARE_METATYPE(CefRunContextMenuCallbackRefPtr)
Q_DECLARE_METATYPE(CefFileDialogCallBackRefPtr)
Q_DECLARE_METATYPE(JsApiIntegrity)
Q_DECLARE_METATYPE(WebContainerApiIntegrity)

// Further names the browser host application registers. Interfaces whose
// tables the module does not declare travel as counted IUnknown pointers.
using CefDownloadItemRefPtr = vbase::qz_comptr<IJSApiCefDownloadItem>;
using CefBeforeDownloadCallbackRefPtr = vbase::qz_comptr<IJSApiCefBeforeDownloadCallback>;
using CefDownloadItemCallbackRefPtr = vbase::qz_comptr<IJSApiCefDownloadItemCallback>;
using CefClientPtr = vbase::qz_comptr<IJSApiCefClient>;
using CefCookieVisitorPtr = vbase::qz_comptr<IJSApiCefCookieVisitor>;
using CefDeleteCookiesCallbackPtr = vbase::qz_comptr<IJSApiCefDeleteCookiesCallback>;
using CefCompletionCallbackPtr = vbase::qz_comptr<IJSApiCefCompletionCallback>;
using CefSetCookieCallbackPtr = vbase::qz_comptr<IJSApiCefSetCookieCallback>;
