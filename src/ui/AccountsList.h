#pragma once

#include <QTableWidget>

#include <string>
#include <vector>

namespace sorvane::ui {

// The accounts list: one row per account ("Accounts", "Status"), a row in
// the colour its status code gives (0 normal, 255 red: an error).
class AccountsList : public QTableWidget {
 public:
  explicit AccountsList(QWidget* parent = nullptr);

  // One row per name, statuses empty.
  void SetAccounts(const std::vector<std::string>& names);
  // Sets the status of the account's row and scrolls it into view; an
  // account without a row is left alone.
  void ShowStatus(const std::string& account, const std::string& text, long code);
  QString StatusOf(const QString& account) const;
  long CodeOf(const QString& account) const;

 private:
  int RowOf(const QString& account) const;
};

}  // namespace sorvane::ui
