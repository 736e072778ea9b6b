#pragma once
// The one way engine-thread code waits for a Qt object's thread.
//
// callAndWait runs fn on target's thread and returns once it has run: at
// once when the caller already is on that thread, otherwise as a queued
// call the caller blocks on (a blocking call to one's own thread would
// deadlock). It gives up, without running fn, once the application is going
// away (no application object, the application closing down, or target's
// thread gone or finished), so an engine thread is never left waiting for
// an event loop that will not run again. Giving up and a refused post are
// logged under the caller's tag; the answer says whether fn ran.

#include "base/qt_handoff.h"

#include <QObject>

#include <functional>
#include <string>

namespace vxcef {

// True once target's thread will not process the call any more.
bool applicationGoingAway(const QObject *target);

bool callAndWait(QObject *target, const char *what, const std::wstring &tag,
                          const std::function<void()> &fn);

} // namespace vxcef
