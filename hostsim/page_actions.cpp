// What a page does by itself: link clicks, form submissions, sub-frame
// loads and window.open, and the certificate of a refused request.

#include "hostsim/page_model.h"

#include "hostsim/engine_browser.h"
#include "hostsim/fake_browser.h"
#include "hostsim/fake_frame.h"
#include "hostsim/testing_engine.h"
#include "platform/bounded_records.h"

#include <mutex>

namespace hostsim {
namespace engine {

namespace {

// One scripted name answers for both the display name and the common name.
class FakePrincipal final : public Fake<IJSApiCefX509CertPrincipal> {
public:
    explicit FakePrincipal(QString name) : m_name(std::move(name)) {}
    QString GetDisplayName() override { record("GetDisplayName"); return m_name; }
    QString GetCommonName() override { record("GetCommonName"); return m_name; }

private:
    const QString m_name;
};

class FakeCertificate final : public Fake<IJSApiCefX509Certificate> {
public:
    explicit FakeCertificate(const ScriptedPage &page) : m_page(page) {}
    HRESULT GetSubject(IJSApiCefX509CertPrincipal **out) override { record("GetSubject"); return principal(m_page.certSubject, out); }
    HRESULT GetIssuer(IJSApiCefX509CertPrincipal **out) override { record("GetIssuer"); return principal(m_page.certIssuer, out); }
    JSApiTime GetValidStart() override { record("GetValidStart"); return m_page.certValidStart; }
    JSApiTime GetValidExpiry() override { record("GetValidExpiry"); return m_page.certValidExpiry; }

private:
    // Hands the caller a new object together with its reference. An empty name gives S_OK with a
    // null pointer, so callers have to check the pointer as well as the result.
    static HRESULT principal(const QString &name, IJSApiCefX509CertPrincipal **out)
    {
        if (!out)
            return E_POINTER;
        *out = name.isEmpty() ? nullptr : new FakePrincipal(name);
        return S_OK;
    }
    // A copy, since a client may hold the certificate longer than the page it was built from
    // exists.
    const ScriptedPage m_page;
};

// The status and the certificate are independent: the status is answered even when the page is
// scripted without a certificate.
class FakeSslInfo final : public Fake<IJSApiCefSSLInfo> {
public:
    explicit FakeSslInfo(const ScriptedPage &page) : m_page(page) {}
    uint32_t GetCertStatus() override { record("GetCertStatus"); return m_page.certStatus; }
    HRESULT GetX509Certificate(IJSApiCefX509Certificate **out) override
    {
        record("GetX509Certificate");
        if (!out)
            return E_POINTER;
        *out = m_page.withCertificate ? new FakeCertificate(m_page) : nullptr;
        return S_OK;
    }

private:
    const ScriptedPage m_page;
};

struct Actions {
    std::mutex mutex;
    QVector<PageActionRecord> records;
};

Actions &actions()
{
    static Actions a;
    return a;
}

// Adds and trims under one lock, so a reader does not see the list between the two steps.
void keep(const PageActionRecord &record)
{
    Actions &a = actions();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.records.push_back(record);
    records::keepNewest(a.records);
}

// The browser's client while it is open.
qz_stdptr<IJSApiCefClient> clientOf(FakeBrowser *browser)
{
    // The client is picked under the page's lock and returned as a counted pointer, so the
    // callback itself can be made after the lock is released.
    std::lock_guard<std::mutex> lock(browser->page->mutex);
    return browser->page->closed ? nullptr : browser->page->client;
}

// Asks the client's before-browse question for a new sub-frame and records the answer. Nothing is
// requested or committed afterwards, whatever the client says.
void subFrameLoad(FakeBrowser *browser, const QString &url, PageActionRecord &record)
{
    const qz_stdptr<IJSApiCefClient> client = clientOf(browser);
    if (!client)
        return;
    qz_stdptr<FakeFrame> sub;
    // attach takes over the reference a new object comes with; the last argument marks the frame
    // as not the main one.
    sub.attach(new FakeFrame(browser, browser->page, false));
    qz_stdptr<IJSApiCefRequest> request;
    request.attach(newRequest());
    request->SetURL(url);
    setRequestTypes(request.get(), 3, 1);
    bool cancel = false;
    const HRESULT hr = client->OnBeforeBrowse(browser, sub.get(), request.get(), false, false, &cancel);
    // The client can refuse through the flag or by returning S_FALSE; either one counts.
    record.cancelled = cancel || hr == S_FALSE;
}

// Asks the client about the pop-up and, unless it refuses, creates a real simulated browser with
// the window info and settings the client may have changed.
void windowOpen(FakeBrowser *browser, const QString &url, const QString &name, int disposition,
                PageActionRecord &record)
{
    const qz_stdptr<IJSApiCefClient> client = clientOf(browser);
    if (!client)
        return;
    qz_stdptr<IJSApiCefFrame> frame;
    browser->GetMainFrame(frame.receive());
    JSApiPopupFeatures features{};
    JSApiWindowInfo windowInfo;
    JSApiBrowserSettings settings;
    IJSApiCefClient *popupClient = nullptr;
    IJSApiCefDictionaryValue *extra = nullptr;
    bool noScriptAccess = false;
    bool cancel = false;
    client->OnBeforePopup(browser, frame.get(), url, name, disposition, true, features, windowInfo, &popupClient,
                          settings, &extra, &noScriptAccess, &cancel);
    // Both out-parameters are attached before the cancel check, so what the client handed over is
    // released on the refused path too.
    qz_stdptr<IJSApiCefClient> made;
    made.attach(popupClient);
    qz_stdptr<IJSApiCefDictionaryValue> extraRef;
    extraRef.attach(extra);
    record.cancelled = cancel;
    // Recorded ahead of the cancel check, so a test can see the window info even of a refused
    // pop-up.
    record.popupWindowInfo = windowInfo;
    if (cancel)
        return;
    // Without a client of its own the pop-up takes its opener's.
    IJSApiCefClient *use = made ? made.get() : client.get();
    // The new id is read from the creation records, which is only valid if a browser was really
    // added. With 1 live before and 2 after, the last record is taken; with no rise,
    // popupBrowserId keeps its default.
    const int before = liveBrowsers();
    if (createBrowser(windowInfo, use, url, settings, nullptr) == S_OK && liveBrowsers() > before) {
        const QVector<BrowserRecord> all = createdBrowsers();
        record.popupBrowserId = all.isEmpty() ? 0 : all.last().identifier;
    }
}

} // namespace

IJSApiCefSSLInfo *newSslInfo(const ScriptedPage &page) { return new FakeSslInfo(page); }

} // namespace engine

// The work is posted to thread 0, so the record may not be there yet when this returns. If no live
// browser has the id, no record is kept.
void pageAction(int browserId, PageAction action, const QString &url, const QString &name, int disposition)
{
    engine::postToEngine(JSApiCef::TID_UI, [=] {
        const qz_stdptr<engine::FakeBrowser> browser = engine::liveBrowser(browserId);
        if (!browser)
            return;
        PageActionRecord record;
        record.action = action;
        record.url = url;
        switch (action) {
        case PageAction::LinkClick:
        case PageAction::FormSubmit: {
            qz_stdptr<IJSApiCefFrame> frame;
            browser->GetMainFrame(frame.receive());
            engine::NavigationOrigin origin;
            // Travels with the load to the request that before-browse sees: 0 for a click, 7 for a
            // form submission.
            origin.transitionType = action == PageAction::LinkClick ? 0 : 7;
            origin.userGesture = true;
            // Both run as an ordinary main-frame load. Its outcome goes to the load records; the
            // action record only shows that it was started.
            engine::startLoad(browser.get(), frame.get(), browser->page, url, engine::LoadKind::New, {}, origin);
            break;
        }
        case PageAction::SubFrameLoad:
            engine::subFrameLoad(browser.get(), url, record);
            break;
        case PageAction::WindowOpen:
            engine::windowOpen(browser.get(), url, name, disposition, record);
            break;
        }
        // Kept after the action has run, so the cancel flag and the pop-up's id are already filled
        // in when a test reads it.
        engine::keep(record);
    });
}

QVector<PageActionRecord> pageActionRecords()
{
    engine::Actions &a = engine::actions();
    std::lock_guard<std::mutex> lock(a.mutex);
    // Copied while the lock is held, so the caller's array is not shared with the list that thread
    // 0 appends to.
    return records::ownCopy(a.records);
}

void clearPageActionRecords()
{
    engine::Actions &a = engine::actions();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.records.clear();
}

} // namespace hostsim
