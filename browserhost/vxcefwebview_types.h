#pragma once
// Names of the engine-side objects that the web view's signals and queued
// calls carry. The objects belong to the handler and the resource wrappers;
// here they are only named.

#include <QMetaType>

class VxCefHandler;
class VCefBrowser;
class VCefFrame;
class VCefRequest;
class VCefResponse;
class VCefRequestCallBack;

using VxCefHandlerPtr = VxCefHandler *;
using VCefBrowserPtr = VCefBrowser *;
using VCefFramePtr = VCefFrame *;
using VCefRequestPtr = VCefRequest *;
using VCefResponsePtr = VCefResponse *;
using VCefRequestCallBackPtr = VCefRequestCallBack *;

Q_DECLARE_OPAQUE_POINTER(VxCefHandler *)
Q_DECLARE_OPAQUE_POINTER(VCefBrowser *)
Q_DECLARE_OPAQUE_POINTER(VCefFrame *)
Q_DECLARE_OPAQUE_POINTER(VCefRequest *)
Q_DECLARE_OPAQUE_POINTER(VCefResponse *)
Q_DECLARE_OPAQUE_POINTER(VCefRequestCallBack *)
