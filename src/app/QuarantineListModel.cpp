/*
 * Provides a Qt table model over the quarantine index. Reload reads every entry from the folder's
 * store and reverses the list so the newest is row 0, inside a model reset so attached views
 * redraw. `data` answers display and tooltip text per column, a background colour from the entry's
 * category, and the entry's file path under PathRole in any column.
 */
#include "app/QuarantineListModel.h"

#include <QColor>

#include <algorithm>

#include "filter/MessageCategory.h"
#include "mail/QuarantineStore.h"
#include "parse/HeaderDisplay.h"
#include "platform/DisplayText.h"

namespace sorvane::app {
namespace {

constexpr const char* kTitles[QuarantineListModel::ColumnCount] = {"Quarantined", "Date",     "From",   "Address",
                                                                   "Subject",     "Category", "Account"};

// Builds a throwaway record holding only the category so the category colour rule can be reused. A
// colour of 0 gives an invalid QColor, which `data` turns into no background. Red is the low byte,
// then green, then blue, so 0x0000FF gives pure red.
QColor RowColour(const std::string& category) {
  model::MailMessage message;
  message.category = category;
  const uint32_t colour = filter::CategoryColour(message, false);
  if (colour == 0) return {};
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// A header value of the index as a person reads it.
QString HeaderText(const std::string& value) { return QString::fromStdString(parse::HeaderDisplayText(value)); }

}  // namespace

QuarantineListModel::QuarantineListModel(std::string folder, QObject* parent)
    : QAbstractTableModel(parent), folder_(std::move(folder)) {
  Reload();
}

void QuarantineListModel::Reload() {
  beginResetModel();
  entries_ = mail::QuarantineStore(folder_).ReadEntries();
  std::reverse(entries_.begin(), entries_.end());
  endResetModel();
}

int QuarantineListModel::rowCount(const QModelIndex& parent) const {
  // Rows exist only at the top level; a valid parent would mean a child of a row, and a flat table
  // has none.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int QuarantineListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant QuarantineListModel::data(const QModelIndex& index, int role) const {
  // The row bound rejects an index that outlived a Reload which shortened the list.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const mail::QuarantineEntry& entry = entries_[index.row()];
  if (role == PathRole) return QString::fromStdString(entry.path);
  if (role == Qt::BackgroundRole) {
    const QColor colour = RowColour(entry.category);
    return colour.isValid() ? QVariant(colour) : QVariant();
  }
  // Display and tooltip share one switch, so a tooltip repeats its cell's text.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case Quarantined:
      return QString::fromStdString(entry.quarantined);
    case Date:
      return platform::DisplayText(entry.date, "");
    case From:
      return HeaderText(entry.fromName);
    case Address:
      return platform::DisplayText(entry.address, "");
    case Subject:
      return " " + HeaderText(entry.subject);
    case Category:
      return platform::DisplayText(entry.category, "");
    case Account:
      return platform::DisplayText(entry.account, "");
  }
  return {};
}

QVariant QuarantineListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display headers have titles; rows get no header text.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) return {};
  return QString::fromLatin1(kTitles[section]);
}

}  // namespace sorvane::app
