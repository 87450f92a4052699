#pragma once

#include "app/Engine.h"
#include "app/UserInterface.h"
#include "ui/WindowHooks.h"

namespace sorvane::ui {

// Plugs the windows for reading mail into the main window's hooks that are
// still empty: the message window, forward and redirect, and the quarantine
// viewer. `engine` and `ui` outlive the hooks.
void AddReadingWindows(WindowHooks& hooks, app::Engine& engine, app::UserInterface& ui);

}  // namespace sorvane::ui
