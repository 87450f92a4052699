/*
 * Keeps a bin selector box and a fixed fifteen-row list in step. List rows map to bins through the
 * model's BinAtRow, BinNameRow and BinCountRow. A user's choice in either widget is reported
 * through binChosen, while SetBin moves both widgets without emitting anything.
 */
#include "ui/BinsPanel.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sorvane::ui {
namespace {

// Rows 0 to 14; the last bin's count row is the last row.
constexpr int kRowCount = 15;

QString NewJunkText(int count) { return QStringLiteral("New Junk (%1)").arg(count); }

}  // namespace

BinsPanel::BinsPanel(QWidget* parent) : QWidget(parent), selector_(new QComboBox), list_(new QListWidget) {
  selector_->setObjectName("binSelector");
  selector_->setToolTip("Show the messages of one category");
  // The box's index is the bin's enum value, which the activated handler casts back.
  for (int bin = 0; bin < model::kBinCount; ++bin)
    selector_->addItem(QString::fromLatin1(model::BinName(static_cast<model::Bin>(bin))));

  list_->setObjectName("binsList");
  list_->setToolTip("Categories");
  for (int row = 0; row < kRowCount; ++row) {
    auto* item = new QListWidgetItem(list_);
    const std::optional<model::Bin> bin = model::BinAtRow(row);
    // Rows with no bin are spacers. With no flags they cannot be selected, and ChooseRow ignores
    // them.
    if (!bin) {
      item->setFlags(Qt::NoItemFlags);
    } else if (row == model::BinNameRow(*bin)) {
      item->setText(QString::fromLatin1(model::BinName(*bin)));
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
  }
  // Fills the count rows at once from an empty BinCounts.
  SetCounts({});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(selector_);
  layout->addWidget(list_);

  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ChooseRow(list_->row(item)); });
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { ChooseRow(list_->row(item)); });
  // activated fires only on a user's choice, not on setCurrentIndex, so SetBin's changes never
  // come back through here.
  connect(selector_, &QComboBox::activated, this, [this](int index) { emit binChosen(static_cast<model::Bin>(index)); });
}

void BinsPanel::ChooseRow(int row) {
  const std::optional<model::Bin> bin = model::BinAtRow(row);
  if (!bin) return;
  // Both widgets are moved first, so the box follows a list click before binChosen goes out.
  SetBin(*bin);
  emit binChosen(*bin);
}

void BinsPanel::SetBin(model::Bin bin) {
  // The blockers silence both widgets while they are moved, so a change made in code cannot loop
  // back into a choice.
  const QSignalBlocker blockSelector(selector_);
  const QSignalBlocker blockList(list_);
  selector_->setCurrentIndex(static_cast<int>(bin));
  list_->setCurrentRow(model::BinNameRow(bin));
}

void BinsPanel::SetCounts(const model::BinCounts& counts) {
  // Five bins show their number in a count row. New Junk instead has its count inside its name
  // row, written below.
  const std::pair<model::Bin, int> rows[] = {
      {model::Bin::AllMessages, counts.total}, {model::Bin::Accepted, counts.accepted},
      {model::Bin::AllJunk, counts.junk},      {model::Bin::Unmarked, counts.unmarked},
      {model::Bin::Deleted, counts.deleted},
  };
  for (const auto& [bin, count] : rows) list_->item(model::BinCountRow(bin))->setText(QString::number(count));
  list_->item(model::BinNameRow(model::Bin::NewJunk))->setText(NewJunkText(counts.newJunk));
}

}  // namespace sorvane::ui
