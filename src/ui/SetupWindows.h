#pragma once

#include <functional>

#include "app/Engine.h"
#include "ui/WindowHooks.h"

namespace sorvane::ui {

// Plugs the windows that set the program up (options, setup wizard, rules,
// lists, contacts) into the main window's hooks. `engine` gives the running
// engine when a hook is called.
void PlugSetupWindows(WindowHooks& hooks, std::function<app::Engine&()> engine);

}  // namespace sorvane::ui
