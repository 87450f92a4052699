#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/MessageKey.h"
#include "model/Bins.h"
#include "model/ListStore.h"

namespace sorvane::app {

// The message list: one row per record of the chain (provisional records
// aside), in the order the records arrived. A refresh reads the chain under
// the store lock and signals only the rows that changed, were added or went
// away, so views keep their selection and scroll position and nothing
// flickers during a check. Bins and sorting are MessageFilterModel's job.
class MessageListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Read, Date, From, Address, Subject, Attach, Size, Category, Delete, Account, To, Reason, ColumnCount };
  enum Role {
    NumberRole = Qt::UserRole + 1,  // the record's sequence number: with the uid and account, the row's key
    UidRole,
    AccountRole,  // the record's account name as stored
    MessageIdRole,
    SortRole,  // what the column sorts by
    BinsRole,  // bit n set when bin n shows the record
  };

  explicit MessageListModel(model::ListStore& store, QObject* parent = nullptr);

  // "Junk" in place of the junk categories, in the simple colours.
  void SetShowSimple(bool on) { showSimple_ = on; }
  // Reads the chain again; takes the store lock itself.
  void Refresh();
  // The row of the record with this key, or -1.
  int RowOf(const MessageKey& key) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    MessageKey key;
    std::string messageId;
    std::array<QString, ColumnCount> cells;
    qint64 size = 0;
    qint64 sentAt = 0;  // seconds since the epoch from the Date header, 0 unknown
    uint32_t colour = 0;  // 0x00BBGGRR, 0 the view's own
    unsigned bins = 0;

    bool operator==(const Row& other) const;
  };
  Row MakeRow(const model::MailMessage& message) const;
  static std::string Key(const MessageKey& key);
  void Reindex();

  model::ListStore& store_;
  bool showSimple_ = false;
  std::vector<Row> rows_;
  std::unordered_map<std::string, int> rowOfKey_;
};

// The bin the user looks at, a find-as-you-type text over sender and
// subject, and the sort order, over a MessageListModel.
class MessageFilterModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit MessageFilterModel(QObject* parent = nullptr);
  void SetBin(model::Bin bin);
  model::Bin bin() const { return bin_; }
  void SetText(const QString& text);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  model::Bin bin_ = model::Bin::AllMessages;
  QString text_;
};

}  // namespace sorvane::app
