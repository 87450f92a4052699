/*
 * Shows the filter model's rows as a read-only table and converts between shown rows and message
 * keys. KeyAt reads the account, number and uid roles from column 0 of a filtered row. RowOf finds
 * the record's source row and maps it through the filter. Column widths come from a built-in table
 * or from a saved array read through kSavedPosition, and the visible columns write theirs back to
 * that array. A double-click or Return emits viewRequested, and a right click emits
 * contextMenuWanted only while rows are shown.
 */
#include "ui/MessageTable.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHeaderView>

namespace sorvane::ui {
namespace {

using Column = app::MessageListModel::Column;

// Where each column's width is kept in the saved list of widths: the
// positions of the original layout (two hidden key columns first, the raw
// Date header as column 4), so the settings move between installations.
constexpr int kSavedPosition[Column::ColumnCount] = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};
// Indexed by model column, and used whenever a saved width is 0 or less.
constexpr int kBuiltInWidth[Column::ColumnCount] = {40, 125, 150, 190, 320, 50, 70, 100, 35, 100, 150, 220};
// The list shows a date as "03/10/25 08:02:45 +0100"; the column is made
// wide enough for that in the font at hand, so the time is not cut short.
constexpr const char* kDateSample = "00/00/00 00:00:00 +0000";
constexpr int kCellMargins = 16;

}  // namespace

// Only the Date column is measured in the current font. If the sample is 160 pixels wide, the
// column gets the larger of its built-in width and 176.
int MessageTable::BuiltInWidth(int column) const {
  if (column != Column::Date) return kBuiltInWidth[column];
  return std::max(kBuiltInWidth[column], fontMetrics().horizontalAdvance(kDateSample) + kCellMargins);
}

MessageTable::MessageTable(app::MessageListModel& source, app::MessageFilterModel& filter, QWidget* parent)
    : QTableView(parent), source_(source), filter_(filter) {
  setObjectName("messageList");
  setModel(&filter_);
  setSelectionBehavior(SelectRows);
  setSelectionMode(ExtendedSelection);
  setEditTriggers(NoEditTriggers);
  setWordWrap(false);
  setShowGrid(false);
  setAlternatingRowColors(false);
  verticalHeader()->hide();
  // Each row is one font line plus 6 pixels high.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  // With the indicator at -1, the sort that setSortingEnabled starts uses no column, so rows keep
  // the model's order until a title is clicked.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  setSortingEnabled(true);
  // Starting widths apply until ApplyWidths replaces them with saved ones.
  for (int column = 0; column < Column::ColumnCount; ++column) setColumnWidth(column, BuiltInWidth(column));
  connect(this, &QTableView::activated, this, [this] { emit viewRequested(); });
}

std::optional<app::MessageKey> MessageTable::KeyAt(int row) const {
  // A row outside the filter's current rows has no key.
  if (row < 0 || row >= filter_.rowCount()) return std::nullopt;
  const QModelIndex index = filter_.index(row, 0);
  return app::MessageKey{index.data(app::MessageListModel::AccountRole).toString().toStdString(),
                         index.data(app::MessageListModel::NumberRole).toInt(),
                         index.data(app::MessageListModel::UidRole).toString().toStdString()};
}

int MessageTable::RowOf(const app::MessageKey& key) const {
  // A record the filter hides maps to an invalid index, whose row() is -1. So the result is -1
  // both for an unknown record and for one filtered out.
  const int sourceRow = source_.RowOf(key);
  if (sourceRow < 0) return -1;
  return filter_.mapFromSource(source_.index(sourceRow, 0)).row();
}

std::optional<app::MessageKey> MessageTable::CurrentKey() const {
  const QModelIndex current = currentIndex();
  // A current index can remain after the selection was cleared. In that case there is no current
  // record.
  if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {})) return std::nullopt;
  return KeyAt(current.row());
}

std::vector<app::MessageKey> MessageTable::SelectedKeys() const {
  QModelIndexList rows = selectionModel()->selectedRows();
  // selectedRows() lists rows in the order they were selected, so they are sorted to give
  // top-to-bottom order.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<app::MessageKey> keys;
  for (const QModelIndex& index : rows)
    if (std::optional<app::MessageKey> key = KeyAt(index.row())) keys.push_back(*key);
  return keys;
}

void MessageTable::SelectRow(int row) {
  if (row < 0 || row >= filter_.rowCount()) {
    clearSelection();
    return;
  }
  const QModelIndex index = filter_.index(row, 0);
  // ClearAndSelect with Rows drops any earlier multi-selection and selects every column of the
  // row.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void MessageTable::ApplyWidths(const std::array<int32_t, store::kColumnCount>& widths) {
  for (int column = 0; column < Column::ColumnCount; ++column) {
    // A saved width of 0 or less means the column's built-in width.
    const int32_t saved = widths[kSavedPosition[column]];
    setColumnWidth(column, saved > 0 ? saved : BuiltInWidth(column));
  }
}

void MessageTable::StoreWidths(std::array<int32_t, store::kColumnCount>& widths) const {
  for (int column = 0; column < Column::ColumnCount; ++column) {
    // A hidden column reports a width of 0, so it is skipped. Its saved width stays as it was in
    // the array.
    if (isColumnHidden(column)) continue;
    widths[kSavedPosition[column]] = columnWidth(column);
  }
}

void MessageTable::ShowReasons(bool shown) { setColumnHidden(Column::Reason, !shown); }

void MessageTable::contextMenuEvent(QContextMenuEvent* event) {
  // With no rows shown, no menu is requested.
  if (filter_.rowCount() == 0) return;
  emit contextMenuWanted(event->globalPos());
}

}  // namespace sorvane::ui
