#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "app/ListEdits.h"
#include "model/DateTime.h"
#include "model/ListStore.h"

namespace sorvane::app {

// One address or URL list as a table: "Name", "Domain", "Address", "Count",
// "Added", "Last". For a URL list the name column is empty and "Domain"
// shows the entry's name. The rows are a copy taken by Reload() under the
// store lock, so the view never holds the lock and a list of 100,000
// entries costs one copy, not 100,000 widgets. Dates sort by their value
// (SortKeyRole), counts by number.
class AddressListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Name, Domain, Address, Count, Added, Last, ColumnCount };
  // The role the colour list sorts by (ColourListView::SortKeyRole).
  static constexpr int SortKeyRole = Qt::UserRole + 0x400;

  AddressListModel(model::ListStore& store, EditedList list, QObject* parent = nullptr);

  // Takes the list's entries afresh (list order).
  void Reload();
  EditedList list() const { return list_; }
  // The entry text (address or URL) and name of a row.
  const std::string& TextAt(int row) const { return rows_.at(static_cast<size_t>(row)).text; }
  const std::string& NameAt(int row) const { return rows_.at(static_cast<size_t>(row)).name; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    std::string text;
    std::string name;
    int32_t count = 0;
    model::DateTime added;
    model::DateTime last;
  };

  model::ListStore& store_;
  EditedList list_;
  std::vector<Row> rows_;
};

}  // namespace sorvane::app
