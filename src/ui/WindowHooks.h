#pragma once

#include <functional>

#include "app/TagCommands.h"

class QWidget;

namespace sorvane::ui {

// The windows the main window opens, each built on its own and plugged in
// here. A hook left empty leaves its menu item or button disabled. Each is
// called on the window's thread with the main window as `parent`.
struct WindowHooks {
  // The options dialog; true when the user changed the settings (the
  // workers then restart with them).
  std::function<bool(QWidget* parent)> editOptions;
  // The setup wizard, when no account is configured; true when it added one.
  std::function<bool(QWidget* parent)> runSetupWizard;
  // "Getting Started": the wizard's advice pages; true when completed.
  std::function<bool(QWidget* parent)> runGettingStarted;
  std::function<void(QWidget* parent)> editContacts;
  std::function<void(QWidget* parent)> showQuarantine;
  // The message window, and forwarding or redirecting the message.
  std::function<void(QWidget* parent, const app::MessageKey& message)> viewMessage;
  std::function<void(QWidget* parent, const app::MessageKey& message)> forwardMessage;
  std::function<void(QWidget* parent, const app::MessageKey& message)> redirectMessage;
};

}  // namespace sorvane::ui
