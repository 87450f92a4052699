/*
 * Fills each WindowHooks member left empty with a default that opens the message window, the
 * forward or redirect dialog, or the quarantine viewer; hooks already set are kept. The lambdas
 * capture engine and ui by reference, so both must outlive the hooks.
 */
#include "ui/ReadingWindows.h"

#include "ui/ForwardDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageWindow.h"
#include "ui/QuarantineViewer.h"

namespace sorvane::ui {

void AddReadingWindows(WindowHooks& hooks, app::Engine& engine, app::UserInterface& ui) {
  if (!hooks.viewMessage) {
    hooks.viewMessage = [&engine, &ui](QWidget* parent, const app::MessageKey& key) {
      auto* main = qobject_cast<MainWindow*>(parent);
      // Only a MainWindow parent supplies its current bin and a list refresh; any other parent
      // gets AllMessages and no refresh.
      const model::Bin bin = main != nullptr ? main->filterModel().bin() : model::Bin::AllMessages;
      std::function<void()> refresh;
      if (main != nullptr) refresh = [main] { main->RefreshList(); };
      MessageWindow window(engine, ui, key, bin, refresh, parent);
      window.exec();
      if (refresh) refresh();
    };
  }
  // Forward and Redirect share one body that differs only in the mode string passed to
  // SendMessageAs.
  for (const auto& [hook, modeName] :
       {std::pair{&hooks.forwardMessage, "Forward"}, std::pair{&hooks.redirectMessage, "Redirect"}}) {
    if (*hook) continue;
    // Clang 14 cannot capture a structured binding: the lambda takes a copy.
    const char* mode = modeName;
    *hook = [&engine, &ui, mode](QWidget* parent, const app::MessageKey& key) {
      SendMessageAs(mode, key, engine, ui, parent);
      if (auto* main = qobject_cast<MainWindow*>(parent)) main->RefreshList();
    };
  }
  if (!hooks.showQuarantine) {
    hooks.showQuarantine = [&engine, &ui](QWidget* parent) {
      QuarantineViewer viewer(engine, ui, parent);
      viewer.exec();
    };
  }
}

}  // namespace sorvane::ui
