/*
 * Shows any table model as whole coloured rows through a sorting proxy. The constructor puts
 * SortProxy between the view and the model and sets the selection and disabled colours.
 * ColourRowDelegate picks readable text for each coloured row, and header clicks go through
 * HeaderClicked into SortBy. The row numbers the view works with are proxy rows, so SourceRow and
 * SelectedSourceRows map them back to the model's rows once the list is sorted.
 */
#include "ui/ColourListView.h"

#include <algorithm>

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace sorvane::ui {
namespace {

const QColor kSelectedBackground(0, 0, 255);
const QColor kSelectedText(255, 255, 0);
const QColor kDisabledBackground(160, 160, 160);

// Gives a coloured row the text colour that stays readable on it, unless the
// model chose one.
class ColourRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The base call first fills backgroundBrush and the palette from the model's roles. The text
  // colour is replaced only when the row is not selected (the selection palette applies then), the
  // model gave no foreground colour, and a background brush is set.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->state & QStyle::State_Selected) return;
    if (index.data(Qt::ForegroundRole).isValid()) return;
    if (option->backgroundBrush.style() == Qt::NoBrush) return;
    option->palette.setColor(QPalette::Text, ContrastColour(option->backgroundBrush.color()));
  }
};

}  // namespace

// Pure white gets black. Otherwise, blue above 128 gives white only when red is also above 128,
// and blue of 128 or less gives white only when red is 128 or less. Examples: (255,0,0) has blue 0
// and red 255, so black; (0,128,0) and (0,0,128) have red 0 and blue at most 128, so white.
QColor ContrastColour(const QColor& background) {
  const QColor white(255, 255, 255);
  const QColor black(0, 0, 0);
  const QColor rgb = background.toRgb();
  if (rgb.red() == 255 && rgb.green() == 255 && rgb.blue() == 255) return black;
  if (rgb.blue() > 128) return rgb.red() > 128 ? white : black;
  return rgb.red() <= 128 ? white : black;
}

// When either side lacks a sort key, both sides fall back to display text, so the two values
// compared always come from the same role. If either value is a string, the comparison is
// case-insensitive text; otherwise QVariant::compare decides, and unordered pairs count as not
// less.
bool ColourListView::SortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  QVariant a = left.data(SortKeyRole);
  QVariant b = right.data(SortKeyRole);
  if (!a.isValid() || !b.isValid()) {
    a = left.data(Qt::DisplayRole);
    b = right.data(Qt::DisplayRole);
  }
  if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
  return QVariant::compare(a, b) == QPartialOrdering::Less;
}

ColourListView::ColourListView(QWidget* parent) : QTableView(parent) {
  // Keeps the current sort applied when the model's rows or data change.
  proxy_.setDynamicSortFilter(true);
  setModel(&proxy_);
  setItemDelegate(new ColourRowDelegate(this));
  setSelectionBehavior(SelectRows);
  setSelectionMode(ExtendedSelection);
  setEditTriggers(NoEditTriggers);
  setWordWrap(false);
  setShowGrid(false);
  verticalHeader()->hide();
  // Six pixels above the font height give each row its spacing.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setSectionsClickable(true);
  // The indicator stays hidden until SortBy is given a column of 0 or more.
  horizontalHeader()->setSortIndicatorShown(false);

  QPalette colours = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, kSelectedBackground);
    colours.setColor(group, QPalette::HighlightedText, kSelectedText);
  }
  colours.setColor(QPalette::Disabled, QPalette::Base, kDisabledBackground);
  setPalette(colours);

  // This fires only because the sections were made clickable above.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ColourListView::HeaderClicked);
}

void ColourListView::SetSourceModel(QAbstractItemModel* model) { proxy_.setSourceModel(model); }

// A column of -1 returns the proxy to the model's own order and hides the indicator.
void ColourListView::SortBy(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  proxy_.sort(column, order);
  horizontalHeader()->setSortIndicatorShown(column >= 0);
  horizontalHeader()->setSortIndicator(column, order);
}

// Clicking the sorted column flips its direction. Another column takes the current direction,
// which is ascending before any sort.
void ColourListView::HeaderClicked(int column) {
  if (column == sortColumn_)
    SortBy(column, sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
  else
    SortBy(column, sortOrder_);
}

int ColourListView::SourceRow(int row) const {
  if (row < 0 || row >= proxy_.rowCount()) return -1;
  // Column 0 stands for the whole row, since selection and mapping work on rows.
  return proxy_.mapToSource(proxy_.index(row, 0)).row();
}

// The selected rows are sorted by their shown position before mapping, so the result follows the
// display order and not the order in which they were selected.
std::vector<int> ColourListView::SelectedSourceRows() const {
  std::vector<int> shown;
  for (const QModelIndex& index : selectionModel()->selectedRows()) shown.push_back(index.row());
  std::sort(shown.begin(), shown.end());
  std::vector<int> rows;
  for (int row : shown) rows.push_back(SourceRow(row));
  return rows;
}

}  // namespace sorvane::ui
