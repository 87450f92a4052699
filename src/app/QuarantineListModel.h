#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "mail/QuarantineIndex.h"

namespace sorvane::app {

// The quarantine index as the viewer lists it: one row per entry of
// Quarantine.lst, the newest (the last line) first, coloured by category.
// The entry's file path is not a column but PathRole of every cell.
class QuarantineListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Quarantined, Date, From, Address, Subject, Category, Account, ColumnCount };
  static constexpr int PathRole = Qt::UserRole + 1;

  // `folder` is the quarantine folder.
  explicit QuarantineListModel(std::string folder, QObject* parent = nullptr);

  // Reads the index again; an index that is missing or unreadable gives no rows.
  void Reload();
  // The entry of `row`; the row must exist.
  const mail::QuarantineEntry& EntryAt(int row) const { return entries_[row]; }
  const std::string& folder() const { return folder_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::string folder_;
  std::vector<mail::QuarantineEntry> entries_;
};

}  // namespace sorvane::app
