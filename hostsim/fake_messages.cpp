// What pages send the program through the simulated engine: media access
// requests, renderer messages and script queries, with the fakes they carry
// (answer callbacks, sub-frames, list values, process messages), and the
// host's account service that takes account messages.

#include "hostsim/testing_messages.h"

#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_service.h"
#include "hostapi/host_app.h"
#include "hostsim/engine_browser.h"
#include "hostsim/fake_browser.h"
#include "hostsim/fake_frame.h"
#include "hostsim/locked.h"
#include "platform/bounded_records.h"

#include <mutex>

#include <atomic>

namespace hostsim {
namespace engine {
namespace {

using hostsim::storeLocked;
using hostsim::withLock;

// Covers both callback kinds, since each contains an AnswerBook, whose constructor and destructor
// do the counting.
std::atomic<int> g_liveAnswerCallbacks{0};
std::atomic<int64_t> g_nextQueryId{1};
// Highest index that put() accepts: 65536 is taken, 65537 is refused.
constexpr size_t kMaxListIndex = 1 << 16;

// Counts the answers of one engine callback.
class AnswerBook {
public:
    AnswerBook() { ++g_liveAnswerCallbacks; }
    ~AnswerBook() { --g_liveAnswerCallbacks; }
    // A copied book would lower the live count on destruction without having raised it.
    AnswerBook(const AnswerBook &) = delete;
    AnswerBook &operator=(const AnswerBook &) = delete;

    void note(bool isContinue, int32_t allowed)
    {
        withLock(*this, [&](AnswerBook &b) {
            AnswerRecord &r = b.answers;
            // The first answer decides what is kept about thread, lock and permissions; later ones
            // only set the flag and raise their count. Continue(3) followed by Cancel() ends with
            // one continue, one cancel, secondAnswer true and allowed still 3.
            if (r.continues + r.cancels > 0) {
                r.secondAnswer = true;
            } else {
                r.thread = currentEngineThread();
                r.lockHeld = engineLocksHeldHere() > 0;
                if (isContinue)
                    r.allowed = allowed;
            }
            // Raised last, because the test above must see earlier answers only.
            ++(isContinue ? r.continues : r.cancels);
        });
    }
    AnswerRecord snapshot()
    {
        return withLock(*this, [](AnswerBook &b) { return b.answers; });
    }

    // Public because withLock() is given the whole AnswerBook and needs its mutex.
    std::mutex mutex;
    AnswerRecord answers;
};

// The book is a base class, so its records live exactly as long as the callback object. Code that
// wants to read them must keep a reference.
class FakeMediaCallback final : public Fake<IJSApiCefMediaAccessCallback>, public AnswerBook {
public:
    void Continue(int32_t allowed) override
    {
        record("Continue", QString::number(allowed));
        note(true, allowed);
    }
    void Cancel() override
    {
        record("Cancel");
        note(false, 0);
    }
};

class FakeQueryCallback final : public Fake<IJSApiCefCallback>, public AnswerBook {
public:
    void Continue() override
    {
        record("Continue");
        // A query's Continue carries no permission value, so 0 goes into the record.
        note(true, 0);
    }
    void Cancel() override
    {
        record("Cancel");
        note(false, 0);
    }
};

// A child frame for messages that do not come from the main frame. Unlike FakeFrame it records
// loads and scripts without passing them to the page model, so its URL stays as constructed. It
// holds a counted reference to its browser and therefore learns of closing from the page state,
// not from a lost pointer.
class FakeSubFrame final : public FrameEditCommands<Fake<IJSApiCefFrame>> {
public:
    FakeSubFrame(qz_stdptr<FakeBrowser> browser, int64_t identifier, QString url)
        : m_browser(std::move(browser)), m_identifier(identifier), m_url(std::move(url))
    {
    }

