#pragma once
// The frame source of the simulated engine's windowless browsers
// (testing_osr.h says what it paints and when).

#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"

#include <QPoint>

namespace hostsim {
namespace engine {

class FakeBrowser;

// Engine thread 0.
void frameSourceCreated(FakeBrowser *browser);
void frameSourceClosed(int browserId);
// A full repaint at the client's view rectangle, or at rect when given.
void frameSourceRepaint(FakeBrowser *browser, const JSApiRect *rect = nullptr);
// Input answers of the browser host.
void frameSourceMouseMoved(FakeBrowser *browser, const QPoint &viewPoint);
bool isWindowlessBrowser(int browserId);

} // namespace engine
} // namespace hostsim
