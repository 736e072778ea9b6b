#pragma once
// The fake engine objects of the tests: a browser with a host, frames, a
// request context with a cookie manager, the host's browser extension and a
// request callback. Each counts its references (and the process count of
// live fakes), records every call made on it in a call log with the engine
// thread and the Qt thread it came on, and answers as a test sets it up:
// which frames, window, context and extension it has, and the few answers
// tests vary. A hook runs on each call for what a test wants to see then.
//
// Calls are named "<object>.<Method>", with the arguments a test reads as
// the detail: "host.CloseBrowser(1)". The classes are named Recording* for
// what they do, apart from the simulated engine's own Fake* objects.

#include "hostapi/cef_callbacks.h"
#include "hostapi/cef_client.h"
#include "tests/support/fake_engine.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>

namespace vtest {

struct RecordedCall {
    const void *source; // the fake the call was made on
    QString object;     // its name in the log: "browser", "host", ...
    QString op;         // the method
    QString detail;     // the arguments a test reads
    int engineThread;   // 0, 5 or -1
    QThread *thread;    // the Qt thread object of the caller

    // "object.op" or "object.op(detail)".
    QString text() const
    {
        const QString name = object + QLatin1Char('.') + op;
        return detail.isEmpty() ? name : name + QLatin1Char('(') + detail + QLatin1Char(')');
    }
};

// One ordered record of calls, shared by any number of fakes.
class CallLog {
public:
    // The log of fakes that are not given one of their own.
    static CallLog &instance()
    {
        static CallLog log;
        return log;
    }
    void add(const RecordedCall &call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    // An array of the caller's own, detached under the lock: a shared one
    // would be let go on the caller's thread while an engine thread appends.
    QVector<RecordedCall> calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QVector<RecordedCall> out = m_calls;
        out.detach();
        return out;
    }
    // The texts of the calls, in order; with prefixes, those starting with one.
    QStringList ops(const QStringList &prefixes = {})
    {
        QStringList out;
        for (const RecordedCall &c : calls()) {
            const QString t = c.text();
            bool keep = prefixes.isEmpty();
            for (const QString &p : prefixes)
                keep = keep || t.startsWith(p);
            if (keep)
                out << t;
        }
        return out;
    }
    int count(const QString &text) { return ops().count(text); }
    // The engine thread of the first call with this text, -2 when none.
    int threadOf(const QString &text)
    {
        for (const RecordedCall &c : calls())
            if (c.text() == text)
                return c.engineThread;
        return -2;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    QVector<RecordedCall> m_calls;
};

inline QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Hands out an object with a reference for the caller; null is `empty`.
template <class T, class Out>
HRESULT giveRef(T *object, Out **out, HRESULT empty = E_FAIL)
{
    if (!out)
        return E_POINTER;
    *out = object;
    if (!object)
        return empty;
    object->AddRef();
    return S_OK;
}

// The recording half of every fake: its name, its log (its own unless the
// test shares one) and the hook.
class Recording {
public:
    explicit Recording(const QString &name) : m_name(name) {}
    virtual ~Recording() = default;

    // Before the fake is handed to the code under test.
    void setName(const QString &name) { m_name = name; }
    void setLog(CallLog *log) { m_log = log ? log : &m_ownLog; }
    QString name() const { return m_name; }
    CallLog *log() const { return m_log; }

    // Runs after each call is recorded, on the caller's thread.
    std::function<void(const RecordedCall &)> onCall;

    // The calls made on this fake, in order: all, one method's, or those of
    // the methods named.
    QVector<RecordedCall> calls() { return callsOf({}); }
    QVector<RecordedCall> calls(const QString &op) { return callsOf({op}); }
    QVector<RecordedCall> calls(const QStringList &ops) { return callsOf(ops); }

protected:
    void record(const char *op, const QString &detail = QString())
    {
        const RecordedCall call{this, m_name, QString::fromLatin1(op), detail, hostsim::currentEngineThread(),
                                QThread::currentThread()};
        m_log->add(call);
        if (onCall)
            onCall(call);
    }

private:
    QVector<RecordedCall> callsOf(const QStringList &ops)
    {
        QVector<RecordedCall> out;
        for (const RecordedCall &c : m_log->calls())
            if (c.source == this && (ops.isEmpty() || ops.contains(c.op)))
                out.push_back(c);
        return out;
    }

