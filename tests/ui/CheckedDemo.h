#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/MessageKey.h"
#include "demo/DemoMailbox.h"
#include "ui/DesktopProgram.h"
#include "ui/MainWindow.h"

class QWidget;

namespace sorvane::test {

// What the README's pictures show: the desktop program, offscreen, on the
// demo mailbox in a temporary data folder, after its first check.
class CheckedDemo {
 public:
  // False, with the reason on stderr, when the mailbox or the program could
  // not start.
  bool Start();
  ui::DesktopProgram& program() { return *program_; }
  ui::MainWindow& window() { return *program_->window(); }
  // Selects the first message whose subject holds `subject` in the list.
  std::optional<app::MessageKey> Select(const QString& subject);
  // Lets the windows draw for `rounds` short turns.
  static void Pump(int rounds);
  // Saves the picture of `widget` as `file`, named from the folder the
  // program started in; true when it was saved.
  bool Save(QWidget& widget, const QString& file);

 private:
  std::filesystem::path started_ = std::filesystem::current_path();
  demo::DemoMailbox demo_;
  std::unique_ptr<ui::DesktopProgram> program_;
};

}  // namespace sorvane::test
