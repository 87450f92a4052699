#pragma once

#include <QDialog>

#include "model/ListStore.h"
#include "store/AppConfig.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace sorvane::ui {

// "Advanced Configuration": the DNSBL servers ("Add", "Remove",
// "Activate"/"Disable", each at once on the store's list) and the e-mail
// program started instead of the desktop's, copied into the configuration
// on "Close".
class AdvancedDialog : public QDialog {
 public:
  AdvancedDialog(model::ListStore& store, store::AppConfig& config, QWidget* parent = nullptr);

  // The buttons' work. AddServer adds `zone` as an active server (asks for
  // one when empty); false when nothing was added.
  bool AddServer(const QString& zone = {});
  void RemoveServer();
  void ToggleServer();

  QTreeWidget* serverList() const { return servers_; }
  QPushButton* removeButton() const { return remove_; }
  QPushButton* activateButton() const { return activate_; }
  QLineEdit* mailProgramField() const { return program_; }
  // Whether the server list changed.
  bool changed() const { return changed_; }

 private:
  void Fill();
  void FollowSelection();
  // The id of the selected server; -1 when none is selected.
  int SelectedId() const;
  void done(int result) override;

  model::ListStore& store_;
  store::AppConfig& config_;
  QTreeWidget* servers_;
  QPushButton* remove_;
  QPushButton* activate_;
  QLineEdit* program_;
  bool changed_ = false;
};

}  // namespace sorvane::ui