    bool IsValid() override { record("IsValid"); return bool(owner()); }
    void LoadRequest(IJSApiCefRequest *) override { record("LoadRequest"); }
    void LoadURL(const QString &url) override { record("LoadURL", url); }
    void ExecuteJavaScript(const QString &, const QString &scriptUrl, int32_t) override
    {
        record("ExecuteJavaScript", scriptUrl);
    }
    bool IsMain() override { record("IsMain"); return false; }
    bool IsFocused() override { record("IsFocused"); return false; }
    QString GetName() override { record("GetName"); return QString(); }
    int64_t GetIdentifier() override { record("GetIdentifier"); return m_identifier; }
    HRESULT GetParent(IJSApiCefFrame **out) override
    {
        record("GetParent");
        const qz_stdptr<FakeBrowser> b = owner();
        // The pointer returned by mainFrame() is a temporary that lives until handOut() returns,
        // so the raw pointer taken from it stays good for the call. A closed browser gives a null
        // parent.
        return handOut<IJSApiCefFrame>(b ? b->mainFrame().get() : nullptr, out);
    }
    QString GetURL() override { record("GetURL"); return m_url; }
    HRESULT GetBrowser(IJSApiCefBrowser **out) override
    {
        record("GetBrowser");
        return handOut<IJSApiCefBrowser>(owner().get(), out);
    }
    void SendProcessMessage(int32_t targetProcess, IJSApiCefProcessMessage *) override
    {
        record("SendProcessMessage", QString::number(targetProcess));
    }

private:
    // A closed browser is nobody's owner any more.
    qz_stdptr<FakeBrowser> owner()
    {
        // There is no browser when the frame was made for an id that is not live; the frame then
        // answers as if closed.
        if (!m_browser)
            return {};
        // The closed flag is shared page state, so it is read under the page's lock. Callers must
        // not hold that lock already.
        std::lock_guard<std::mutex> l(m_browser->page->mutex);
        return m_browser->page->closed ? qz_stdptr<FakeBrowser>() : m_browser;
    }

    const qz_stdptr<FakeBrowser> m_browser;
    const int64_t m_identifier;
    const QString m_url;
};

// A list whose entries are a bool, an int, a double, a string or null. Calls through the interface
// are recorded; values() and the private helpers are not, so the records show what the client
// asked for.
class FakeListValue final : public Fake<IJSApiCefListValue> {
public:
    explicit FakeListValue(const QVariantList &values)
    {
        for (const QVariant &v : values)
            m_values.push_back(stored(v));
    }

    // Gives the engine side a copy, so later writes by the client do not show in it.
    QVariantList values()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_values;
    }

    bool IsValid() override { record("IsValid"); return true; }
    size_t GetSize() override
    {
        record("GetSize");
        std::lock_guard<std::mutex> l(m_mutex);
        return size_t(m_values.size());
    }
    bool SetSize(size_t size) override
    {
        record("SetSize", QString::number(size));
        std::lock_guard<std::mutex> l(m_mutex);
        // Shrinking drops entries from the end and growing pads with nulls: a list of 1, 2, 3 set
        // to size 1 and then to size 3 ends as 1, null, null.
        while (size_t(m_values.size()) > size)
            m_values.removeLast();
        while (size_t(m_values.size()) < size)
            m_values.push_back(QVariant());
        return true;
    }
    int32_t GetType(size_t index) override
    {
        record("GetType", QString::number(index));
        // at() takes and releases the lock by itself. The mutex is not recursive, so this method
        // must not hold it around the helper calls.
        const QVariant v = at(index);
        switch (int(v.type())) {
        case QMetaType::Bool: return JSApiCef::VTYPE_BOOL;
        case QMetaType::Int: return JSApiCef::VTYPE_INT;
        case QMetaType::Double: return JSApiCef::VTYPE_DOUBLE;
        case QMetaType::QString: return JSApiCef::VTYPE_STRING;
        // A null entry and an index past the end both come out of at() as an empty QVariant. The
        // size tells them apart: in a list of two, a null at 1 is VTYPE_NULL and index 2 is
        // VTYPE_INVALID.
        default: return index < GetSizeQuiet() ? JSApiCef::VTYPE_NULL : JSApiCef::VTYPE_INVALID;
        }
    }
    // Getters do not convert. Asking for a bool where an int is stored gives false, not the int's
    // truth value.
    bool GetBool(size_t index) override { record("GetBool", QString::number(index)); return typed<bool>(index, QMetaType::Bool); }
    int32_t GetInt(size_t index) override { record("GetInt", QString::number(index)); return typed<int>(index, QMetaType::Int); }
    double GetDouble(size_t index) override
    {
        record("GetDouble", QString::number(index));
        return typed<double>(index, QMetaType::Double);
    }
    QString GetString(size_t index) override
    {
        record("GetString", QString::number(index));
        return typed<QString>(index, QMetaType::QString);
    }
    bool SetBool(size_t index, bool value) override { record("SetBool", QString::number(index)); return put(index, value); }
    bool SetInt(size_t index, int32_t value) override { record("SetInt", QString::number(index)); return put(index, int(value)); }
    bool SetDouble(size_t index, double value) override
    {
        record("SetDouble", QString::number(index));
        return put(index, value);
    }
    bool SetString(size_t index, const QString &value) override
    {
        record("SetString", QString::number(index));
        return put(index, value);
    }

private:
    static QVariant stored(const QVariant &v)
    {
        // Other kinds become null instead of being dropped, so later entries keep their positions:
        // true, a map and "a" are stored as true, null and "a".
        switch (int(v.type())) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::Double:
        case QMetaType::QString:
            return v;
        default:
            return QVariant();
        }
    }
    // For use inside GetType(), where calling GetSize() would add a record of a call the client
    // never made.
    size_t GetSizeQuiet()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return size_t(m_values.size());
    }
    QVariant at(size_t index)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // The bounds test is made on the unsigned index before it is narrowed to int, so a huge
        // index cannot wrap round to a valid one.
        return index < size_t(m_values.size()) ? m_values.at(int(index)) : QVariant();
    }
    template <class T>
    T typed(size_t index, QMetaType::Type type)
    {
        const QVariant v = at(index);
        // The stored type must match exactly; otherwise the result is T's empty value. GetInt() on
        // a stored 2.5 gives 0, not 2.
        return int(v.type()) == int(type) ? v.value<T>() : T();
    }
    bool put(size_t index, const QVariant &value)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // The engine's lists grow to take an index past their end; a test
        // list stays small.
        if (index > kMaxListIndex)
            return false;
        // Fills the gap with nulls up to the index. Writing at 4 in a list of two adds nulls at 2
        // and 3, then the value is appended and the size is 5. An index inside the list replaces
        // its entry.
        while (size_t(m_values.size()) < index)
            m_values.push_back(QVariant());
        if (index == size_t(m_values.size()))
            m_values.push_back(value);
        else
            m_values[int(index)] = value;
        return true;
    }

    std::mutex m_mutex;
    QVariantList m_values;
};

