/*
 * Ties each interface named here to a fixed ID string through VX_DECLARE_IID, so code can ask for
 * an interface by its type. The interfaces are declared by name first because the macro lines
 * below refer to them, and both lists keep the same order. Some other interfaces, such as
 * IVJSBrowserContext, declare their ID beside their own table instead.
 */
#pragma once
// Interface IDs of the host interfaces the module implements or asks for.
// Each interface's own header declares its table; the IDs live here so the
// list can be read in one place.

#include "base/unknown.h"

// Names are enough here, which keeps the interface headers out and lets a header such as
// hostapi/osr_target.h include this one before it defines its own table. Keep the keyword struct
// in step with the definition, since MSVC encodes struct and class differently in linked names.
struct IJSApiCefClient;
struct IClientHandler;
struct IJSApiCefMessageRouterBrowserSideHandler;
struct IJSApiCefPdfPrintCallback;
struct IJSApiCefResourceRequestHandler;
struct IJSApiCefDownloadHandler;
struct IJSApiCefTask;
struct IJSApiCefCompletionCallback;
struct IJSApiCefCookieVisitor;
struct IJSApiCefSetCookieCallback;
struct IJSApiCefDeleteCookiesCallback;
struct IJSApiCefResourceHandler;
struct IJSApiCefSchemeHandlerFactory;
struct IJSApiResourceHandlerFactory;
struct IJSApiLocalResourceManagerWrapper;
struct IJSApiDataResourceHandler;
struct IJSApiFileResourceHandler;
struct IJSApiAsyncResourceHandler;
struct IOsrTargetHandler;
struct IJSApiCefBrowserExt;
struct IJSApiCefBrowserHostExt;
struct IJSApiCefFrameExt;
struct IJSApiCefRequestContextExt;

// An ID is a binary contract between host and module: if one side changes it, queries for that
// interface stop matching. Two interfaces must not share an ID, or a query could return a pointer
// whose table has different operations in the same slots.
VX_DECLARE_IID(IJSApiCefClient, "c682c232-1010-4949-854b-badc0ce69b88")
VX_DECLARE_IID(IClientHandler, "1f9dd857-0508-4937-b753-eecdee7f017b")
VX_DECLARE_IID(IJSApiCefMessageRouterBrowserSideHandler, "994e5845-db70-48c0-ac7a-0c1d2dbc4e5b")
VX_DECLARE_IID(IJSApiCefPdfPrintCallback, "25a42811-8d1d-4463-af2a-3c371b7af65c")
VX_DECLARE_IID(IJSApiCefResourceRequestHandler, "3fb6d247-a2a8-4efc-a0cc-884586ba886b")
VX_DECLARE_IID(IJSApiCefDownloadHandler, "bf0343e5-ee17-4235-858a-dd86ea2b998e")
VX_DECLARE_IID(IJSApiCefTask, "a9304d6b-e0fb-47df-aa23-2ec454dd9e48")
VX_DECLARE_IID(IJSApiCefCompletionCallback, "39355da1-73ff-4f68-9cc7-31c4da01936f")
VX_DECLARE_IID(IJSApiCefCookieVisitor, "4c5506f7-f5b3-4dea-b428-6b33727c2a1c")
VX_DECLARE_IID(IJSApiCefSetCookieCallback, "a3601b9f-15c9-4c11-8554-ebc41c7bb3de")
VX_DECLARE_IID(IJSApiCefDeleteCookiesCallback, "6b0d2f4e-93c1-4a7e-b5d8-1f2e3c4a5b6d")
VX_DECLARE_IID(IJSApiCefResourceHandler, "ad1037f7-2cec-47d0-b158-b96b7a500367")
VX_DECLARE_IID(IJSApiCefSchemeHandlerFactory, "5a1b5dcb-0cd5-4bb6-8243-a10efb59d125")
VX_DECLARE_IID(IJSApiResourceHandlerFactory, "c9e70832-95a9-472d-a585-ca64009bf4e1")
VX_DECLARE_IID(IJSApiLocalResourceManagerWrapper, "542df812-0afc-4a6f-bcf0-878dc2d40f51")
VX_DECLARE_IID(IJSApiDataResourceHandler, "16eb649c-5854-4ca6-b637-9545f37b2357")
VX_DECLARE_IID(IJSApiFileResourceHandler, "720d7a2a-b3e8-4947-bf2c-add87c2e9f37")
VX_DECLARE_IID(IJSApiAsyncResourceHandler, "b7392a19-2d66-4582-9143-2296656812cf")
VX_DECLARE_IID(IOsrTargetHandler, "2a68efbe-1793-4414-a7b7-05cd02b77cd1")
VX_DECLARE_IID(IJSApiCefBrowserExt, "33d2abc8-a007-4114-83cc-05a8ab7e0846")
VX_DECLARE_IID(IJSApiCefBrowserHostExt, "7e11409c-2dd6-472a-b27b-5e7e3c785b78")
VX_DECLARE_IID(IJSApiCefFrameExt, "2ab0192b-8e80-489c-9a7e-b1df56f46bae")
VX_DECLARE_IID(IJSApiCefRequestContextExt, "2fdedad5-ab21-484a-8350-9ce7fba674f9")
