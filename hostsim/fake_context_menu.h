#pragma once
// The simulated engine's context menus (controls in hostsim/testing_menu.h).

namespace hostsim {
namespace engine {

// The browser is closing: its open menu is dismissed and lets go of the
// engine objects it holds; no command follows. Any thread.
void contextMenuBrowserClosed(int browserId);

} // namespace engine
} // namespace hostsim