// The argument list is made once, and GetArgumentList() hands out that same object on each call.
// What the client writes into it therefore shows in values() afterwards.
class FakeProcessMessage final : public Fake<IJSApiCefProcessMessage> {
public:
    FakeProcessMessage(QString name, const QVariantList &values) : m_name(std::move(name))
    {
        m_list.attach(new FakeListValue(values));
    }
    bool IsValid() override { record("IsValid"); return true; }
    QString GetName() override { record("GetName"); return m_name; }
    HRESULT GetArgumentList(IJSApiCefListValue **out) override
    {
        record("GetArgumentList");
        return handOut<IJSApiCefListValue>(m_list.get(), out);
    }
    QVariantList values() { return m_list->values(); }

private:
    const QString m_name;
    qz_stdptr<FakeListValue> m_list;
};

// Records of calls and the switches that steer the account service, shared by engine threads and
// tests under one mutex.
struct MessageState {
    std::mutex mutex;
    QVector<EngineCallRecord> calls;
    bool handlerPresent = true;
    bool handlerAnswer = true;
    QStringList chainCalls;
    QVector<AccountMessageRecord> accountMessages;
};

MessageState &messageState()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
    // other statics are set up.
    static MessageState s;
    return s;
}

void noteCall(EngineCallRecord call)
{
    withLock(messageState(), [&](MessageState &s) {
        // Adding and trimming happen in one lock, so no reader sees the list between the two
        // steps.
        s.calls.push_back(std::move(call));
        records::keepNewest(s.calls);
    });
}

void noteChain(const char *op)
{
    withLock(messageState(), [&](MessageState &s) {
        s.chainCalls.push_back(QLatin1String(op));
        records::keepNewest(s.chainCalls);
    });
}

// The client of a live browser with what it needs, run on thread 0.
struct PageCall {
    qz_stdptr<FakeBrowser> browser;
    qz_stdptr<IJSApiCefClient> client;
    qz_stdptr<IJSApiCefMessageRouterBrowserSideHandler> router;
    qz_stdptr<IJSApiCefFrame> frame;
};

