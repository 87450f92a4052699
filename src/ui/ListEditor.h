#pragma once

#include <QDialog>

#include "app/AddressListModel.h"
#include "app/ListEdits.h"

class QLineEdit;
class QPushButton;

namespace sorvane::ui {

class ColourListView;

// The editor of one address list (friends, blacklist, whitelist, URLs) and
// the "Contacts" window: the entries in a sortable colour list over a model,
// "Add", "Edit", "Delete" ("Remove" for contacts), a find field, and "OK"
// ("Close"). Every change goes through the list operations at once, so the
// messages held are re-marked. Opens sorted by the first column, descending.
class ListEditor : public QDialog {
  Q_OBJECT

 public:
  ListEditor(model::ListStore& store, app::EditedList list, QWidget* parent = nullptr);

  // The buttons' work without their dialogs: adds an entry (and names it),
  // changes the selected entry, deletes the selected entries (asking first).
  void AddEntry(const QString& name, const QString& text);
  bool EditSelected(const QString& name, const QString& text);
  void DeleteSelected();
  // Selects the next row after the current one whose name or text holds
  // `text` (case-insensitive), from the top again at the end; false when
  // none does.
  bool FindNext(const QString& text);

  ColourListView* view() const { return view_; }
  app::AddressListModel& model() { return model_; }
  QLineEdit* findField() const { return find_; }

 private:
  void Add();
  void Edit();
  // Reloads the rows, keeping the sort and the selected entry where it can.
  void Refill(const std::string& select = {});
  std::vector<std::string> SelectedTexts() const;
  // Whether the list files can keep the text; says why not.
  bool Storable(const std::string& text);

  model::ListStore& store_;
  app::EditedList list_;
  app::AddressListModel model_;
  ColourListView* view_;
  QLineEdit* find_;
};

// "Edit Address": the fields "Name" and "Address"; OK accepts them as they
// are (empty address: nothing to add).
class EditAddressDialog : public QDialog {
 public:
  EditAddressDialog(const QString& name, const QString& address, QWidget* parent = nullptr);
  QString name() const;
  QString address() const;
  QLineEdit* nameField() const { return name_; }
  QLineEdit* addressField() const { return address_; }

 private:
  QLineEdit* name_;
  QLineEdit* address_;
};

}  // namespace sorvane::ui
