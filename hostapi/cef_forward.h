#pragma once
// Forward declarations of the engine's objects, the host's records and the
// host's value classes, for declarations that pass them by pointer or
// reference. The full declarations live in their own headers.

// Engine objects (hostapi/cef_objects.h).
struct IJSApiCefBrowser;
struct IJSApiCefBrowserHost;
struct IJSApiCefFrame;
struct IJSApiCefRequest;
struct IJSApiCefResponse;
struct IJSApiCefRequestContext;
struct IJSApiCefCookieManager;
struct IJSApiCefDownloadItem;
struct IJSApiCefDownloadItemCallback;
struct IJSApiCefBeforeDownloadCallback;
struct IJSApiCefMenuModel;
struct IJSApiCefDragData;
struct IJSApiCefContextMenuParams;
struct IJSApiCefRunContextMenuCallback;
struct IJSApiCefRequestCallback;
struct IJSApiCefAuthCallback;
struct IJSApiCefCallback;
struct IJSApiCefMediaAccessCallback;
struct IJSApiCefSSLInfo;
struct IJSApiCefX509Certificate;
struct IJSApiCefX509CertPrincipal;
struct IJSApiCefProcessMessage;
struct IJSApiCefListValue;
struct IJSApiCefDictionaryValue;
struct IJSApiCefValue;
struct IJSApiCefMessageRouterBrowserSide;
struct IJSApiCefResourceRequestHandlerChain;
struct IJSApiCefLock;

// Host records (hostapi/cef_records.h).
struct JSApiWindowInfo;
struct JSApiBrowserSettings;
struct JSApiCookie;
struct JSApiDownloadStatus;
struct JSApiRect;
struct JSApiRange;
struct JSApiScreenInfo;
struct JSAPIKeyEvent;
struct JSApiPopupFeatures;

// Host value classes (hostapi/webview_values.h).
struct VxWebViewDownloadItem;
struct VxWebViewScheme;
struct IWebViewResourceProviderCallback;

// Host library classes.
class VBrowserClientJsApiAuthorizer;

// Module classes written elsewhere.
class VxQtCefProxy;
