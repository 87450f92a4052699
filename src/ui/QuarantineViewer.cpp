/*
 * Shows the quarantine index in a sortable, coloured list and turns its buttons into restore,
 * delete and select actions on the selected rows. The list's model is built from the configured
 * quarantine path. Each action maps view rows to model rows, then acts on those entries through a
 * QuarantineStore opened on the same path. Afterwards it calls Reload so the model rereads the
 * index. The busy_ flag is raised around reloads and whole-list selection, so the selectionChanged
 * handler leaves the Select button's caption alone; the caption is set once afterwards.
 */
#include "ui/QuarantineViewer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MailSettings.h"
#include "app/QtSmtpSender.h"
#include "common/BoxKind.h"
#include "mail/QuarantineStore.h"
#include "mail/RestoreMessages.h"
#include "ui/ColourListView.h"
#include "ui/CommandWindows.h"
#include "ui/MessageBoxes.h"
#include "ui/MessageWindow.h"
#include "ui/WaitCursor.h"

namespace sorvane::ui {
namespace {

using Column = app::QuarantineListModel::Column;

// Starting widths in column order; the array is sized by ColumnCount, so an added column needs a
// width here.
constexpr int kWidths[Column::ColumnCount] = {90, 90, 150, 170, 330, 90, 150};

// With autoDefault off, none of these buttons becomes the dialog's default when it gets focus, so
// Enter does not press it.
QPushButton* Button(const QString& caption, const char* name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// model_ is built in the initializer list from the quarantine path before the view is given it as
// its source model.
QuarantineViewer::QuarantineViewer(app::Engine& engine, app::UserInterface& ui, QWidget* parent)
    : QDialog(parent), engine_(engine), ui_(ui), model_(engine.config().quarantinePath) {
  setObjectName("quarantineViewer");
  setWindowTitle("Quarantined Messages");
  list_ = new ColourListView;
  list_->setObjectName("quarantineList");
  list_->SetSourceModel(&model_);
  for (int column = 0; column < Column::ColumnCount; ++column) list_->setColumnWidth(column, kWidths[column]);

  auto* close = Button("Close", "closeButton");
  restore_ = Button("Restore Message to Mailbox", "restoreButton");
  delete_ = Button("Permanently Delete Message", "deleteButton");
  select_ = Button("Select All", "selectButton");
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(restore_, &QPushButton::clicked, this, &QuarantineViewer::RestoreSelected);
  connect(delete_, &QPushButton::clicked, this, &QuarantineViewer::DeleteSelected);
  connect(select_, &QPushButton::clicked, this, &QuarantineViewer::SelectAllOrNone);
  // The view passes its own row, which may be sorted; ViewRow maps it back to the model.
  connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { ViewRow(index.row()); });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!busy_) UpdateSelectCaption();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(select_);
  buttons->addStretch();
  buttons->addWidget(restore_);
  buttons->addWidget(delete_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(1000, 520);
  // Nothing emits selectionChanged for the empty start, so the caption is set here once.
  UpdateSelectCaption();
}

// Resetting the model can change the selection; busy_ keeps the caption handler quiet until the
// reload is done.
void QuarantineViewer::Reload() {
  busy_ = true;
  model_.Reload();
  busy_ = false;
  UpdateSelectCaption();
}

void QuarantineViewer::UpdateSelectCaption() {
  select_->setText(list_->selectionModel()->hasSelection() ? "Deselect All" : "Select All");
}

// Entries are stored by value, so the vector stays usable after a later Reload replaces the
// model's rows.
std::vector<mail::QuarantineEntry> QuarantineViewer::SelectedEntries() const {
  std::vector<mail::QuarantineEntry> entries;
  for (int row : list_->SelectedSourceRows()) entries.push_back(model_.EntryAt(row));
  return entries;
}

// Any selection is cleared; with none, every row is selected. The wait cursor's scope ends before
// the caption is updated.
void QuarantineViewer::SelectAllOrNone() {
  busy_ = true;
  {
    WaitCursor wait;
    if (list_->selectionModel()->hasSelection()) {
      list_->clearSelection();
    } else {
      list_->selectAll();
    }
  }
  busy_ = false;
  UpdateSelectCaption();
}

void QuarantineViewer::RestoreSelected() {
  const std::vector<mail::QuarantineEntry> selected = SelectedEntries();
  // An empty selection returns before the store is locked or an SMTP sender is built.
  if (selected.empty()) return;
  const store::AppConfig& config = engine_.config();
  std::vector<std::string> addresses;
  {
    // The lock is held only while the account addresses are copied, not during the slower sending.
    auto lock = engine_.store().Lock();
    for (const model::MailAccount& account : engine_.store().accounts) addresses.push_back(account.address);
  }
  mail::QuarantineStore store(config.quarantinePath);
  app::QtSmtpSender sender(app::SmtpSettingsOf(config), ui_, ui_, &store, app::TransportOptionsOf(config));
  // The command window's callback reloads the list from inside the restore.
  WidgetCommandWindow window(this, [this] { Reload(); });
  {
    WaitCursor wait;
    mail::RestoreSelected(selected, addresses, config.smtpServer, sender, ui_, window);
  }
  Reload();
}

// Deletes without asking. processEvents between entries lets the UI repaint; an empty selection
// still reloads.
void QuarantineViewer::DeleteSelected() {
  const std::vector<mail::QuarantineEntry> selected = SelectedEntries();
  mail::QuarantineStore store(engine_.config().quarantinePath);
  for (const mail::QuarantineEntry& entry : selected) {
    store.UpdateQuarantineEntry(entry.path, true, "");
    QCoreApplication::processEvents();
  }
  Reload();
}

void QuarantineViewer::ViewRow(int row) {
  const int sourceRow = list_->SourceRow(row);
  // A negative source row means the view row has no model row, so nothing opens.
  if (sourceRow < 0) return;
  const mail::QuarantineEntry entry = model_.EntryAt(sourceRow);
  MessageWindow window(engine_, ui_, entry.path, this);
  if (!window.opened()) {
    ShowMessageBox(this, "Could not open Message", "Error", common::BoxButtons::Ok);
    return;
  }
  const std::string before = window.category();
  window.exec();
  const std::string after = window.category();
  // Only what the user changed goes into the index: the copy's own
  // classification would otherwise overwrite "Restored".
  if (after != before)
    mail::QuarantineStore(engine_.config().quarantinePath).UpdateQuarantineEntry(entry.path, false,
                                                                                 after.empty() ? "-" : after);
  // Reloads even when the category was unchanged.
  Reload();
}

}  // namespace sorvane::ui