    QString m_name;
    CallLog m_ownLog;
    CallLog *m_log = &m_ownLog;
};

// A fake of Iface on the Defaults of its interface, every call recorded.
template <template <class> class Defaults, class Iface>
class RecordedFake : public Defaults<CountedFake<Iface>>, public Recording {
public:
    explicit RecordedFake(const char *name) : Recording(QString::fromLatin1(name)) {}

protected:
    void called(const char *op) override { record(op); }
};

// Makes a fake; the pointer holds the one reference it starts with.
template <class T, class... Args>
vbase::qz_comptr<T> makeFake(Args &&...args)
{
    vbase::qz_comptr<T> p;
    p.attach(new T(std::forward<Args>(args)...));
    return p;
}

struct ScriptRun {
    QString code;
    QString scriptUrl;
    int32_t startLine;
    int engineThread;
};

class RecordingFrame final : public RecordedFake<DefaultFrame, IJSApiCefFrame> {
public:
    explicit RecordingFrame(int64_t id = 1, bool main = true, const QString &url = QString())
        : RecordedFake("frame"), m_id(id), m_main(main), m_url(url)
    {
    }
    ~RecordingFrame() override
    {
        if (m_lastRequest)
            m_lastRequest->Release();
    }

    void setUrl(const QString &url)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_url = url;
    }
    QVector<ScriptRun> scripts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QVector<ScriptRun> out = m_scripts;  // detached, as calls() is
        out.detach();
        return out;
    }
    QStringList scriptUrls()
    {
        QStringList out;
        for (const ScriptRun &s : scripts())
            out << s.scriptUrl;
        return out;
    }
    QVector<int32_t> startLines()
    {
        QVector<int32_t> out;
        for (const ScriptRun &s : scripts())
            out << s.startLine;
        return out;
    }
    QString lastScript()
    {
        const QVector<ScriptRun> all = scripts();
        return all.isEmpty() ? QString() : all.back().code;
    }
    IJSApiCefRequest *lastRequest() const { return m_lastRequest; }

    bool IsValid() override { record("IsValid"); return true; }
    void LoadRequest(IJSApiCefRequest *request) override
    {
        if (request)
            request->AddRef();
        IJSApiCefRequest *old = m_lastRequest;
        m_lastRequest = request;
        if (old)
            old->Release();
        record("LoadRequest", request ? request->GetURL() : QString());
    }
    void LoadURL(const QString &url) override { record("LoadURL", url); }
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int32_t startLine) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_scripts.push_back({code, scriptUrl, startLine, hostsim::currentEngineThread()});
        }
        record("ExecuteJavaScript", code);
    }
    bool IsMain() override { record("IsMain"); return m_main; }
    int64_t GetIdentifier() override { record("GetIdentifier"); return m_id; }
    QString GetURL() override
    {
        record("GetURL");
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_url;
    }

private:
    const int64_t m_id;
    const bool m_main;
    std::mutex m_mutex;
    QString m_url;
    QVector<ScriptRun> m_scripts;
    IJSApiCefRequest *m_lastRequest = nullptr;
};

class RecordingCookieManager final : public RecordedFake<DefaultCookieManager, IJSApiCefCookieManager> {
public:
    RecordingCookieManager() : RecordedFake("cookies") {}
    void SetHttpCookieEnabled(bool enabled) override { record("SetHttpCookieEnabled", flag(enabled)); }
};

class RecordingRequestContext final : public RecordedFake<DefaultRequestContext, IJSApiCefRequestContext> {
public:
    RecordingRequestContext() : RecordedFake("context") {}
    vbase::qz_comptr<IJSApiCefCookieManager> cookies;

    HRESULT GetCookieManager(IJSApiCefCompletionCallback *, IJSApiCefCookieManager **out) override
    {
        record("GetCookieManager");
        return giveRef(cookies.get(), out, S_OK);
    }
};

class RecordingBrowserHost final : public RecordedFake<DefaultBrowserHost, IJSApiCefBrowserHost> {
public:
    explicit RecordingBrowserHost(WindowHandle window = nullptr) : RecordedFake("host"), window(window) {}

    WindowHandle window;
    bool tryCloseAnswer = true;
    vbase::qz_comptr<IJSApiCefRequestContext> context;

