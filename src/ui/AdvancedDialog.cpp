/*
 * Edits the store's DNSBL servers and the configured e-mail program in one dialog. Add, Remove and
 * the Activate/Disable button change the store's list at once under its lock, then Fill rebuilds
 * the tree from it. Each tree item carries its server's id, which is how a selection finds its
 * server again. The program field is copied into the configuration in done(), whichever way the
 * dialog closes.
 */
#include "ui/AdvancedDialog.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AccountChecks.h"
#include "common/BoxKind.h"
#include "filter/Dnsbl.h"
#include "ui/FieldText.h"
#include "ui/ListColours.h"
#include "ui/MessageBoxes.h"

namespace sorvane::ui {
namespace {

// Colours are in the order FromBgr reads them, with red in the low byte, as the RGB notes show.
constexpr uint32_t kActiveColour = 0x008000;     // RGB 0, 128, 0
constexpr uint32_t kInactiveColour = 0x8080FF;   // RGB 255, 128, 128
// Each item's server id is kept in column 0 under this role.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

AdvancedDialog::AdvancedDialog(model::ListStore& store, store::AppConfig& config, QWidget* parent)
    : QDialog(parent), store_(store), config_(config) {
  setWindowTitle("Advanced Configuration");
  servers_ = new QTreeWidget;
  servers_->setRootIsDecorated(false);
  servers_->setHeaderLabels({"Lookup Servers", "Active"});
  servers_->header()->resizeSection(0, 175);
  servers_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* add = new QPushButton("Add");
  remove_ = new QPushButton("Remove");
  activate_ = new QPushButton("Activate");
  program_ = new QLineEdit(FieldText(config.emailClient));
  auto* select = new QPushButton("Select");
  auto* close = new QPushButton("Close");

  auto* serverButtons = new QVBoxLayout;
  for (QPushButton* button : {add, remove_, activate_}) serverButtons->addWidget(button);
  serverButtons->addStretch();
  auto* serverRow = new QHBoxLayout;
  serverRow->addWidget(servers_, 1);
  serverRow->addLayout(serverButtons);
  auto* programRow = new QHBoxLayout;
  programRow->addWidget(program_, 1);
  programRow->addWidget(select);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(serverRow);
  auto* form = new QFormLayout;
  form->addRow("E-mail program (instead of the desktop's):", programRow);
  layout->addLayout(form);
  layout->addWidget(close, 0, Qt::AlignRight);

  connect(add, &QPushButton::clicked, this, [this] { AddServer(); });
  connect(remove_, &QPushButton::clicked, this, &AdvancedDialog::RemoveServer);
  connect(activate_, &QPushButton::clicked, this, &AdvancedDialog::ToggleServer);
  connect(servers_, &QTreeWidget::itemSelectionChanged, this, &AdvancedDialog::FollowSelection);
  connect(select, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getOpenFileName(this, "Select", program_->text(), "Programs (*)");
    if (!chosen.isEmpty()) program_->setText(chosen);
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  Fill();
}

// Rebuilds the tree from the store under its lock and skips servers with an empty zone. Inserting
// each item at index 0 lists the servers in reverse store order.
void AdvancedDialog::Fill() {
  servers_->clear();
  auto lock = store_.Lock();
  for (const model::DnsblServer& server : store_.dnsblServers) {
    if (server.zone.empty()) continue;
    auto* item = new QTreeWidgetItem({FieldText(server.zone), server.enabled ? "Yes" : "No"});
    item->setData(0, kIdRole, server.id);
    for (int column : {0, 1}) {
      const uint32_t colour = server.enabled ? kActiveColour : kInactiveColour;
      item->setBackground(column, FromBgr(colour));
      // Text is white on dark backgrounds and black otherwise. The active green (0, 128, 0) has
      // HSL lightness 64, so its text is white. The inactive (255, 128, 128) has 191, so its text
      // is black.
      item->setForeground(column, FromBgr(colour).lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
    }
    servers_->insertTopLevelItem(0, item);
  }
  remove_->setEnabled(false);
  // Rebuilding drops the selection, so both buttons wait for a new one.
  activate_->setEnabled(false);
}

int AdvancedDialog::SelectedId() const {
  const QList<QTreeWidgetItem*> selected = servers_->selectedItems();
  // The tree allows a single selection, so the front item is the only one.
  return selected.isEmpty() ? -1 : selected.front()->data(0, kIdRole).toInt();
}

void AdvancedDialog::FollowSelection() {
  const int id = SelectedId();
  remove_->setEnabled(id >= 0);
  activate_->setEnabled(id >= 0);
  if (id < 0) return;
  auto lock = store_.Lock();
  // The button's text follows the selected server's state; an id no longer in the store leaves the
  // text as it was.
  for (const model::DnsblServer& server : store_.dnsblServers)
    if (server.id == id) activate_->setText(server.enabled ? "Disable" : "Activate");
}

bool AdvancedDialog::AddServer(const QString& zone) {
  QString name = zone;
  // An empty zone means ask the user, and cancelling the input adds nothing.
  if (name.isEmpty()) {
    bool ok = false;
    name = QInputDialog::getText(this, "Add Server", "DNSBL Server", QLineEdit::Normal, {}, &ok);
    if (!ok) return false;
  }
  const std::string text = FieldBytes(name.trimmed());
  // A blank or all-space name is dropped without a message.
  if (text.empty()) return false;
  // FieldProblem's message is shown first. Failing that, a name containing a space or a slash is
  // refused as not a DNS zone.
  if (std::string problem = app::FieldProblem("The server name", text);
      !problem.empty() || text.find_first_of(" /") != std::string::npos) {
    ShowMessageBox(this, problem.empty() ? "'" + text + "' is not a DNS zone." : problem, "Error",
                   common::BoxButtons::Ok);
    return false;
  }
  {
    auto lock = store_.Lock();
    // The new server goes in as active (1) while the store is locked.
    filter::AddDnsblServer(store_, text, 1);
  }
  changed_ = true;
  Fill();
  return true;
}

void AdvancedDialog::RemoveServer() {
  const int id = SelectedId();
  if (id < 0) return;
  std::string zone;
  {
    auto lock = store_.Lock();
    for (const model::DnsblServer& server : store_.dnsblServers)
      if (server.id == id) zone = server.zone;
  }
  if (ShowMessageBox(this, "Are you sure you want to permanently remove server '" + zone + "' ?", "WARNING",
                     common::BoxButtons::YesNo) != common::BoxAnswer::Yes)
    return;
  {
    // The DNSBL step plans its queries by id under the lock and copes with a
    // zone gone meanwhile, so the entry can leave the list at once.
    auto lock = store_.Lock();
    std::erase_if(store_.dnsblServers, [id](const model::DnsblServer& server) { return server.id == id; });
  }
  changed_ = true;
  Fill();
}

void AdvancedDialog::ToggleServer() {
  const int id = SelectedId();
  if (id < 0) return;
  {
    auto lock = store_.Lock();
    for (model::DnsblServer& server : store_.dnsblServers)
      if (server.id == id) server.enabled = server.enabled ? 0 : 1;
  }
  changed_ = true;
  Fill();
}

// Runs on every close, since both accept() and reject() end here. A program that FieldProblem
// refuses leaves the configured one unchanged, without a message.
void AdvancedDialog::done(int result) {
  const std::string program = FieldBytes(program_->text().trimmed());
  if (app::FieldProblem("The program", program).empty()) {
    // A new program also sets changed_, so changed() reports it as well as server list changes.
    if (program != config_.emailClient) changed_ = true;
    config_.emailClient = program;
  }
  QDialog::done(result);
}

}  // namespace sorvane::ui