bool onPage(int browserId, IJSApiCefFrame *frame, std::function<void(PageCall &)> fn)
{
    PageCall call;
    call.browser = liveBrowser(browserId);
    // The false result covers a browser that is not live and a task that could not be posted. True
    // means posted, not run: a browser that closes in the meantime makes the task end without
    // calling fn.
    if (!call.browser)
        return false;
    // The frame is settled on the calling thread, before posting; null stands for the browser's
    // main frame.
    call.frame = frame ? qz_stdptr<IJSApiCefFrame>(frame) : call.browser->mainFrame();
    // The task owns its copy of the call, so browser and frame stay alive until it has run. It is
    // mutable because client and router are filled in there.
    return postToEngine(JSApiCef::TID_UI, [call, fn]() mutable {
        {
            // Closing may have happened since the first test, so the flag is read again. Client
            // and router are copied out in the same lock.
            std::lock_guard<std::mutex> l(call.browser->page->mutex);
            if (call.browser->page->closed)
                return;
            call.client = call.browser->page->client;
            call.router = call.browser->page->router;
        }
        // Called after the page's lock is dropped. The client may ask the frame for its URL during
        // the call, and FakeFrame::GetURL() takes the same mutex, so holding it here would
        // deadlock.
        fn(call);
    });
}

class SimAccountApiHandler final : public vacctoutsdk::IAccountApiHandler {
public:
    bool handleMessage(IJSApiCefBrowser *browser, IJSApiCefFrame *frame, IJSApiCefProcessMessage *message) override
    {
        AccountMessageRecord r;
        // Missing objects leave plain values in the record: 0 for the browser, empty text for the
        // frame.
        r.browserId = browser ? browser->GetIdentifier() : 0;
        r.frameUrl = frame ? frame->GetURL() : QString();
        r.thread = currentEngineThread();
        if (message) {
            r.name = message->GetName();
            qz_stdptr<IJSApiCefListValue> list;
            message->GetArgumentList(list.receive());
            // Only this simulator's own list can be read whole. A missing list or one of another
            // class leaves the arguments empty.
            if (auto *fake = dynamic_cast<FakeListValue *>(list.get()))
                r.arguments = fake->values();
        }
        // The getters above are finished before this lock is taken, so no outside object is called
        // under it. The record is added whichever answer is set.
        return withLock(messageState(), [&](MessageState &s) {
            s.accountMessages.push_back(std::move(r));
            records::keepNewest(s.accountMessages);
            return s.handlerAnswer;
        });
    }
};


template <class FakeType, class Iface>
FakeType *answerFake(IUnknown *object)
{
    if (!object)
        return nullptr;
    // The object is asked for the interface first, because the cast needs a pointer of that type.
    // The extra reference ends with this function, so the result is good only while the caller
    // holds the object.
    qz_stdptr<Iface> asked(object);
    return dynamic_cast<FakeType *>(asked.get());
}

} // namespace
} // namespace engine

using namespace engine;

// The caller receives the reference that new brings and has to release it or attach it to a smart
// pointer.
IJSApiCefMediaAccessCallback *newMediaCallback() { return new FakeMediaCallback; }
IJSApiCefCallback *newQueryCallback() { return new FakeQueryCallback; }

AnswerRecord answersOf(IUnknown *callback)
{
    // The two kinds are tried in turn. Null or an object of neither kind yields a blank record,
    // which looks the same as a callback not yet answered.
    if (auto *media = answerFake<FakeMediaCallback, IJSApiCefMediaAccessCallback>(callback))
        return media->snapshot();
    if (auto *query = answerFake<FakeQueryCallback, IJSApiCefCallback>(callback))
        return query->snapshot();
    return AnswerRecord();
}

int liveAnswerCallbacks() { return g_liveAnswerCallbacks.load(); }

IJSApiCefFrame *newSubFrame(int browserId, int64_t identifier, const QString &url)
{
    // With no live browser the frame is still made, but IsValid() is false and parent and browser
    // are null.
    return new FakeSubFrame(liveBrowser(browserId), identifier, url);
}

IJSApiCefListValue *newListValue(const QVariantList &values) { return new FakeListValue(values); }

QVariantList listValues(IJSApiCefListValue *list)
{
    // A null list and one of another class both come back as an empty result.
    auto *fake = dynamic_cast<FakeListValue *>(list);
    return fake ? fake->values() : QVariantList();
}

IJSApiCefProcessMessage *newProcessMessage(const QString &name, const QVariantList &values)
{
    return new FakeProcessMessage(name, values);
}

