#pragma once
// Complete declarations the handler's state needs to be destroyed: the
// engine objects it holds, the cookie record of the early-cookie list and
// the host's download record of a held download.

#include "hostapi/cef_client.h"
#include "hostapi/cef_objects.h"
#include "hostapi/cef_records.h"
#include "hostapi/cef_service.h"
#include "hostapi/webview_values.h"
