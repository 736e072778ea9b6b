#pragma once
// Test controls of the in-process Win32 model, for tests and the demo: the
// window model (platform/win32_model.h) and the system services
// (platform/testing_system.h), with the Win32 declarations they take. Tests
// reach the model through this file only. The module never includes it.

#include "platform/win32.h"
#include "platform/testing_system.h"
#include "platform/win32_model.h"
