#pragma once

#include <QDialog>

#include "app/Engine.h"
#include "app/QuarantineListModel.h"
#include "app/UserInterface.h"

class QPushButton;

namespace sorvane::ui {

class ColourListView;

// "Quarantined Messages": the quarantine index, newest first, coloured by
// category and sorted by a clicked column. A double click shows the copy in
// the message window's quarantined view; "Restore Message to Mailbox" mails
// the selected copies back to their accounts over SMTP; "Permanently Delete
// Message" deletes them with their index lines, without asking; "Select
// All" / "Deselect All" selects every row or none.
class QuarantineViewer : public QDialog {
  Q_OBJECT

 public:
  QuarantineViewer(app::Engine& engine, app::UserInterface& ui, QWidget* parent = nullptr);

  void RestoreSelected();
  void DeleteSelected();
  void SelectAllOrNone();
  // Shows the copy of the shown row `row`.
  void ViewRow(int row);
  // Reads the index again.
  void Reload();

  ColourListView* list() const { return list_; }
  app::QuarantineListModel& model() { return model_; }
  QPushButton* selectButton() const { return select_; }
  QPushButton* restoreButton() const { return restore_; }
  QPushButton* deleteButton() const { return delete_; }

 private:
  void UpdateSelectCaption();
  std::vector<mail::QuarantineEntry> SelectedEntries() const;

  app::Engine& engine_;
  app::UserInterface& ui_;
  app::QuarantineListModel model_;
  ColourListView* list_ = nullptr;
  QPushButton* restore_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* select_ = nullptr;
  // Set while the list is filled or selected as a whole.
  bool busy_ = false;
};

}  // namespace sorvane::ui