    void CloseBrowser(bool force) override { record("CloseBrowser", flag(force)); }
    bool TryCloseBrowser() override { record("TryCloseBrowser"); return tryCloseAnswer; }
    WindowHandle GetWindowHandle() override { record("GetWindowHandle"); return window; }
    HRESULT GetRequestContext(IJSApiCefRequestContext **out) override
    {
        record("GetRequestContext");
        return giveRef(context.get(), out, S_OK);
    }
    void SetWindowVisibility(bool visible) override { record("SetWindowVisibility", flag(visible)); }
    void SetFocus(bool focus) override { record("SetFocus", flag(focus)); }
};

// The host's browser extension; it keeps the window-message handler it is
// given, as the engine does.
class RecordingBrowserExt final : public RecordedFake<DefaultBrowserExt, IJSApiCefBrowserExt> {
public:
    RecordingBrowserExt() : RecordedFake("ext") {}
    vbase::qz_comptr<IJSAPICefBrowseWindowMessageHandle> messageHandler;
    // Runs inside SetWindowMessageHandler when set.
    std::function<void()> onRegistered;

    void SetWindowMessageHandler(IJSAPICefBrowseWindowMessageHandle *handler) override
    {
        record("SetWindowMessageHandler");
        messageHandler = handler;
        if (onRegistered)
            onRegistered();
    }
    void SetApiIntegrity(int32_t level) override { record("SetApiIntegrity", QString::number(level)); }
    void LoadURLInFrame(const QString &url, int64_t frameId) override
    {
        record("LoadURLInFrame", QStringLiteral("%1, %2").arg(url).arg(frameId));
    }
    bool RegisterSchemeHandlerFactory(const QString &scheme, const QString &domain,
                                      IJSApiResourceHandlerFactory *) override
    {
        record("RegisterSchemeHandlerFactory", domain.isEmpty() ? scheme : scheme + QLatin1Char('/') + domain);
        return true;
    }
    void SetPopupPolicy(bool allowPopups, bool openAsClonedWebView) override
    {
        record("SetPopupPolicy", QStringLiteral("%1, %2").arg(int(allowPopups)).arg(int(openAsClonedWebView)));
    }
};

class RecordingBrowser final : public RecordedFake<DefaultBrowser, IJSApiCefBrowser> {
public:
    explicit RecordingBrowser(int32_t id = 7) : RecordedFake("browser"), m_id(id) {}
    ~RecordingBrowser() override { unlink(); }

    // What the browser answers; each setter takes a reference of its own.
    void setMainFrame(IJSApiCefFrame *frame) { m_main = frame; }
    void addSubFrame(RecordingFrame *frame) { m_subFrames.push_back(frame); }
    void setHost(IJSApiCefBrowserHost *host) { m_host = host; }
    // Answers the host's browser extension with a new one of its own,
    // sharing the browser's log.
    RecordingBrowserExt *answerExtension()
    {
        m_ext = makeFake<RecordingBrowserExt>();
        m_ext->setLog(log());
        m_ext->setName(name() + QStringLiteral(".ext"));
        return m_ext.get();
    }
    void setLoading(bool loading) { m_loading = loading; }
    // Drops the frames, host and extension, so that each object can go.
    void unlink()
    {
        m_main.clear();
        m_subFrames.clear();
        m_host.clear();
        m_ext.clear();
    }

    RecordingBrowserHost *host() const { return static_cast<RecordingBrowserHost *>(m_host.get()); }
    IJSApiCefFrame *mainFrame() const { return m_main.get(); }
    RecordingBrowserExt *extension() const { return m_ext.get(); }

    // GetMainFrame's answer when there is no main frame (the frame is null).
    HRESULT noMainFrameAnswer = E_FAIL;
    // False: GetHost fails (the host stays set).
    bool hostAnswered = true;
    bool namedEntryAnswer = true;

