#pragma once
// The module's two exported functions.

#include "hostapi/vbase/export.h"

#include <Qt>
#include <cstdint>

class QWidget;
class VxCefWebViewContainer;
struct IVxWebView;

extern "C" {
VCEF_ENTRY void InitCEFWebView();
VCEF_ENTRY IVxWebView *CreateCEFWebView(QWidget *parent, VxCefWebViewContainer *container,
                                      Qt::WindowFlags flags, int32_t creationFlags);
}

// Creation-flag tests; they compare the whole value, not bits.
constexpr bool hasModeBit1(int32_t mode) { return mode == 1 || mode == 3; }
constexpr bool hasModeBit2(int32_t mode) { return mode == 2 || mode == 3; }
