/*
 * Presents one address or URL list as a read-only Qt table built from a private copy of its
 * entries. Reload copies the rows under the store lock inside a model reset. data and headerData
 * then read only that copy, so the view's calls never lock the store.
 */
#include "app/AddressListModel.h"

#include <QDate>
#include <QLocale>

#include "model/ListDate.h"

namespace sorvane::app {
namespace {

// Decodes the stored bytes as UTF-8 with an explicit length, so an embedded zero byte does not cut
// the text short.
QString Text(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

QString DateText(const model::DateTime& date) {
  // An invalid date shows as an empty cell; a valid one uses the locale's short date format.
  if (date.status != model::DateTime::Status::Valid) return {};
  const model::CivilTime civil = model::ToCivil(date);
  return QLocale().toString(QDate(civil.year, civil.month, civil.day), QLocale::ShortFormat);
}

QString DomainOf(const std::string& address) {
  const size_t at = address.find('@');
  // The domain is everything after the first '@'; an entry without one has an empty domain.
  return at == std::string::npos ? QString() : Text(address.substr(at + 1));
}

}  // namespace

AddressListModel::AddressListModel(model::ListStore& store, EditedList list, QObject* parent)
    : QAbstractTableModel(parent), store_(store), list_(list) {
  Reload();
}

void AddressListModel::Reload() {
  beginResetModel();
  rows_.clear();
  {
    auto lock = store_.Lock();
    const model::AddressList& entries = ListOf(store_, list_);
    rows_.reserve(entries.size());
    for (const model::AddressEntry& entry : entries) rows_.push_back({entry.text, entry.name, entry.count, entry.added, entry.last});
  }
  endResetModel();
}

int AddressListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AddressListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant AddressListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  const bool urls = HoldsUrls(list_);
  // Count, Added and Last are right-aligned; this relies on those enum values coming after the
  // text columns.
  if (role == Qt::TextAlignmentRole && index.column() >= Count)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == SortKeyRole) {
    switch (index.column()) {
      case Count:
        return row.count;
      case Added:
        // Undated entries sort as -1, below any valid day count.
        return row.added.status == model::DateTime::Status::Valid ? row.added.days : -1.0;
      case Last:
        return row.last.status == model::DateTime::Status::Valid ? row.last.days : -1.0;
      default:
        return {};
    }
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Name:
      return urls ? QString() : Text(row.name);
    case Domain:
      // For URL lists the entry's name moves to the Domain column and Name stays empty.
      return urls ? Text(row.name) : DomainOf(row.text);
    case Address:
      return Text(row.text);
    case Count:
      return QString::number(row.count);
    case Added:
      return DateText(row.added);
    case Last:
      return DateText(row.last);
    default:
      return {};
  }
}

QVariant AddressListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"Name", "Domain", "Address", "Count", "Added", "Last"};
  // kTitles follows the order of the Column enum; a section outside 0..5 gets no title.
  return section >= 0 && section < ColumnCount ? QVariant(kTitles[section]) : QVariant();
}

}  // namespace sorvane::app
