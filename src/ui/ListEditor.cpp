/*
 * Edits one address list, or the contacts, through the app list operations. Each change runs under
 * the store's lock and then calls Refill, which reloads the model and reselects an entry by its
 * text. Rows are matched by text rather than by row number because a reload can reorder them. The
 * view sorts over the model, so a view row is always turned into a model row with SourceRow before
 * the model is read. The buttons, the find field and a double-click lead into the same public
 * methods that callers can use directly.
 */
#include "ui/ListEditor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AccountChecks.h"
#include "common/BoxKind.h"
#include "ui/ColourListView.h"
#include "ui/FieldText.h"
#include "ui/MessageBoxes.h"

namespace sorvane::ui {
namespace {

using Column = app::AddressListModel::Column;

// Contacts, and any value the switch does not name, fall through to the "Contacts" title.
const char* Title(app::EditedList list) {
  switch (list) {
    case app::EditedList::Friends:
      return "Friends List";
    case app::EditedList::Blacklist:
      return "Blacklist";
    case app::EditedList::Whitelist:
      return "Whitelist";
    case app::EditedList::Urls:
      return "URL List";
    case app::EditedList::Contacts:
      break;
  }
  return "Contacts";
}

}  // namespace

ListEditor::ListEditor(model::ListStore& store, app::EditedList list, QWidget* parent)
    : QDialog(parent), store_(store), list_(list), model_(store, list) {
  setWindowTitle(Title(list));
  setObjectName("listEditor");
  // Contacts show the address column only, hide the Edit button and label their buttons Remove and
  // Close.
  const bool contacts = list == app::EditedList::Contacts;
  view_ = new ColourListView;
  view_->SetSourceModel(&model_);
  view_->horizontalHeader()->setStretchLastSection(false);
  if (contacts) {
    for (int column : {Column::Name, Column::Domain, Column::Count, Column::Added, Column::Last})
      view_->setColumnHidden(column, true);
    view_->setColumnWidth(Column::Address, 200);
  } else {
    // URL lists have no name column: it is hidden with width 0, and the domain column takes the
    // space (240 instead of 120).
    view_->setColumnWidth(Column::Name, app::HoldsUrls(list) ? 0 : 120);
    view_->setColumnHidden(Column::Name, app::HoldsUrls(list));
    view_->setColumnWidth(Column::Domain, app::HoldsUrls(list) ? 240 : 120);
    view_->setColumnWidth(Column::Address, 250);
    view_->setColumnWidth(Column::Count, 50);
  }
  find_ = new QLineEdit;
  find_->setPlaceholderText("Find");
  find_->setClearButtonEnabled(true);
  auto* add = new QPushButton("Add");
  auto* edit = new QPushButton("Edit");
  auto* remove = new QPushButton(contacts ? "Remove" : "Delete");
  auto* ok = new QPushButton(contacts ? "Close" : "OK");
  edit->setVisible(!contacts);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(find_, 1);
  for (QPushButton* button : {add, edit, remove, ok}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
  resize(contacts ? 320 : 700, 480);

  connect(add, &QPushButton::clicked, this, &ListEditor::Add);
  connect(edit, &QPushButton::clicked, this, &ListEditor::Edit);
  connect(remove, &QPushButton::clicked, this, &ListEditor::DeleteSelected);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Return in the find field searches on from the row after the current one, so pressing it again
  // moves to the next match.
  connect(find_, &QLineEdit::returnPressed, this, [this] { FindNext(find_->text()); });
  // Double-click editing is left out for contacts, whose Edit button is hidden.
  if (!contacts) connect(view_, &QAbstractItemView::doubleClicked, this, &ListEditor::Edit);
  // Contacts sort by address because their name column is hidden.
  view_->SortBy(contacts ? Column::Address : Column::Name, Qt::DescendingOrder);
}

// Shows the problem from FieldProblem in an error box and returns true only when FieldProblem
// returned nothing.
bool ListEditor::Storable(const std::string& text) {
  // The list files keep one entry a line.
  const std::string problem = app::FieldProblem("The entry", text);
  if (!problem.empty()) ShowMessageBox(this, problem, "Error", common::BoxButtons::Ok);
  return problem.empty();
}

// Texts come from model rows, mapped from the view's selected rows, so they name entries whatever
// the sort order is.
std::vector<std::string> ListEditor::SelectedTexts() const {
  std::vector<std::string> texts;
  for (int row : view_->SelectedSourceRows()) texts.push_back(model_.TextAt(row));
  return texts;
}

void ListEditor::Refill(const std::string& select) {
  // The selection is read before the reload, while the rows still mean the same entries.
  const std::vector<std::string> selected = SelectedTexts();
  // A given `select` wins; otherwise the first selected entry is kept, and with neither nothing is
  // reselected.
  const std::string keep = !select.empty() ? select : selected.empty() ? std::string() : selected.front();
  const int top = view_->rowAt(0);
  model_.Reload();
  // Scrolls back to the row that was at the top, clamped to the new row count: top 40 with 30 rows
  // left scrolls to row 29.
  if (top >= 0) view_->scrollTo(view_->model()->index(std::min(top, view_->model()->rowCount() - 1), 0),
                                QAbstractItemView::PositionAtTop);
  if (keep.empty()) return;
  // Linear scan over the view rows; the first row whose model text equals `keep` is selected and
  // shown.
  for (int row = 0; row < view_->model()->rowCount(); ++row) {
    if (model_.TextAt(view_->SourceRow(row)) != keep) continue;
    view_->selectRow(row);
    view_->scrollTo(view_->model()->index(row, 0));
    return;
  }
}

void ListEditor::AddEntry(const QString& name, const QString& text) {
  const std::string entry = FieldBytes(text.trimmed());
  // A blank entry is dropped without a message; a text the list files can't keep gets an error
  // box.
  if (entry.empty() || !Storable(entry)) return;
  std::string added;
  {
    auto lock = store_.Lock();
    model::AddressList& entries = app::ListOf(store_, list_);
    // Whether anything was added is read from the list growing. A duplicate or refused entry
    // leaves `added` empty, so Refill keeps the old selection.
    const size_t before = entries.size();
    app::AddToList(store_, list_, entry);
    if (entries.size() > before) {
      // The name goes on the front entry, where this code takes the new entry to be.
      entries.front().name = FieldBytes(name.trimmed());
      added = entries.front().text;
    }
  }
  // Refill runs after the lock's scope has ended.
  Refill(added);
}

// Only the first selected entry changes. Refill runs even when the edit fails, and then tries to
// select the new text.
bool ListEditor::EditSelected(const QString& name, const QString& text) {
  const std::vector<std::string> selected = SelectedTexts();
  if (selected.empty() || !Storable(FieldBytes(text.trimmed()))) return false;
  bool edited;
  {
    auto lock = store_.Lock();
    edited = app::EditListEntry(store_, list_, selected.front(), FieldBytes(name.trimmed()), FieldBytes(text));
  }
  Refill(FieldBytes(text.trimmed()));
  return edited;
}

void ListEditor::DeleteSelected() {
  const std::vector<std::string> selected = SelectedTexts();
  if (selected.empty()) return;
  // Contacts always name the first selected entry. Other lists name it only when it is the single
  // entry selected.
  const std::string question =
      list_ == app::EditedList::Contacts ? "Are you sure you want to delete this contact '" + selected.front() + "'?"
      : selected.size() > 1              ? std::string("Are you sure you want to delete the selected entries?")
                                         : "Are you sure you want to delete '" + selected.front() + "'?";
  if (ShowMessageBox(this, question, "Warning", common::BoxButtons::YesNo) != common::BoxAnswer::Yes) return;
  {
    auto lock = store_.Lock();
    // All selected entries are removed under one lock.
    for (const std::string& text : selected) app::RemoveFromList(store_, list_, text);
  }
  // With the selection cleared, Refill has no entry to reselect and does not look for a deleted
  // one.
  view_->clearSelection();
  Refill();
}

void ListEditor::Add() {
  // Opens with empty fields. Cancel adds nothing.
  EditAddressDialog dialog({}, {}, this);
  if (dialog.exec() == QDialog::Accepted) AddEntry(dialog.name(), dialog.address());
}

void ListEditor::Edit() {
  const std::vector<int> rows = view_->SelectedSourceRows();
  if (rows.empty()) return;
  // The dialog is filled from the first selected row, with its stored bytes turned into display
  // text.
  EditAddressDialog dialog(FieldText(model_.NameAt(rows.front())), FieldText(model_.TextAt(rows.front())), this);
  if (dialog.exec() == QDialog::Accepted) EditSelected(dialog.name(), dialog.address());
}

bool ListEditor::FindNext(const QString& text) {
  const int rows = view_->model()->rowCount();
  if (text.isEmpty() || rows == 0) return false;
  // With no current row the search starts at row 0. The current row itself is checked last: with 5
  // rows and current row 3, the order is 4, 0, 1, 2, 3.
  const int current = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
  for (int step = 1; step <= rows; ++step) {
    const int row = (current + step) % rows;
    const int source = view_->SourceRow(row);
    // Matches the entry's text or its name, case-insensitively.
    if (FieldText(model_.TextAt(source)).contains(text, Qt::CaseInsensitive) ||
        FieldText(model_.NameAt(source)).contains(text, Qt::CaseInsensitive)) {
      view_->selectRow(row);
      view_->scrollTo(view_->model()->index(row, 0));
      return true;
    }
  }
  return false;
}

EditAddressDialog::EditAddressDialog(const QString& name, const QString& address, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Edit Address");
  name_ = new QLineEdit(name);
  address_ = new QLineEdit(address);
  auto* form = new QFormLayout(this);
  form->addRow("Name", name_);
  form->addRow("Address", address_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString EditAddressDialog::name() const { return name_->text(); }
QString EditAddressDialog::address() const { return address_->text(); }

}  // namespace sorvane::ui
