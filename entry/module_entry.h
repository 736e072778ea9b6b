/*
 * Gives a host C-linkage entry points: one reports run information once per process, the other
 * creates a view behind its interface.
 */
#pragma once
// The module's two exported functions.

#include "base/export.h"
#include "objectmodel/creation_mode.h"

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
