#pragma once

#include <QColor>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <vector>

namespace sorvane::ui {

// The text colour that stays readable on a row of colour `background`:
// black on white; otherwise decided by the red and blue parts, so that red
// rows get black text and green or dark blue rows white text.
QColor ContrastColour(const QColor& background);

// A list of whole rows over any table model. The model colours a row through
// Qt::BackgroundRole (text then in the contrast colour) and may set the text
// colour itself through Qt::ForegroundRole. Selected rows show blue with
// yellow text; a disabled list is grey. A click on a column title sorts by
// that column case-insensitively (by SortKeyRole where the model gives one):
// a second click on the sorted column reverses the order, a click on another
// column keeps the direction. Rows that compare equal keep their order of
// before the sort. Until the first sort the rows are in the model's order.
class ColourListView : public QTableView {
  Q_OBJECT

 public:
  // What a column sorts by when its text would not do (a date, a number).
  static constexpr int SortKeyRole = Qt::UserRole + 0x400;

  explicit ColourListView(QWidget* parent = nullptr);

  // The model shown; not owned.
  void SetSourceModel(QAbstractItemModel* model);
  QAbstractItemModel* sourceModel() const { return proxy_.sourceModel(); }

  void SortBy(int column, Qt::SortOrder order);
  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }

  // The model's row shown at `row`, or -1.
  int SourceRow(int row) const;
  // The model's rows of the selected rows, top to bottom as shown.
  std::vector<int> SelectedSourceRows() const;

 private:
  class SortProxy : public QSortFilterProxyModel {
   protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  };

  void HeaderClicked(int column);

  SortProxy proxy_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace sorvane::ui
