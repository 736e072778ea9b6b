#pragma once
// Reading what the renderer sends: which kind a process message is, the
// script-exception record in its argument list, and whether a frame may
// speak for the account pages. No handler state; the fuzz target calls
// these directly.

#include "hostapi/webview_values.h"

#include <QString>

struct IJSApiCefListValue;

struct VRendererMessages {
    enum class Kind { ScriptException, FocusedNode, AccountApi, Other };

    // "notify_script_exception" and "ClientRenderer.FocusedNodeChanged" by
    // the whole name in any letter case; names that start with
    // "luminternalaccountapi", in that letter case, are account messages.
    static Kind kind(const QString &name);

    // Positions 0 to 3 strings (0 the URL, parsed tolerantly), 4 to 8
    // integers, 9 to 18 the stack: always ten entries. A short, long or
    // wrong-typed list still gives a record; a null list an empty one.
    static VxWebViewJavaScriptException exceptionFromList(IJSApiCefListValue *list);

    // Whether a frame at frameUrl may send account messages: https, on the
    // host of accountUrl or one of its subdomains.
    static bool isAccountSender(const QString &frameUrl, const QString &accountUrl);
};