IJSApiCefMediaAccessCallback *requestMediaAccess(int browserId, IJSApiCefFrame *frame, const QString &origin,
                                                 uint32_t permissions)
{
    qz_stdptr<IJSApiCefMediaAccessCallback> callback;
    callback.attach(new FakeMediaCallback);
    // The task captures its own reference, so the callback lives until the client has been called
    // even if the caller releases the returned one at once.
    const bool posted = onPage(browserId, frame, [callback, origin, permissions](PageCall &call) {
        EngineCallRecord r;
        r.op = QStringLiteral("OnRequestMediaAccessPermission");
        r.browserId = call.browser->page->browserId;
        r.detail = origin;
        // Without a client there is nothing to call, yet the attempt is recorded with the record's
        // default result.
        if (call.client)
            r.result = call.client->OnRequestMediaAccessPermission(call.browser.get(), call.frame.get(), origin,
                                                                   permissions, callback.get());
        // Noted once the client has returned, so finding the record means that the call is over.
        // The answer itself may still come later through the callback.
        noteCall(std::move(r));
    });
    // On success the local reference passes to the caller, who can give it to answersOf() later.
    // When nothing was posted, null is returned and the callback is destroyed here.
    return posted ? callback.detach() : nullptr;
}

bool sendRendererMessage(int browserId, IJSApiCefFrame *frame, const QString &name, const QVariantList &values)
{
    qz_stdptr<FakeProcessMessage> message;
    message.attach(new FakeProcessMessage(name, values));
    return onPage(browserId, frame, [message](PageCall &call) {
        EngineCallRecord r;
        r.op = QStringLiteral("OnProcessMessageReceived");
        r.browserId = call.browser->page->browserId;
        r.detail = message->GetName();
        if (call.client) {
            const int32_t source = 1;  // the renderer
            r.result = call.client->OnProcessMessageReceived(call.browser.get(), call.frame.get(), source,
                                                             message.get(), &r.handled);
        }
        // Read after the client's call, so the record shows any change the client made to the
        // arguments.
        r.argumentsAfter = message->values();
        noteCall(std::move(r));
    });
}

IJSApiCefCallback *sendQuery(int browserId, const QString &request)
{
    qz_stdptr<IJSApiCefCallback> callback;
    callback.attach(new FakeQueryCallback);
    // Drawn before posting, so a query that cannot be posted still uses up a number and later ids
    // show a gap.
    const int64_t queryId = g_nextQueryId.fetch_add(1);
    // The null frame makes onPage() choose the main frame.
    const bool posted = onPage(browserId, nullptr, [callback, request, queryId](PageCall &call) {
        EngineCallRecord r;
        r.op = QStringLiteral("OnQuery");
        r.browserId = call.browser->page->browserId;
        r.detail = request;
        r.queryId = queryId;
        // Queries go to the page's router handler, not to the client; with no handler set, the
        // query is recorded but not delivered.
        if (call.router)
            r.result = call.router->OnQuery(call.browser.get(), call.frame.get(), queryId, request, false,
                                            callback.get());
        noteCall(std::move(r));
    });
    return posted ? callback.detach() : nullptr;
}

QVector<EngineCallRecord> engineCallRecords()
{
    return withLock(messageState(), [](MessageState &s) { return s.calls; });
}

void clearEngineCallRecords()
{
    withLock(messageState(), [](MessageState &s) { s.calls.clear(); });
}

void setAccountApiHandlerPresent(bool present)
{
    // Takes effect at the next internalApiHandler() call. A pointer fetched earlier keeps working,
    // as the handler itself is never destroyed while the program runs.
    storeLocked(messageState(), &MessageState::handlerPresent, present);
}
void setAccountApiAnswer(bool handled) { storeLocked(messageState(), &MessageState::handlerAnswer, handled); }

QStringList accountChainCalls()
{
    return withLock(messageState(), [](MessageState &s) { return s.chainCalls; });
}

QVector<AccountMessageRecord> accountMessages()
{
    return withLock(messageState(), [](MessageState &s) { return s.accountMessages; });
}

void resetMessageControls()
{
    // Lists and switches are reset in one lock, so no thread meets a half-reset state. Query ids
    // go on counting, and tasks already posted can still add records afterwards.
    withLock(messageState(), [](MessageState &s) {
        s.calls.clear();
        s.handlerPresent = true;
        s.handlerAnswer = true;
        s.chainCalls.clear();
        s.accountMessages.clear();
    });
}

} // namespace hostsim

namespace vacctoutsdk {

IAccountApiHandler *IAccountService::internalApiHandler()
{
    // Noted before the lock below is taken: noteChain() locks the same mutex, which is not
    // recursive. The call is recorded even when null is returned.
    hostsim::engine::noteChain("internalApiHandler");
    // One handler serves all callers and stays owned here, so callers must not delete it.
    static hostsim::engine::SimAccountApiHandler handler;
    return hostsim::withLock(hostsim::engine::messageState(),
                             [](hostsim::engine::MessageState &s) { return s.handlerPresent; })
               ? &handler
               : nullptr;
}

} // namespace vacctoutsdk
