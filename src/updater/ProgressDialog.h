#pragma once

#include <QDialog>

#include <functional>

#include "updater/UpdaterHost.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace sorvane::updater {

// The "Updater" window of verbose mode: a status text, a progress bar and
// one button (Cancel, then Close). Enter asks for another update check; the
// button, Escape and closing the window cancel.
class ProgressDialog : public QDialog, public ProgressView {
 public:
  ProgressDialog(std::function<void()> onCancel, std::function<void()> onCheck);

  void SetStatusText(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetButtonCaption(const std::string& caption) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  std::function<void()> onCancel_;
  std::function<void()> onCheck_;
  QLabel* status_;
  QProgressBar* progress_;
  QPushButton* button_;
};

}  // namespace sorvane::updater
