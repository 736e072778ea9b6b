/*
 * Checks what a client object answers when nothing replaces the defaults of IJSApiCefClient, first
 * for interface queries and then for calls made through the interface. Out parameters are preset
 * so that an untouched value can be told from a written one. The last part pins the position of
 * chosen methods in the virtual tables, because a caller bound to the interface reaches a method
 * by its slot and not by its name. The objects come as raw pointers with one reference, which the
 * test gives back at its end.
 */
#include "handler/vjscefclientdefault.h"
#include "tests/support/helpers.h"
#include "handler/vxcefhandler.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(VJSCefClientDefault, AnswersClientAndUnknownOnly)
{
    VJSCefClientDefaultObject *c = VJSCefClientDefaultObject::CreateInstance();
    IJSApiCefClient *client = c;
    void *out = nullptr;
    ASSERT_EQ(client->QueryInterface(vbase::uuidOf<IJSApiCefClient>(), &out), S_OK);
    EXPECT_EQ(out, client);
    // A successful query adds a reference, so it has to be balanced here for the final Release to
    // return 0.
    static_cast<IUnknown *>(out)->Release();
    ASSERT_EQ(client->QueryInterface(vbase::uuidOf<IUnknown>(), &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown *>(client));
    static_cast<IUnknown *>(out)->Release();
    for (const IID *iid : {&vbase::uuidOf<IClientHandler>(), &vbase::uuidOf<IJSApiCefDownloadHandler>(),
                           &vbase::uuidOf<IJSApiCefPdfPrintCallback>()}) {
        // The marker value shows that a refused query writes null and does not leave the old
        // content of out.
        out = reinterpret_cast<void *>(0x1);
        EXPECT_EQ(client->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(client->Release(), 0u);
}

// Called through the interface table, as the engine does.
TEST(VJSCefClientDefault, DefaultsLeaveOutParametersAlone)
{
    VJSCefClientDefaultObject *c = VJSCefClientDefaultObject::CreateInstance();
    IJSApiCefClient *client = c;

    // Preset to 7 so that the 0 read back must come from the call: of the outputs in this test,
    // this is the one the default fills.
    int32_t integrity = 7;
    EXPECT_EQ(client->OnGetApiIntegrity(&integrity), S_OK);
    EXPECT_EQ(integrity, 0);
    // These two reserved slots answer E_NOTIMPL while the reserved ones after them answer S_OK, so
    // one common default for all would fail here.
    EXPECT_EQ(client->Reserved62(), E_NOTIMPL);
    EXPECT_EQ(client->Reserved63(), E_NOTIMPL);
    EXPECT_EQ(client->Reserved9(), S_OK);
    EXPECT_EQ(client->Reserved35(), S_OK);
    EXPECT_EQ(client->Reserved66(), S_OK);
    EXPECT_EQ(client->Reserved67(), S_OK);
    // Slots the module neither implements nor calls keep the plain answer.
    EXPECT_EQ(client->reservedSlot16(), S_OK);
    EXPECT_EQ(client->reservedSlot19(), S_OK);
    EXPECT_EQ(client->reservedSlot44(), S_OK);
    EXPECT_EQ(client->reservedSlot50(), S_OK);
    EXPECT_EQ(client->reservedSlot54(), S_OK);
    EXPECT_EQ(client->reservedSlot57(), S_OK);
    EXPECT_EQ(client->reservedSlot58(), S_OK);

    bool cancel = true;
    EXPECT_EQ(client->OnBeforeBrowse(nullptr, nullptr, nullptr, false, false, &cancel), S_OK);
    EXPECT_TRUE(cancel);
    // The flags start with opposite values, so a default that wrote the same value to both would
    // change one of them.
    bool first = true, second = false;
    EXPECT_EQ(client->DoClose(nullptr, &first, &second), S_OK);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    bool handled = true;
    EXPECT_EQ(client->OnConsoleMessage(nullptr, 1, QStringLiteral("m"), QStringLiteral("s"), 3, &handled), S_OK);
    EXPECT_TRUE(handled);
    QString traceId = QStringLiteral("keep");
    EXPECT_EQ(client->OnGetTraceId(&traceId), S_OK);
    EXPECT_EQ(traceId, QStringLiteral("keep"));
    // A marker address that is compared and never dereferenced; starting from null would hide a
    // default that clears the output.
    IJSApiCefResourceRequestHandler *chain = reinterpret_cast<IJSApiCefResourceRequestHandler *>(0x1);
    EXPECT_EQ(client->GetResourceRequestHandler(nullptr, nullptr, nullptr, true, false, QString(), nullptr,
                                                &chain),
              S_OK);
    EXPECT_EQ(chain, reinterpret_cast<IJSApiCefResourceRequestHandler *>(0x1));
    EXPECT_EQ(client->OnLoadStart(nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(client->OnBrowserException(1), S_OK);
    client->Release();
}

// The handler keeps the three exceptional defaults.
TEST(VJSCefClientDefault, HandlerKeepsExceptionalDefaults)
{
    VxCefHandlerObject *h = vtest::newHandler();
    IJSApiCefClient *client = h;
    int32_t integrity = 9;
    EXPECT_EQ(client->OnGetApiIntegrity(&integrity), S_OK);
    EXPECT_EQ(integrity, 0);
    EXPECT_EQ(client->Reserved62(), E_NOTIMPL);
    EXPECT_EQ(client->Reserved63(), E_NOTIMPL);
    h->Release();
}

#if defined(__GNUC__) && !defined(_WIN32)
using vtest::slotOf;

// In the Itanium C++ ABI a pointer to a virtual member function encodes its vtable offset, from
// which an index can be derived; hence the guard around this part. The three IUnknown methods come
// first, so the first method of an interface's own sits at 3. Inserting, removing or reordering a
// virtual method shifts the ones after it and breaks these numbers.
TEST(InterfaceSlots, ItaniumSlotIndices)
{
    EXPECT_EQ(slotOf(&IJSApiCefLoadHandler::OnLoadingStateChange), 3);
    EXPECT_EQ(slotOf(&IJSApiCefLoadHandler::OnLoadError), 6);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnProcessMessageReceived), 7);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnBeforePopup), 10);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnKeyEvent), 18);
    EXPECT_EQ(slotOf(&IJSApiCefClient::GetViewRect), 20);
    EXPECT_EQ(slotOf(&IJSApiCefClient::GetResourceRequestHandler), 34);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnBeforeBrowse), 38);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnAddressChange), 47);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnFindResult), 55);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnGetApiIntegrity), 59);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnBrowserException), 64);
    EXPECT_EQ(slotOf(&IJSApiCefClient::OnGetBrowserWindowInfo), 68);

    EXPECT_EQ(slotOf(&IClientHandler::InterceptNavigation), 3);
    EXPECT_EQ(slotOf(&IClientHandler::SetQtCefProxy), 26);
    EXPECT_EQ(slotOf(&IClientHandler::CreateBrowser), 27);
    EXPECT_EQ(slotOf(&IClientHandler::GetBrowser), 36);
    EXPECT_EQ(slotOf(&IClientHandler::setMediaAccessPermission), 57);

    EXPECT_EQ(slotOf(&IJSApiCefMessageRouterBrowserSideHandler::OnQuery), 3);
    EXPECT_EQ(slotOf(&IJSApiCefResourceRequestHandler::OnBeforeResourceLoad), 4);
    EXPECT_EQ(slotOf(&IJSApiCefResourceRequestHandler::OnResourceLoadComplete), 9);
    EXPECT_EQ(slotOf(&IJSApiCefResourceRequestHandler::OnProtocolExecution), 10);
    EXPECT_EQ(slotOf(&IJSAPICefBrowseWindowMessageHandle::OnWindowMessage), 5);
    EXPECT_EQ(slotOf(&IJSApiCefDownloadHandler::SendToBrowserExtension), 5);
    EXPECT_EQ(slotOf(&IJSApiCefCookieVisitor::Visit), 3);
    EXPECT_EQ(slotOf(&IJSApiCefPdfPrintCallback::OnPdfPrintFinished), 3);
}
#endif
