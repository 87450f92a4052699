#pragma once

#include <QDialog>

#include "app/ChecksumListModel.h"

namespace sorvane::ui {

class ColourListView;

// The junk checksums learned from tagged mail: a sortable list with
// "Delete" (through the list operation, so the messages with a deleted
// checksum are classified afresh) and "OK". Checksums come from messages
// only, so there is nothing to add by hand.
class ChecksumEditor : public QDialog {
  Q_OBJECT

 public:
  ChecksumEditor(model::ListStore& store, QWidget* parent = nullptr);

  // Deletes the selected checksums after asking.
  void DeleteSelected();

  ColourListView* view() const { return view_; }

 private:
  model::ListStore& store_;
  app::ChecksumListModel model_;
  ColourListView* view_;
};

}  // namespace sorvane::ui
