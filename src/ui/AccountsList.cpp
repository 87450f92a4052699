/*
 * Shows accounts in a two-column table whose rows are found by the account's display name.
 * SetAccounts rebuilds the rows. ShowStatus writes a one-line status and stores the account state
 * on both cells of the row. StatusOf and StateOf read these back.
 */
#include "ui/AccountsList.h"

#include <QHeaderView>

#include "platform/DisplayText.h"
#include "ui/ListColours.h"

namespace sorvane::ui {
namespace {

enum Column { Name, Status };
// Role that holds the AccountState on each cell; StateOf reads it from the name cell.
constexpr int kStateRole = Qt::UserRole + 1;
// The row colour of a failed account: red.
constexpr uint32_t kErrorRowColour = 255;

// Server replies end up in the status: one line, whatever they hold.
QString OneLine(const std::string& text) {
  QString shown = platform::DisplayText(text, "");
  // Control characters such as line breaks become spaces, and simplified() then collapses runs of
  // whitespace. For example, "+OK\r\nready" shows as "+OK ready".
  for (QChar& c : shown)
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  return shown.simplified();
}

}  // namespace

AccountsList::AccountsList(QWidget* parent) : QTableWidget(0, 2, parent) {
  setObjectName("accountsList");
  setHorizontalHeaderLabels({"Accounts", "Status"});
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setEditTriggers(NoEditTriggers);
  setSelectionBehavior(SelectRows);
  setSelectionMode(SingleSelection);
  setWordWrap(false);
  setToolTip("Double click to change the accounts");
}

void AccountsList::SetAccounts(const std::vector<std::string>& names) {
  setRowCount(0);
  for (const std::string& name : names) {
    const int row = rowCount();
    insertRow(row);
    setItem(row, Name, new QTableWidgetItem(platform::DisplayText(name, "")));
    setItem(row, Status, new QTableWidgetItem());
  }
  resizeColumnToContents(Name);
}

int AccountsList::RowOf(const QString& account) const {
  // The first row whose shown name matches wins, so two accounts with the same display text share
  // the first row.
  for (int row = 0; row < rowCount(); ++row)
    if (item(row, Name)->text() == account) return row;
  return -1;
}

void AccountsList::ShowStatus(const std::string& account, const std::string& text, model::AccountState state) {
  const int row = RowOf(platform::DisplayText(account, ""));
  // A status for an account that has no row is dropped silently.
  if (row < 0) return;
  item(row, Status)->setText(OneLine(text));
  for (int column : {Name, Status}) {
    QTableWidgetItem* cell = item(row, column);
    // The state goes on both cells, and both are repainted, so the whole row turns red for a
    // failed account.
    cell->setData(kStateRole, static_cast<int>(state));
    PaintItem(*cell, state == model::AccountState::Failed ? kErrorRowColour : 0);
  }
  scrollToItem(item(row, Name));
}

QString AccountsList::StatusOf(const QString& account) const {
  const int row = RowOf(account);
  return row < 0 ? QString() : item(row, Status)->text();
}

model::AccountState AccountsList::StateOf(const QString& account) const {
  const int row = RowOf(account);
  return row < 0 ? model::AccountState::Working
                 : static_cast<model::AccountState>(item(row, Name)->data(kStateRole).toInt());
}

}  // namespace sorvane::ui
