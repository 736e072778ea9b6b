/*
 * Turns raw renderer input into values the handler can act on: a name into a Kind, an argument
 * list into a record, a pair of URLs into yes or no. The functions share only constants and do not
 * call one another. Kind::AccountApi is decided by the name alone, so it tells nothing about the
 * sender; isAccountSender answers that separately.
 */
#include "handler/renderer_messages.h"

#include "hostapi/cef_objects.h"

#include <QUrl>

namespace {

const QString kScriptException = QStringLiteral("notify_script_exception");
const QString kFocusedNode = QStringLiteral("ClientRenderer.FocusedNodeChanged");
const QString kAccountApiPrefix = QStringLiteral("luminternalaccountapi");

constexpr size_t kStackFirst = 9;
constexpr size_t kStackEntries = 10;

} // namespace

VRendererMessages::Kind VRendererMessages::kind(const QString &name)
{
    if (name.compare(kScriptException, Qt::CaseInsensitive) == 0)
        return Kind::ScriptException;
    if (name.compare(kFocusedNode, Qt::CaseInsensitive) == 0)
        return Kind::FocusedNode;
    if (name.startsWith(kAccountApiPrefix, Qt::CaseSensitive))
        return Kind::AccountApi;
    return Kind::Other;
}

VxWebViewJavaScriptException VRendererMessages::exceptionFromList(IJSApiCefListValue *list)
{
    VxWebViewJavaScriptException e;
    // Ten empty strings give this record the same stack length as a filled one, so a reader can
    // index either alike.
    if (!list) {
        e.stackTrace.reserve(int(kStackEntries));
        for (size_t i = 0; i < kStackEntries; ++i)
            e.stackTrace.append(QString());
        return e;
    }
    e.url = QUrl(list->GetString(0), QUrl::TolerantMode);
    e.message = list->GetString(1);
    e.sourceLine = list->GetString(2);
    e.scriptResourceName = list->GetString(3);
    e.lineNumber = list->GetInt(4);
    e.startPosition = list->GetInt(5);
    e.endPosition = list->GetInt(6);
    e.startColumn = list->GetInt(7);
    e.endColumn = list->GetInt(8);
    e.stackTrace.reserve(int(kStackEntries));
    for (size_t i = 0; i < kStackEntries; ++i)
        e.stackTrace.append(list->GetString(kStackFirst + i));
    return e;
}

bool VRendererMessages::isAccountSender(const QString &frameUrl, const QString &accountUrl)
{
    const QString accountHost = QUrl(accountUrl, QUrl::StrictMode).host(QUrl::FullyEncoded).toLower();
    // An empty account host would equal the empty host of a frame URL without one, so it matches
    // nobody.
    if (accountHost.isEmpty())
        return false;
    const QUrl frame(frameUrl, QUrl::StrictMode);
    if (!frame.isValid() || frame.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = frame.host(QUrl::FullyEncoded).toLower();
    if (host == accountHost)
        return true;
    // With "example.com" (11 characters), "a.example.com" (13) passes: 13 > 12 and index 13 - 11 -
    // 1 = 1 is a dot. "badexample.com" has 'd' at index 2 and fails.
    return host.size() > accountHost.size() + 1 && host.endsWith(accountHost)
           && host.at(host.size() - accountHost.size() - 1) == QLatin1Char('.');
}
