/*
 * Builds the message list's rows from the store's chain, keeps them in step with it, and filters
 * and sorts them for the view. Refresh makes a fresh Row for each listed record under the store
 * lock. It then removes rows whose key is gone, updates changed rows in place and appends new
 * ones, signalling each step to Qt. rowOfKey_ maps each row's text key to its index and is rebuilt
 * after removals and after additions. MessageFilterModel reads the BinsRole bitmask and the From,
 * Address and Subject cells to decide which rows pass.
 */
#include "app/MessageListModel.h"

#include <QColor>
#include <QDateTime>

#include "filter/MessageCategory.h"
#include "platform/DisplayText.h"

namespace sorvane::app {

namespace {

constexpr const char* kDownloading = "<DOWNLOADING>";
constexpr const char* kProcessing = "<PROCESSING>";
constexpr const char* kProvisionalUid = "!-!";

const char* const kTitles[MessageListModel::ColumnCount] = {
    "Read", "Date", "From", "Address", "Subject", "Attach", "Size", "Category", "Del", "Account", "To", "Reason",
};

QString Shown(const std::string& bytes) { return platform::DisplayText(bytes, ""); }

// An empty mark shows as unread (*), F and R show as they stand, and any other mark shows as a
// blank.
QString ReadMark(const std::string& mark) {
  if (mark.empty()) return "*";
  if (mark == "F" || mark == "R") return QString::fromStdString(mark);
  return " ";
}

// A missing or unparsable Date header gives 0, so such messages sort before every dated one in
// ascending order.
qint64 SentAt(const std::string& dateHeader) {
  const QDateTime sent = QDateTime::fromString(QString::fromLatin1(dateHeader).trimmed(), Qt::RFC2822Date);
  return sent.isValid() ? sent.toSecsSinceEpoch() : 0;
}

// The colour is stored as 0x00BBGGRR with red in the low byte: 0x000000FF is red and 0x00FF0000 is
// blue.
QColor FromBgr(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

}  // namespace

bool MessageListModel::Row::operator==(const Row& other) const {
  return cells == other.cells && size == other.size && sentAt == other.sentAt && colour == other.colour &&
         bins == other.bins && messageId == other.messageId;
}

MessageListModel::MessageListModel(model::ListStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

// Example: number 7, uid "ab" and account "x" give "7 2 abx".
std::string MessageListModel::Key(const MessageKey& key) {
  // The uid's length keeps apart the uid and the account whatever bytes they hold.
  return std::to_string(key.number) + ' ' + std::to_string(key.uid.size()) + ' ' + key.uid + key.account;
}

// The bins are set for every record. A record without headers shows only the downloading marker,
// with size and date left at 0. An unclassified record shows the processing marker in Category,
// and its colour, delete mark and reason stay empty.
MessageListModel::Row MessageListModel::MakeRow(const model::MailMessage& m) const {
  Row row;
  row.key = KeyOf(m);
  row.messageId = m.messageId;
  for (int bin = 0; bin < model::kBinCount; ++bin)
    if (model::BinShows(static_cast<model::Bin>(bin), m)) row.bins |= 1u << bin;
  QString* cells = row.cells.data();
  if (!m.hasHeaders) {
    cells[Address] = kDownloading;
    cells[Subject] = kDownloading;
    return row;
  }
  cells[Read] = ReadMark(m.mark);
  cells[Date] = Shown(m.dateDisplay);
  cells[From] = Shown(m.fromNameDisplay);
  cells[Address] = Shown(m.fromAddress);
  cells[Subject] = Shown(m.subjectDisplay);
  cells[Attach] = m.hasAttachment ? "&" : "";
  cells[Size] = QString::number(m.size);
  cells[Account] = Shown(m.account);
  cells[To] = Shown(m.toListDisplay);
  row.size = m.size;
  row.sentAt = SentAt(m.dateHeader);
  if (!m.classified) {
    cells[Category] = kProcessing;
    return row;
  }
  std::string category = m.category;
  // An uncategorised record that carries the accept tag shows the accepted category.
  if (category.empty() && m.acceptTag) category = filter::category::kAccepted;
  if (showSimple_ && m.junkBin) category = filter::category::kJunk;
  cells[Category] = Shown(category);
  cells[Delete] = m.deleteTag ? "X" : "";
  cells[Reason] = Shown(m.reason);
  row.colour = filter::CategoryColour(m, showSimple_);
  return row;
}

void MessageListModel::Refresh() {
  std::vector<Row> fresh;
  {
    auto lock = store_.Lock();
    fresh.reserve(store_.messages().size());
    // Records with no uid yet, or with the provisional uid, get no row.
    for (const model::MailMessage& m : store_.messages())
      if (!m.uid.empty() && m.uid != kProvisionalUid) fresh.push_back(MakeRow(m));
  }
  std::unordered_map<std::string, int> freshRowOfKey;
  freshRowOfKey.reserve(fresh.size());
  // Should two records share a key, emplace keeps the first one's index.
  for (int i = 0; i < static_cast<int>(fresh.size()); ++i) freshRowOfKey.emplace(Key(fresh[i].key), i);

  // Rows whose record is gone, from the end so the row numbers ahead stay
  // right, a run of neighbours at a time.
  for (int last = static_cast<int>(rows_.size()) - 1; last >= 0;) {
    if (freshRowOfKey.count(Key(rows_[last].key)) != 0) {
      --last;
      continue;
    }
    // Example: for rows A B C D where B and C are gone, last stops at C and first walks back to B.
    // Rows 1 to 2 then go in one removal, and the scan goes on from A.
    int first = last;
    while (first > 0 && freshRowOfKey.count(Key(rows_[first - 1].key)) == 0) --first;
    beginRemoveRows({}, first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
    last = first - 1;
  }
  // Removal shifted the row numbers, so the map is rebuilt for RowOf.
  Reindex();

  std::vector<bool> held(fresh.size(), false);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    // Every row left has a key in fresh, so at() always finds it; held marks the fresh rows that
    // already have a row.
    const int from = freshRowOfKey.at(Key(rows_[i].key));
    held[from] = true;
    // An unchanged row emits nothing, so views neither repaint it nor disturb the selection.
    if (rows_[i] == fresh[from]) continue;
    rows_[i] = std::move(fresh[from]);
    emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
  }

  // New records are appended after every kept row, in the chain's order.
  std::vector<Row> added;
  for (size_t i = 0; i < fresh.size(); ++i)
    if (!held[i]) added.push_back(std::move(fresh[i]));
  if (added.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
  for (Row& row : added) rows_.push_back(std::move(row));
  // The map is rebuilt before endInsertRows, so RowOf already knows the new rows when views react
  // to the insertion.
  Reindex();
  endInsertRows();
}

void MessageListModel::Reindex() {
  rowOfKey_.clear();
  rowOfKey_.reserve(rows_.size());
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) rowOfKey_.emplace(Key(rows_[i].key), i);
}

int MessageListModel::RowOf(const MessageKey& key) const {
  auto found = rowOfKey_.find(Key(key));
  return found == rowOfKey_.end() ? -1 : found->second;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) || index.column() >= ColumnCount) return {};
  const Row& row = rows_[index.row()];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return row.cells[column];
    case Qt::TextAlignmentRole:
      return column == Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole:
      return row.colour != 0 ? QVariant(FromBgr(row.colour)) : QVariant();
    case Qt::ForegroundRole:
      // Dark text on light row colours, light text on dark ones.
      return row.colour != 0 ? QVariant(FromBgr(row.colour).lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black))
                             : QVariant();
    case NumberRole:
      return row.key.number;
    case UidRole:
      return QString::fromStdString(row.key.uid);
    case AccountRole:
      return QString::fromStdString(row.key.account);
    case MessageIdRole:
      return QString::fromStdString(row.messageId);
    case BinsRole:
      return row.bins;
    // Size and Date sort by their numbers; every other column sorts by its lower-cased text, so
    // case is ignored.
    case SortRole:
      if (column == Size) return row.size;
      if (column == Date) return row.sentAt;
      return row.cells[column].toLower();
    default:
      return {};
  }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) return {};
  return QString::fromLatin1(kTitles[section]);
}

// The filter ----------------------------------------------------------------------------

MessageFilterModel::MessageFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(MessageListModel::SortRole);
}

void MessageFilterModel::SetBin(model::Bin bin) {
  if (bin == bin_) return;
  bin_ = bin;
  invalidateRowsFilter();
}

void MessageFilterModel::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  invalidateRowsFilter();
}

// The row is dropped when bit n of BinsRole is clear for the chosen bin n. Otherwise an empty text
// passes it, and a non-empty text passes when the From, Address or Subject cell contains it,
// ignoring case.
bool MessageFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const QAbstractItemModel* source = sourceModel();
  const unsigned bins = source->index(sourceRow, 0, sourceParent).data(MessageListModel::BinsRole).toUInt();
  if ((bins & (1u << static_cast<int>(bin_))) == 0) return false;
  if (text_.isEmpty()) return true;
  for (int column : {MessageListModel::From, MessageListModel::Address, MessageListModel::Subject})
    if (source->index(sourceRow, column, sourceParent).data().toString().contains(text_, Qt::CaseInsensitive))
      return true;
  return false;
}

}  // namespace sorvane::app
