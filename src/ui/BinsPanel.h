#pragma once

#include <QWidget>

#include "model/Bins.h"

class QComboBox;
class QListWidget;

namespace sorvane::ui {

// The bins list ("Categories": a name row and a count row per bin, "New Junk
// (%d)" in one row, empty rows between) and the bin selector box above it.
// Clicking a row of a bin or choosing it in the box emits binChosen; an
// empty row changes nothing.
class BinsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit BinsPanel(QWidget* parent = nullptr);

  // Shows `bin` as the current one in both (emits nothing).
  void SetBin(model::Bin bin);
  void SetCounts(const model::BinCounts& counts);
  QListWidget* list() const { return list_; }
  QComboBox* selector() const { return selector_; }

 signals:
  void binChosen(model::Bin bin);

 private:
  void ChooseRow(int row);

  QComboBox* selector_;
  QListWidget* list_;
};

}  // namespace sorvane::ui
