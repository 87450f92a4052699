// The colour list: readable text on coloured rows, selection and disabled
// colours, and sorting by clicked column titles.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTest>

#include "ui/ColourListView.h"

namespace sorvane::ui {
namespace {

// ContrastColour has to give exactly the listed black or white for each background; the case name
// is printed with any failure.
TEST(ColourListViewTest, TextOnAColouredRowTakesTheContrastColour) {
  const QColor black(0, 0, 0), white(255, 255, 255);
  struct Case {
    const char* name;
    QColor background;
    QColor text;
  } cases[] = {
      {"red", QColor(255, 0, 0), black},
      {"green", QColor(0, 127, 0), white},
      {"white", white, black},
      {"pale blue, red above the middle", QColor(200, 200, 255), white},
      {"dark blue", QColor(0, 0, 255), black},
      {"yellow", QColor(255, 255, 0), black},
      {"grey at the middle", QColor(128, 128, 128), white},
  };
  for (const Case& c : cases) EXPECT_EQ(ContrastColour(c.background), c.text) << c.name;
}

// Rows: name, count; the count sorts by its number through SortKeyRole.
QStandardItemModel* MakeModel(QObject* parent) {
  // The caller's object is the parent, so it deletes the model; "Alpha" and "alpha", and the
  // repeated counts, are there to show how ties sort.
  auto* model = new QStandardItemModel(0, 2, parent);
  model->setHorizontalHeaderLabels({"Name", "Count"});
  const std::pair<const char*, int> rows[] = {{"bravo", 10}, {"Alpha", 2}, {"charlie", 2}, {"alpha", 10}};
  for (const auto& [name, count] : rows) {
    auto* nameItem = new QStandardItem(name);
    auto* countItem = new QStandardItem(QString::number(count));
    countItem->setData(count, ColourListView::SortKeyRole);
    model->appendRow({nameItem, countItem});
  }
  return model;
}

QStringList Names(const ColourListView& view) {
  QStringList names;
  // Reads column 0 through the view's own model, so the names come in sorted display order, not
  // source order.
  for (int row = 0; row < view.model()->rowCount(); ++row) names << view.model()->index(row, 0).data().toString();
  return names;
}

TEST(ColourListViewTest, ClickedTitlesSortAndReverseWhileEqualRowsKeepTheirOrder) {
  ColourListView view;
  QStandardItemModel* model = MakeModel(&view);
  view.SetSourceModel(model);
  view.resize(300, 200);
  view.show();
  EXPECT_EQ(Names(view), QStringList({"bravo", "Alpha", "charlie", "alpha"})) << "the model's order before a sort";

  auto click = [&](int column) {
    QHeaderView* header = view.horizontalHeader();
    // Clicks the middle of the section in viewport coordinates, so a scrolled header still hits
    // the right column.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  };
  click(0);
  // Rows with equal keys keep their source order, so "Alpha" (source row 1) stays before "alpha"
  // (row 3), even after the descending click, which is therefore not a plain reversal.
  EXPECT_EQ(Names(view), QStringList({"Alpha", "alpha", "bravo", "charlie"})) << "without regard to case";
  click(0);
  EXPECT_EQ(view.sortOrder(), Qt::DescendingOrder);
  EXPECT_EQ(Names(view), QStringList({"charlie", "bravo", "Alpha", "alpha"}));
  click(1);
  EXPECT_EQ(view.sortOrder(), Qt::DescendingOrder) << "another column keeps the direction";
  // Before this click the order is charlie, bravo, Alpha, alpha; a stable descending sort by count
  // puts the 10s first (bravo, alpha), then the 2s (charlie, Alpha).
  EXPECT_EQ(Names(view), QStringList({"bravo", "alpha", "charlie", "Alpha"}))
      << "10 before 2, as numbers; equal counts in their order of before";

  view.selectRow(3);
  // Shown row 3 is "Alpha", which sits at source row 1.
  EXPECT_EQ(view.SelectedSourceRows(), std::vector<int>{1});
  model->appendRow({new QStandardItem("delta"), new QStandardItem("99")});
  // The sort key arrives only after the row is appended, so the view must re-sort on this data
  // change as well for "delta" (99) to reach the top.
  model->item(4, 1)->setData(99, ColourListView::SortKeyRole);
  EXPECT_EQ(Names(view).front(), "delta") << "a new row takes its sorted place";
}

TEST(ColourListViewTest, PaintsRowColoursAndTheSelectionInBlue) {
  ColourListView view;
  auto* model = new QStandardItemModel(0, 1, &view);
  for (QColor colour : {QColor(255, 0, 0), QColor(), QColor(0, 127, 0)}) {
    auto* item = new QStandardItem("row");
    // The invalid QColor leaves row 1 without a background.
    if (colour.isValid()) item->setBackground(colour);
    model->appendRow(item);
  }
  view.SetSourceModel(model);
  view.resize(200, 150);
  view.show();
  view.selectRow(2);
  auto pixelOfRow = [&](int row) {
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(view.model()->index(row, 0));
    // Samples near the cell's right edge at mid-height, away from the "row" text drawn from the
    // left.
    return QColor(image.pixel(cell.right() - 2, cell.center().y()));
  };
  EXPECT_EQ(pixelOfRow(0), QColor(255, 0, 0));
  EXPECT_EQ(pixelOfRow(1), view.palette().color(QPalette::Base)) << "a row without colour keeps the list's own";
  EXPECT_EQ(pixelOfRow(2), QColor(0, 0, 255)) << "selected";
  view.setEnabled(false);
  view.clearSelection();
  // When the view is disabled and has no selection, the uncoloured row is painted flat grey
  // instead of the palette's Base colour.
  EXPECT_EQ(pixelOfRow(1), QColor(160, 160, 160)) << "disabled";
}

}  // namespace
}  // namespace sorvane::ui
