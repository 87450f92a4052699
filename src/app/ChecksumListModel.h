#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

#include "model/DateTime.h"
#include "model/ListStore.h"

namespace sorvane::app {

// The junk checksums as a table: "Checksum", "From", "Subject", "Last"
// (the last match). The rows are a copy taken by Reload() under the store
// lock; "Last" sorts by its date (SortKeyRole).
class ChecksumListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Checksum, From, Subject, Last, ColumnCount };
  static constexpr int SortKeyRole = Qt::UserRole + 0x400;

  explicit ChecksumListModel(model::ListStore& store, QObject* parent = nullptr);

  void Reload();
  int32_t ChecksumAt(int row) const { return rows_.at(static_cast<size_t>(row)).checksum; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  model::ListStore& store_;
  std::vector<model::ChecksumEntry> rows_;
};

}  // namespace sorvane::app
