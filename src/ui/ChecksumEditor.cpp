/*
 * Lists the store's junk checksums through a ChecksumListModel shown in a sortable colour list
 * view, first sorted by its Last column in descending order. The selected checksums are deleted
 * after a confirmation.
 */
#include "ui/ChecksumEditor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/BoxKind.h"
#include "filter/Lists.h"
#include "ui/ColourListView.h"
#include "ui/MessageBoxes.h"

namespace sorvane::ui {

using Column = app::ChecksumListModel::Column;

ChecksumEditor::ChecksumEditor(model::ListStore& store, QWidget* parent)
    : QDialog(parent), store_(store), model_(store) {
  setWindowTitle("Checksum List");
  view_ = new ColourListView;
  view_->SetSourceModel(&model_);
  view_->setColumnWidth(Column::Checksum, 110);
  view_->setColumnWidth(Column::From, 200);
  view_->setColumnWidth(Column::Subject, 260);
  auto* remove = new QPushButton("Delete");
  auto* ok = new QPushButton("OK");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(remove);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
  resize(700, 480);
  connect(remove, &QPushButton::clicked, this, &ChecksumEditor::DeleteSelected);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  view_->SortBy(Column::Last, Qt::DescendingOrder);
}

void ChecksumEditor::DeleteSelected() {
  std::vector<int32_t> checksums;
  // The view's selected rows are mapped to source rows, so the right checksums are taken however
  // the view is sorted.
  for (int row : view_->SelectedSourceRows()) checksums.push_back(model_.ChecksumAt(row));
  if (checksums.empty()) return;
  const std::string question = checksums.size() > 1
                                   ? std::string("Are you sure you want to delete the selected entries?")
                                   : "Are you sure you want to delete '" + std::to_string(checksums.front()) + "'?";
  if (ShowMessageBox(this, question, "Warning", common::BoxButtons::YesNo) != common::BoxAnswer::Yes) return;
  {
    auto lock = store_.Lock();
    // All removals run under a single lock; the model is then reloaded from the store and the
    // selection cleared.
    for (int32_t checksum : checksums) filter::RemoveChecksum(store_, checksum);
  }
  view_->clearSelection();
  model_.Reload();
}

}  // namespace sorvane::ui
