#pragma once

#include <QTableView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/MessageListModel.h"
#include "app/TagCommands.h"
#include "store/AppConfig.h"

namespace sorvane::ui {

// The message list: a table over the bins' filter of the message model.
// Rows are updated in place, so the selection and the scroll position stay
// through refreshes. A click on a column title sorts by it, a second click
// reverses the order; until the first click the rows stay in the order the
// messages arrived.
class MessageTable : public QTableView {
  Q_OBJECT

 public:
  MessageTable(app::MessageListModel& source, app::MessageFilterModel& filter, QWidget* parent = nullptr);

  // The record of a shown row, or none for a row out of range.
  std::optional<app::MessageKey> KeyAt(int row) const;
  // The shown row of a record, or -1.
  int RowOf(const app::MessageKey& key) const;
  // The current row's record (the one the preview shows), if any.
  std::optional<app::MessageKey> CurrentKey() const;
  // The selected rows' records, top to bottom.
  std::vector<app::MessageKey> SelectedKeys() const;
  // Makes `row` the only selected and the current row and scrolls to it; a
  // row out of range clears the selection.
  void SelectRow(int row);

  // Column widths as the settings keep them (in the positions of the saved
  // layout; -1 or 0 is a column's built-in width).
  void ApplyWidths(const std::array<int32_t, store::kColumnCount>& widths);
  void StoreWidths(std::array<int32_t, store::kColumnCount>& widths) const;
  // The reason column only when the user wants to see why a message was junked.
  void ShowReasons(bool shown);

 signals:
  // A row was double-clicked or Return was pressed on it.
  void viewRequested();
  void contextMenuWanted(const QPoint& globalPosition);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int BuiltInWidth(int column) const;

  app::MessageListModel& source_;
  app::MessageFilterModel& filter_;
};

}  // namespace sorvane::ui
