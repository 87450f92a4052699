/*
 * Shows the junk checksum list as a read-only Qt table built from a copy of its entries, taken by
 * Reload under the store lock. data answers with display text, right alignment for the numeric and
 * date columns, and a numeric sort key, reading only the copy.
 */
#include "app/ChecksumListModel.h"

#include <QDate>
#include <QLocale>

#include "model/ListDate.h"

namespace sorvane::app {
namespace {

QString Text(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

}  // namespace

ChecksumListModel::ChecksumListModel(model::ListStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {
  Reload();
}

void ChecksumListModel::Reload() {
  beginResetModel();
  rows_.clear();
  {
    auto lock = store_.Lock();
    rows_.reserve(store_.checksumList.size());
    // Each entry is copied whole, so the rows stay valid while the store changes, until the next
    // Reload.
    for (const model::ChecksumEntry& entry : store_.checksumList) rows_.push_back(entry);
  }
  endResetModel();
}

int ChecksumListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ChecksumListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ChecksumListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const model::ChecksumEntry& row = rows_[static_cast<size_t>(index.row())];
  const bool dated = row.last.status == model::DateTime::Status::Valid;
  if (role == SortKeyRole) {
    // The checksum sorts by its number, not its text, so 9 comes before 10.
    if (index.column() == Checksum) return row.checksum;
    // Undated entries sort as -1, below any real day count.
    if (index.column() == Last) return dated ? row.last.days : -1.0;
    return {};
  }
  if (role == Qt::TextAlignmentRole && (index.column() == Checksum || index.column() == Last))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Checksum:
      return QString::number(row.checksum);
    case From:
      return Text(row.from);
    case Subject:
      return Text(row.subject);
    case Last: {
      // An entry without a valid date shows an empty cell.
      if (!dated) return QString();
      const model::CivilTime civil = model::ToCivil(row.last);
      return QLocale().toString(QDate(civil.year, civil.month, civil.day), QLocale::ShortFormat);
    }
    default:
      return {};
  }
}

QVariant ChecksumListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"Checksum", "From", "Subject", "Last"};
  // A section outside 0..3 gets no title.
  return section >= 0 && section < ColumnCount ? QVariant(kTitles[section]) : QVariant();
}

}  // namespace sorvane::app
