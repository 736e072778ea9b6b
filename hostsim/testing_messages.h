#pragma once
// Test controls of what pages send the program through the simulated
// engine: media access requests, renderer process messages and script
// queries, and the host's account service that takes account messages. The
// module never includes this file.
//
// Every object made here is a fake engine object (fakeCallsOf,
// fakeRefCountOf, liveFakeObjects) handed out with one reference for the
// caller.

#include "base/export.h"
#include "hostsim/testing_app.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <cstdint>

struct IUnknown;
struct IJSApiCefCallback;
struct IJSApiCefFrame;
struct IJSApiCefListValue;
struct IJSApiCefMediaAccessCallback;
struct IJSApiCefProcessMessage;

namespace hostsim {

// ---- Answer callbacks ----

// What a media or query callback heard.
struct AnswerRecord {
    int continues = 0;
    int cancels = 0;
    int32_t allowed = -1;        // the first Continue's permissions (media)
    bool secondAnswer = false;   // an answer came after the first one
    int thread = -2;             // engine thread of the first answer (-1: none, -2: no answer)
    bool lockHeld = false;       // the answering thread held an engine lock then
};
VHOST_API IJSApiCefMediaAccessCallback *newMediaCallback();
VHOST_API IJSApiCefCallback *newQueryCallback();
// Empty for anything that is no answer callback of this file.
VHOST_API AnswerRecord answersOf(IUnknown *callback);
// Answer callbacks alive.
VHOST_API int liveAnswerCallbacks();

// ---- Frames and values ----

// A frame of a live browser that is not its main frame: IsMain false, its
// own identifier and URL, GetBrowser the browser (null when there is no
// such browser or it is closed).
VHOST_API IJSApiCefFrame *newSubFrame(int browserId, int64_t identifier, const QString &url);

// A list of bool, int, double and string values (a QVariant of another type
// is stored as null). As the engine's, a read of a missing index or of an
// entry of another type answers false, 0, 0.0 or an empty string; a write
// at the size appends, a write past it fills with nulls.
VHOST_API IJSApiCefListValue *newListValue(const QVariantList &values);
// Its entries (null entries as invalid QVariants); empty for other objects.
VHOST_API QVariantList listValues(IJSApiCefListValue *list);
// A message whose GetArgumentList hands out the same list each time.
VHOST_API IJSApiCefProcessMessage *newProcessMessage(const QString &name, const QVariantList &values);

// ---- Engine routes, each run on engine thread 0 (posted) ----

// The page asks the browser's client (OnRequestMediaAccessPermission) for
// media access; frame null means the main frame. Answers the callback the
// engine handed over (caller's reference), or null without a live browser.
VHOST_API IJSApiCefMediaAccessCallback *requestMediaAccess(int browserId, IJSApiCefFrame *frame,
                                                           const QString &origin, uint32_t permissions);

// The renderer sends a process message (source process 1); frame null means
// the main frame. False without a live browser.
VHOST_API bool sendRendererMessage(int browserId, IJSApiCefFrame *frame, const QString &name,
                                   const QVariantList &values);
// The page sends a script query (not persistent) on the main frame through
// the router handler given at the browser's creation. Answers its callback
// (caller's reference), or null without a live browser.
VHOST_API IJSApiCefCallback *sendQuery(int browserId, const QString &request);

// What the client answered each call above; the newest 1,000 each.
struct EngineCallRecord {
    QString op;              // "OnRequestMediaAccessPermission", "OnProcessMessageReceived", "OnQuery"
    int browserId = 0;
    QString detail;          // origin, message name or query
    int32_t result = -1;     // the call's answer
    bool handled = false;    // the message's handled answer
    QVariantList argumentsAfter;  // the message's list once the client returned
    int64_t queryId = 0;
};
VHOST_API QVector<EngineCallRecord> engineCallRecords();
VHOST_API void clearEngineCallRecords();

// ---- Account service's message receiver (IAccountService::internalApiHandler) ----
//
// The service itself is offered while setAccountSdkPresent and
// setAccountServicePresent (hostsim/testing_app.h) are on.
VHOST_API void setAccountApiHandlerPresent(bool present);  // default true
VHOST_API void setAccountApiAnswer(bool handled);          // handleMessage's answer, default true
// Each "internalApiHandler" call; the newest 1,000.
VHOST_API QStringList accountChainCalls();
struct AccountMessageRecord {
    int browserId = 0;       // 0 without a browser
    QString frameUrl;
    QString name;
    QVariantList arguments;  // as handleMessage saw them
    int thread = -1;
};
// The newest 1,000.
VHOST_API QVector<AccountMessageRecord> accountMessages();

// Switches of this file back to their defaults; records cleared.
VHOST_API void resetMessageControls();

} // namespace hostsim
