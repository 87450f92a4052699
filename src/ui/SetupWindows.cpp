#include "ui/SetupWindows.h"

#include "ui/OptionsDialog.h"

namespace sorvane::ui {

void PlugSetupWindows(WindowHooks& hooks, std::function<app::Engine&()> engine) {
  hooks.editOptions = [engine](QWidget* parent) {
    app::Engine& running = engine();
    OptionsWindows windows;
    OptionsDialog dialog(running, windows, parent);
    dialog.exec();
    return dialog.changed();
  };
}

}  // namespace sorvane::ui
