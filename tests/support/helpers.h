#pragma once
// Small helpers that several test folders share.

#include "hostapi/cef_objects.h"
#include "base/unknown.h"
#include "base/vcomobject.h"

#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

class QWidget;
class VxCefHandler;

class VxCefWebView;
class VxCefWebViewContainer;

namespace vtest {

// The reference count of an object, read by one AddRef/Release pair.
inline int32_t refCount(IUnknown *object)
{
    object->AddRef();
    return int32_t(object->Release());
}

// The virtual slot a member function pointer names (Itanium ABI: the offset
// into the table plus one).
template <class M>
long slotOf(M member)
{
    static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t rep[2];
    std::memcpy(rep, &member, sizeof rep);
    return long((rep[0] - 1) / std::ptrdiff_t(sizeof(void *)));
}

// A client handler initialised in the mode, with the caller's reference.
vbase::VComObject<VxCefHandler> *newHandler(int mode = 1);

// A web view without a host window, as the tests make them.
std::unique_ptr<VxCefWebView> makeWebView(QWidget *parent = nullptr, VxCefWebViewContainer *container = nullptr,
                                          int creationFlags = 0);

// Sends the widget a resize event from old to now.
void sendResize(QWidget *widget, QSize now, QSize old);

// The native window of a Qt window id.
inline HWND hwnd(uintptr_t id) { return reinterpret_cast<HWND>(id); }

// A window of a class of its own, as the engine's browser window.
HWND engineWindow(HWND parent = nullptr, DWORD style = WS_CHILD | WS_VISIBLE);

// Posts fn to the engine thread and waits until both engine threads are idle,
// then runs pending Qt events; a failed post or wait fails the test.
void runOnEngine(int threadId, std::function<void()> fn);

// Lets the module register the type names of its queued calls, as it does in
// the host: through its application object (the proxy adds its own two).
void registerModuleTypes();

// The type names that proxy slots take and the module does not register
// itself (queued calls with them cannot travel by name); tests that queue
// every slot register them here, in one place.
void registerTypesTheModuleLeavesOut();

} // namespace vtest
