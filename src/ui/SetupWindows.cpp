#include "ui/SetupWindows.h"

#include "ui/ChecksumEditor.h"
#include "ui/ListEditor.h"
#include "ui/OptionsDialog.h"
#include "ui/RulesEditor.h"
#include "ui/SetupWizard.h"

namespace sorvane::ui {

// Fills the setup hooks with lambdas that build a modal dialog on the stack, run it and report
// back. Each lambda asks `engine` for the engine only when the hook is called. The options hook
// gives the options dialog its own hooks for the account wizard and the rules, list and checksum
// editors.
void PlugSetupWindows(WindowHooks& hooks, std::function<app::Engine&()> engine) {
  hooks.runSetupWizard = [engine](QWidget* parent) {
    // In first-run mode there is no Direct Setup button, and End saves the settings even when the
    // wizard is cancelled.
    SetupWizard wizard(engine(), /*firstRun=*/true, /*adviceOnly=*/false, parent);
    wizard.Run();
    return wizard.addedAccount();
  };
  hooks.runGettingStarted = [engine](QWidget* parent) {
    SetupWizard wizard(engine(), /*firstRun=*/false, /*adviceOnly=*/true, parent);
    return wizard.Run() > 0;
  };
  hooks.editContacts = [engine](QWidget* parent) {
    ListEditor editor(engine().store(), app::EditedList::Contacts, parent);
    editor.exec();
  };
  hooks.editOptions = [engine](QWidget* parent) {
    app::Engine& running = engine();
    OptionsWindows windows;
    windows.addAccount = [&running](QWidget* owner) {
      SetupWizard wizard(running, /*firstRun=*/false, /*adviceOnly=*/false, owner);
      wizard.Run();
      return wizard.addedAccount();
    };
    windows.editRules = [&running](QWidget* owner) {
      RulesEditor editor(running.store(), owner);
      editor.exec();
    };
    windows.editList = [&running](QWidget* owner, app::EditedList list) {
      ListEditor editor(running.store(), list, owner);
      editor.exec();
    };
    windows.editChecksums = [&running](QWidget* owner) {
      ChecksumEditor editor(running.store(), owner);
      editor.exec();
    };
    OptionsDialog dialog(running, windows, parent);
    dialog.exec();
    return dialog.changed();
  };
}

}  // namespace sorvane::ui