    HRESULT GetHost(IJSApiCefBrowserHost **out) override
    {
        record("GetHost");
        return giveRef(hostAnswered ? m_host.get() : nullptr, out);
    }
    bool IsLoading() override { record("IsLoading"); return m_loading; }
    void Reload() override { record("Reload"); }
    void ReloadIgnoreCache() override { record("ReloadIgnoreCache"); }
    // The engine stops: the browser no longer loads.
    void StopLoad() override
    {
        record("StopLoad");
        m_loading = false;
    }
    int32_t GetIdentifier() override { record("GetIdentifier"); return m_id; }
    bool IsSame(IJSApiCefBrowser *that) override { record("IsSame"); return that == this; }
    bool HasDocument() override { record("HasDocument"); return bool(m_main); }
    HRESULT GetMainFrame(IJSApiCefFrame **out) override
    {
        record("GetMainFrame");
        return giveRef(m_main.get(), out, noMainFrameAnswer);
    }
    HRESULT GetFocusedFrame(IJSApiCefFrame **out) override
    {
        record("GetFocusedFrame");
        return giveRef(m_main.get(), out);
    }
    HRESULT GetFrameByIdentifier(int64_t identifier, IJSApiCefFrame **out) override
    {
        record("GetFrameByIdentifier", QString::number(identifier));
        IJSApiCefFrame *found = nullptr;
        if (m_main && m_main->GetIdentifier() == identifier)
            found = m_main.get();
        for (const auto &f : m_subFrames)
            if (f->GetIdentifier() == identifier)
                found = f.get();
        return giveRef(found, out);
    }
    size_t GetFrameCount() override
    {
        record("GetFrameCount");
        return size_t(m_subFrames.size()) + (m_main ? 1 : 0);
    }
    bool AddNamedEntry(const QString &name, const QString &, const QString &, bool, const QStringList &,
                       const QStringList &) override
    {
        record("AddNamedEntry", name);
        return namedEntryAnswer;
    }
    bool RemoveNamedEntry(const QString &name) override
    {
        record("RemoveNamedEntry", name);
        return namedEntryAnswer;
    }

protected:
    bool queryExtra(REFIID iid, void **out) override
    {
        if (m_ext && iid == vbase::uuidOf<IJSApiCefBrowserExt>()) {
            m_ext->AddRef();
            *out = static_cast<IJSApiCefBrowserExt *>(m_ext.get());
            return true;
        }
        return false;
    }

private:
    const int32_t m_id;
    std::atomic<bool> m_loading{false};
    vbase::qz_comptr<IJSApiCefFrame> m_main;
    QVector<vbase::qz_comptr<RecordingFrame>> m_subFrames;
    vbase::qz_comptr<IJSApiCefBrowserHost> m_host;
    vbase::qz_comptr<RecordingBrowserExt> m_ext;
};

class RecordingRequestCallback final : public CountedFake<IJSApiCefRequestCallback>, public Recording {
public:
    RecordingRequestCallback() : Recording(QStringLiteral("callback")) {}
    void Continue(bool allow) override { record("Continue", flag(allow)); }
    void Cancel() override { record("Cancel"); }
};

// A browser as the engine hands it over: a host on the window and a main
// frame at a page URL (or none), all on one log; the caller owns the one
// reference.
inline RecordingBrowser *newBrowser(CallLog *log, HWND window = nullptr, bool withFrame = true)
{
    auto *browser = new RecordingBrowser(7);
    browser->setLog(log);
    browser->noMainFrameAnswer = S_FALSE;
    auto host = makeFake<RecordingBrowserHost>(window);
    host->setLog(log);
    browser->setHost(host.get());
    if (withFrame) {
        auto frame = makeFake<RecordingFrame>(1, true, QStringLiteral("https://page.example/main"));
        frame->setLog(log);
        browser->setMainFrame(frame.get());
    }
    return browser;
}

// A browser with a host, a request context and a cookie manager behind it,
// all on one log.
struct RecordingBrowserSet {
    vbase::qz_comptr<RecordingBrowser> browser;
    vbase::qz_comptr<RecordingBrowserHost> host;
    vbase::qz_comptr<RecordingRequestContext> context;
    vbase::qz_comptr<RecordingCookieManager> cookies;

    explicit RecordingBrowserSet(int32_t id, CallLog *log = &CallLog::instance(), HWND window = nullptr)
        : browser(makeFake<RecordingBrowser>(id)), host(makeFake<RecordingBrowserHost>(window)),
          context(makeFake<RecordingRequestContext>()), cookies(makeFake<RecordingCookieManager>())
    {
        for (Recording *r : {static_cast<Recording *>(browser.get()), static_cast<Recording *>(host.get()),
                             static_cast<Recording *>(context.get()), static_cast<Recording *>(cookies.get())})
            r->setLog(log);
        browser->setName(QStringLiteral("browser%1").arg(id));
        browser->setHost(host.get());
        host->context = context.get();
        context->cookies = cookies.get();
    }
    // Breaks the links so that each object can go.
    void unlink()
    {
        browser->unlink();
        host->context.clear();
        context->cookies.clear();
    }
    IJSApiCefBrowser *get() const { return browser.get(); }
};

} // namespace vtest
