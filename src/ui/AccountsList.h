#pragma once

#include <QTableWidget>

#include <string>
#include <vector>

#include "model/StatusSink.h"

namespace sorvane::ui {

// The accounts list: one row per account ("Accounts", "Status"), red while
// the account's session has failed.
class AccountsList : public QTableWidget {
 public:
  explicit AccountsList(QWidget* parent = nullptr);

  // One row per name, statuses empty.
  void SetAccounts(const std::vector<std::string>& names);
  // Sets the status of the account's row and scrolls it into view; an
  // account without a row is left alone.
  void ShowStatus(const std::string& account, const std::string& text, model::AccountState state);
  QString StatusOf(const QString& account) const;
  // Working when the account has no row.
  model::AccountState StateOf(const QString& account) const;

 private:
  int RowOf(const QString& account) const;
};

}  // namespace sorvane::ui
