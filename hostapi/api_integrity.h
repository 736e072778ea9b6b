#pragma once
// Script-API integrity levels as the host numbers them.

#include <cstdint>

enum JsApiIntegrity : int32_t { JsApiIntegrity_None = 0 };
enum WebContainerApiIntegrity : int32_t { WebContainerApiIntegrity_None = 0 };
