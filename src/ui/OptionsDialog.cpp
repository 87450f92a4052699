/*
 * Edits the application's settings and its accounts and dictionaries. The constructor builds four
 * group boxes and fills them from engine_'s config and store. Account, dictionary and learning
 * changes are written to the store at once under its lock, and each one sets changed_. The general
 * and quarantine fields reach the config only through Apply. Apply runs on OK: it rejects texts
 * the settings cannot hold, copies the fields, checks the quarantine folder, updates starting with
 * the desktop and saves. Cancel leaves the fields unapplied, but store edits already made stay.
 */
#include "ui/OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "app/AccountChecks.h"
#include "app/MailSettings.h"
#include "app/ServerSecurity.h"
#include "common/BoxKind.h"
#include "platform/Autostart.h"
#include "ui/AccountDialog.h"
#include "ui/AdvancedDialog.h"
#include "ui/FieldText.h"
#include "ui/ListColours.h"
#include "ui/MessageBoxes.h"
#include "ui/SmtpAuthDialog.h"
#include "ui/SoundPlayer.h"

namespace sorvane::ui {
namespace {

// Colours are given in BGR order and converted with FromBgr.
constexpr uint32_t kEnabledColour = 0x007F00;   // RGB 0, 127, 0
constexpr uint32_t kDisabledColour = 0x0000FF;  // RGB 255, 0, 0
// Each row holds the index of its entry in the store's vector.
constexpr int kIndexRole = Qt::UserRole;
// The numbers of the page: five digits at most.
const char* const kDigits = "[0-9]{0,5}";

const char* const kQuarantineWarning =
    "Warning! You have not entered your complete email address under each account. \nYou will not be able to "
    "restore messages that have been quarantined without that setting.";
const char* const kAutoDeleteQuestion =
    "Warning: AutoDelete may accidentally delete valid messages. \nYou may want to turn on the Quarantine option to "
    "be able to restore deleted messages.\n\nTurn AutoDelete On?";

QTreeWidget* ColourList(const QString& first) {
  auto* list = new QTreeWidget;
  list->setRootIsDecorated(false);
  list->setHeaderLabels({first, "Enabled"});
  // Widths in pixels for the name and state columns.
  list->header()->resizeSection(0, 200);
  list->header()->resizeSection(1, 68);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}

void AddColourRow(QTreeWidget& list, const std::string& name, bool enabled, int index) {
  // The state column shows the literal texts "Enabled" and "Disabled". The selection handlers
  // compare with "Disabled" to pick the toggle button's caption.
  auto* item = new QTreeWidgetItem({FieldText(name), enabled ? "Enabled" : "Disabled"});
  item->setData(0, kIndexRole, index);
  const QColor background = FromBgr(enabled ? kEnabledColour : kDisabledColour);
  for (int column : {0, 1}) {
    item->setBackground(column, background);
    // Dark backgrounds get white text and light ones black, judged by lightness below 128.
    item->setForeground(column, background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
  }
  // Every row is inserted at the top, so the list shows entries in reverse order. For three
  // accounts 0, 1, 2, the rows read 2, 1, 0. That is why rows carry kIndexRole and are never
  // matched to entries by position.
  list.insertTopLevelItem(0, item);
}

// A plain decimal conversion: text that is not a number gives 0.
int32_t Number(const QLineEdit& field) {
  const std::string text = FieldBytes(field.text().trimmed());
  int32_t value = 0;
  // Parsing stops at the first non-digit, and on failure the value stays 0. "12abc" gives 12, and
  // "" or "abc" give 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The selected rows from the top down: the first of them decides for all.
QList<QTreeWidgetItem*> SelectedInRowOrder(const QTreeWidget& list) {
  QList<QTreeWidgetItem*> selected = list.selectedItems();
  // selectedItems() lists items in the order they were selected. Sorting by row makes the topmost
  // row the one that decides.
  std::sort(selected.begin(), selected.end(), [&list](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return list.indexOfTopLevelItem(a) < list.indexOfTopLevelItem(b);
  });
  return selected;
}

QLineEdit* DigitsField() {
  auto* field = new QLineEdit;
  // The validator is parented to the field and deleted with it.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(kDigits), field));
  field->setMaximumWidth(80);
  return field;
}

}  // namespace

OptionsDialog::OptionsDialog(app::Engine& engine, OptionsWindows windows, QWidget* parent)
    : QDialog(parent), engine_(engine), windows_(std::move(windows)), player_(new SoundPlayer(this)) {
  setWindowTitle("Configure email Accounts");
  setObjectName("optionsDialog");
  hint_ = new QLabel("Configure your email address here");
  hint_->setObjectName("hintNote");
  hint_->setStyleSheet("color: rgb(128, 0, 0); font-weight: bold;");

  auto* grid = new QGridLayout;
  grid->addWidget(BuildAccountsBox(), 0, 0);
  grid->addWidget(BuildDictionariesBox(), 0, 1);
  grid->addWidget(BuildGeneralBox(), 1, 0);
  grid->addWidget(BuildQuarantineBox(), 1, 1);

  auto* ok = new QPushButton("OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hint_);
  layout->addLayout(grid);
  layout->addLayout(bottom);
  connect(ok, &QPushButton::clicked, this, &OptionsDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The lists and fields are filled after all boxes exist, because each fill uses widgets from
  // several boxes.
  FillFields();
  FillAccounts();
  FillDictionaries();
  // false only sets which quarantine widgets are visible; the missing-address warning is for the
  // user's clicks.
  FollowQuarantine(false);
  auto lock = engine_.store().Lock();
  // The hint shows only while no account is configured.
  hint_->setVisible(engine_.store().accounts.empty());
}

QWidget* OptionsDialog::BuildAccountsBox() {
  auto* box = new QGroupBox("Accounts");
  accounts_ = ColourList("Account");
  accounts_->setToolTip("List of POP Accounts");
  addAccount_ = new QPushButton("Add");
  editAccount_ = new QPushButton("Edit");
  deleteAccount_ = new QPushButton("Delete");
  disableAccount_ = new QPushButton("Disable");
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {addAccount_, editAccount_, deleteAccount_, disableAccount_}) buttons->addWidget(button);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(box);
  layout->addWidget(accounts_, 1);
  layout->addLayout(buttons);
  // Edit and Disable show only while an account is selected; FollowAccountSelection shows them.
  editAccount_->hide();
  disableAccount_->hide();
  // Adding needs the addAccount window, which the caller may leave empty.
  addAccount_->setEnabled(static_cast<bool>(windows_.addAccount));
  connect(addAccount_, &QPushButton::clicked, this, &OptionsDialog::AddAccount);
  connect(editAccount_, &QPushButton::clicked, this, &OptionsDialog::EditAccount);
  connect(deleteAccount_, &QPushButton::clicked, this, &OptionsDialog::DeleteAccount);
  connect(disableAccount_, &QPushButton::clicked, this, &OptionsDialog::ToggleAccounts);
  connect(accounts_, &QTreeWidget::itemSelectionChanged, this, &OptionsDialog::FollowAccountSelection);
  // A double-click on a row edits the current account.
  connect(accounts_, &QTreeWidget::itemDoubleClicked, this, [this] { EditAccount(); });
  return box;
}

QWidget* OptionsDialog::BuildDictionariesBox() {
  auto* box = new QGroupBox("Dictionaries");
  dictionaries_ = ColourList("Dictionary");
  dictionaries_->setToolTip("List of Dictionaries to use to filter out by words");
  disableDictionary_ = new QPushButton("Disable");
  disableDictionary_->setToolTip("Enable/Disable Dictionary");
  // Shown once a dictionary is selected.
  disableDictionary_->hide();
  learning_ = new QCheckBox("Use the learning filter");
  learning_->setToolTip("Judge messages by what the filter learned from your tags");
  forget_ = new QPushButton("Forget What It Learned");
  auto* rules = new QPushButton("Custom Rules");
  auto* friends = new QPushButton("Edit Friends List");
  friends->setToolTip("Edit Friends' List");
  auto* blacklist = new QPushButton("Edit Blacklist");
  blacklist->setToolTip("Edit list of Blacklisted email addresses");
  auto* whitelist = new QPushButton("Edit Whitelist");
  whitelist->setToolTip("Edit list of Whitelisted email addresses");
  auto* urls = new QPushButton("Edit URL List");
  urls->setToolTip("Edit List of Blacklisted URLs");
  auto* checksums = new QPushButton("Edit Checksums");
  checksums->setToolTip("Edit the list of junk message checksums");
  auto* advanced = new QPushButton("Advanced");
  advanced->setToolTip("Advanced Configuration Options");

  auto* side = new QVBoxLayout;
  side->addWidget(disableDictionary_);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(dictionaries_, 1);
  top->addLayout(side);
  auto* learningRow = new QHBoxLayout;
  learningRow->addWidget(learning_);
  learningRow->addWidget(forget_);
  auto* listRow = new QHBoxLayout;
  for (QPushButton* button : {friends, blacklist, whitelist, urls}) listRow->addWidget(button);
  auto* moreRow = new QHBoxLayout;
  moreRow->addWidget(rules);
  moreRow->addWidget(checksums);
  moreRow->addWidget(advanced);
  moreRow->addStretch();
  auto* layout = new QVBoxLayout(box);
  layout->addLayout(top);
  layout->addLayout(learningRow);
  layout->addLayout(listRow);
  layout->addLayout(moreRow);

  rules->setEnabled(static_cast<bool>(windows_.editRules));
  checksums->setEnabled(static_cast<bool>(windows_.editChecksums));
  connect(checksums, &QPushButton::clicked, this, [this] { windows_.editChecksums(this); });
  // The four list editors share one callback that takes the list to edit. Without that callback
  // all four buttons are disabled.
  for (QPushButton* button : {friends, blacklist, whitelist, urls}) button->setEnabled(static_cast<bool>(windows_.editList));
  connect(disableDictionary_, &QPushButton::clicked, this, &OptionsDialog::ToggleDictionaries);
  connect(dictionaries_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = dictionaries_->selectedItems();
    disableDictionary_->setVisible(!selected.isEmpty());
    // The caption follows the first item of selectedItems(), which is in selection order, not row
    // order.
    if (!selected.isEmpty()) disableDictionary_->setText(selected.front()->text(1) == "Disabled" ? "Enable" : "Disable");
  });
  connect(forget_, &QPushButton::clicked, this, &OptionsDialog::ForgetLearned);
  connect(rules, &QPushButton::clicked, this, [this] { windows_.editRules(this); });
  auto open = [this](QPushButton* button, app::EditedList list) {
    // The list kind is captured by value, so each button keeps its own.
    connect(button, &QPushButton::clicked, this, [this, list] { windows_.editList(this, list); });
  };
  open(friends, app::EditedList::Friends);
  open(blacklist, app::EditedList::Blacklist);
  open(whitelist, app::EditedList::Whitelist);
  open(urls, app::EditedList::Urls);
  connect(advanced, &QPushButton::clicked, this, &OptionsDialog::EditAdvanced);
  return box;
}

QWidget* OptionsDialog::BuildGeneralBox() {
  auto* box = new QGroupBox("General");
  checkInterval_ = DigitsField();
  checkInterval_->setToolTip("Check for new messages on a regular interval.  (0 Disables this feature)");
  textOnly_ = new QCheckBox("Show Messages as Text Only");
  textOnly_->setToolTip("Toggle between showing messages as plain text or HTML formatted");
  showReasons_ = new QCheckBox("Show why a message was junked");
  autoDelete_ = new QCheckBox("AutoDelete Tagged Messages");
  autoDelete_->setToolTip("Enable/Disable AutoDelete Feature");
  sound_ = new QLineEdit;
  auto* selectSound = new QPushButton("Select Sound");
  auto* play = new QPushButton("Play");
  startup_ = new QCheckBox("Load Sorvane on Startup");
  fromName_ = new QLineEdit;
  fromAddress_ = new QLineEdit;

  auto* interval = new QHBoxLayout;
  interval->addWidget(new QLabel("Check Mail Every"));
  interval->addWidget(checkInterval_);
  interval->addWidget(new QLabel("Minutes"));
  interval->addStretch();
  auto* soundRow = new QHBoxLayout;
  soundRow->addWidget(sound_, 1);
  soundRow->addWidget(selectSound);
  soundRow->addWidget(play);
  auto* forwarding = new QGroupBox("Forwarding Messages (Show messages as coming from:)");
  auto* forwardingForm = new QFormLayout(forwarding);
  forwardingForm->addRow("Your Name:", fromName_);
  forwardingForm->addRow("Your email Address:", fromAddress_);

  auto* layout = new QVBoxLayout(box);
  layout->addLayout(interval);
  for (QCheckBox* check : {textOnly_, showReasons_, autoDelete_}) layout->addWidget(check);
  layout->addWidget(new QLabel("New Message Notification Sound"));
  layout->addLayout(soundRow);
  layout->addWidget(startup_);
  layout->addWidget(forwarding);
  layout->addStretch();

  connect(autoDelete_, &QCheckBox::clicked, this, &OptionsDialog::FollowAutoDelete);
  connect(selectSound, &QPushButton::clicked, this, &OptionsDialog::SelectSound);
  connect(play, &QPushButton::clicked, this, [this] {
    if (!sound_->text().isEmpty()) player_->Play(sound_->text());
  });
  return box;
}

QWidget* OptionsDialog::BuildQuarantineBox() {
  auto* box = new QGroupBox("Quarantine");
  quarantine_ = new QCheckBox("Quarantine Messages Before Deleting");
  quarantine_->setToolTip("Enable/Disable Quarantine of Messages before deletion");
  days_ = DigitsField();
  days_->setToolTip("Number of Days to keep quarantined messages");
  quarantinePath_ = new QLineEdit;
  quarantinePath_->setToolTip("Folder to keep Quarantined Messages");
  selectFolder_ = new QPushButton("Select");
  selectFolder_->setToolTip("Select Quarantine Folder");
  smtpServer_ = new QLineEdit;
  smtpServer_->setToolTip("SMTP Server setting.  Required to be able to restore quarantined messages.");
  smtpSecurity_ = new QComboBox;
  FillSecurityChoice(*smtpSecurity_);
  auto* authentication = new QPushButton("Authentication");
  authentication->setToolTip("Authentication Settings for your SMTP server");
  skipVirus_ = new QCheckBox("Do Not Quarantine Messages containing a possible Virus");

  auto* daysRow = new QHBoxLayout;
  daysRow->addWidget(new QLabel("Number of days to keep in quarantine:"));
  daysRow->addWidget(days_);
  daysRow->addStretch();
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(quarantinePath_, 1);
  folderRow->addWidget(selectFolder_);
  auto* smtpRow = new QHBoxLayout;
  smtpRow->addWidget(smtpServer_, 1);
  smtpRow->addWidget(smtpSecurity_);
  smtpRow->addWidget(authentication);

  auto* layout = new QVBoxLayout(box);
  layout->addWidget(quarantine_);
  layout->addLayout(daysRow);
  layout->addWidget(new QLabel("Quarantine Location"));
  layout->addLayout(folderRow);
  layout->addWidget(new QLabel("SMTP Server (Required to Restore Messages)"));
  layout->addLayout(smtpRow);
  layout->addWidget(skipVirus_);
  layout->addStretch();

  connect(quarantine_, &QCheckBox::clicked, this, [this] { FollowQuarantine(true); });
  connect(selectFolder_, &QPushButton::clicked, this, &OptionsDialog::SelectQuarantineFolder);
  connect(authentication, &QPushButton::clicked, this, &OptionsDialog::EditSmtpAuthentication);
  return box;
}

void OptionsDialog::FillFields() {
  const store::AppConfig& config = engine_.config();
  checkInterval_->setText(QString::number(config.checkMail));
  textOnly_->setChecked(config.showTextOnly != 0);
  // The config stores the opposite flag: showSimple 0 means reasons are shown.
  showReasons_->setChecked(config.showSimple == 0);
  autoDelete_->setChecked(config.autoDelete != 0);
  sound_->setText(FieldText(config.notifySound));
  startup_->setChecked(platform::StartsWithDesktop());
  quarantine_->setChecked(config.quarantine != 0);
  days_->setText(QString::number(config.quarantineDays));
  quarantinePath_->setText(FieldText(config.quarantinePath));
  // The stored SMTP setting holds host, port and security together. It is split for the text field
  // and the security choice, and Apply joins them again.
  const app::ServerChoice smtp = app::SplitServer(config.smtpServer, common::kSmtpScheme);
  smtpServer_->setText(FieldText(smtp.hostPort));
  // A security value the choice does not list gives index -1, which leaves the choice empty.
  smtpSecurity_->setCurrentIndex(smtpSecurity_->findData(static_cast<int>(smtp.security)));
  skipVirus_->setChecked(config.skipVirusQuarantine != 0);
  fromName_->setText(FieldText(config.fromName));
  fromAddress_->setText(FieldText(config.fromAddress));
  learning_->setChecked(config.learningFilter != 0);
}

// Accounts ------------------------------------------------------------------------

void OptionsDialog::FillAccounts() {
  // The selection is remembered by row position, not by account. After a refill the same row is
  // selected again, and -1 selects nothing because topLevelItem returns null.
  const QList<QTreeWidgetItem*> selected = accounts_->selectedItems();
  const int selectedRow = selected.isEmpty() ? -1 : accounts_->indexOfTopLevelItem(selected.front());
  accounts_->clear();
  {
    // Read under the store lock, and released before the selection is restored.
    auto lock = engine_.store().Lock();
    const std::vector<model::MailAccount>& accounts = engine_.store().accounts;
    for (size_t i = 0; i < accounts.size(); ++i)
      AddColourRow(*accounts_, accounts[i].name, !accounts[i].disabled, static_cast<int>(i));
  }
  if (QTreeWidgetItem* item = accounts_->topLevelItem(selectedRow)) {
    item->setSelected(true);
    accounts_->scrollToItem(item);
  }
  // Clearing and refilling can leave the selection changed, so the buttons are updated here.
  FollowAccountSelection();
}

void OptionsDialog::FollowAccountSelection() {
  const QList<QTreeWidgetItem*> selected = SelectedInRowOrder(*accounts_);
  editAccount_->setVisible(!selected.isEmpty());
  disableAccount_->setVisible(!selected.isEmpty());
  if (!selected.isEmpty()) disableAccount_->setText(selected.front()->text(1) == "Disabled" ? "Enable" : "Disable");
}

void OptionsDialog::AddAccount() {
  hint_->hide();
  // An empty addAccount callback or a cancelled add changes nothing, but the list is still
  // rebuilt.
  if (windows_.addAccount && windows_.addAccount(this)) changed_ = true;
  FillAccounts();
}

void OptionsDialog::EditAccount() {
  QTreeWidgetItem* item = accounts_->currentItem();
  // An item that is current but no longer selected is not edited.
  if (item == nullptr || !item->isSelected()) return;
  const size_t index = item->data(0, kIndexRole).toUInt();
  model::MailAccount account;
  {
    auto lock = engine_.store().Lock();
    if (index >= engine_.store().accounts.size()) return;
    // The account is copied and the lock released before the modal dialog runs.
    account = engine_.store().accounts[index];
  }
  AccountDialog dialog(account, app::TransportOptionsOf(engine_.config()), this);
  if (dialog.exec() != QDialog::Accepted) return;
  {
    auto lock = engine_.store().Lock();
    // The index is checked again because the accounts vector may have changed while the dialog was
    // open.
    if (index < engine_.store().accounts.size()) engine_.store().accounts[index] = dialog.account();
  }
  changed_ = true;
  FillAccounts();
}

void OptionsDialog::DeleteAccount() {
  QTreeWidgetItem* item = accounts_->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  const size_t index = item->data(0, kIndexRole).toUInt();
  if (ShowMessageBox(this, "Are you sure you want to delete the account '" + FieldBytes(item->text(0)) + "'?",
                     "Warning", common::BoxButtons::YesNo) != common::BoxAnswer::Yes)
    return;
  {
    auto lock = engine_.store().Lock();
    std::vector<model::MailAccount>& accounts = engine_.store().accounts;
    // Only the entry the row names is erased. Later entries move up, and the refill renumbers
    // them.
    if (index < accounts.size()) accounts.erase(accounts.begin() + static_cast<std::ptrdiff_t>(index));
  }
  changed_ = true;
  // Cleared so the refill does not select the account that now fills the deleted row.
  accounts_->clearSelection();
  FillAccounts();
}

void OptionsDialog::ToggleAccounts() {
  const QList<QTreeWidgetItem*> selected = SelectedInRowOrder(*accounts_);
  if (selected.isEmpty()) return;
  {
    // The first selected account decides the new state of them all.
    auto lock = engine_.store().Lock();
    std::vector<model::MailAccount>& accounts = engine_.store().accounts;
    std::optional<bool> disable;
    for (QTreeWidgetItem* item : selected) {
      const size_t index = item->data(0, kIndexRole).toUInt();
      if (index >= accounts.size()) continue;
      // For example, with the top row enabled and the next disabled, disable becomes true and both
      // end disabled.
      if (!disable) disable = !accounts[index].disabled;
      accounts[index].disabled = *disable;
    }
  }
  changed_ = true;
  FillAccounts();
}

// Dictionaries, learning ----------------------------------------------------------

void OptionsDialog::FillDictionaries() {
  dictionaries_->clear();
  auto lock = engine_.store().Lock();
  const std::vector<model::Dictionary>& dictionaries = engine_.dictionaries().dictionaries();
  for (size_t i = 0; i < dictionaries.size(); ++i)
    AddColourRow(*dictionaries_, dictionaries[i].name, dictionaries[i].active != 0, static_cast<int>(i));
}

void OptionsDialog::ToggleDictionaries() {
  {
    auto lock = engine_.store().Lock();
    filter::DictionarySet& set = engine_.dictionaries();
    // Unlike accounts, each selected dictionary turns over on its own.
    for (QTreeWidgetItem* item : dictionaries_->selectedItems()) {
      const size_t index = item->data(0, kIndexRole).toUInt();
      if (index < set.size()) set.SetActive(index, set.dictionaries()[index].active == 0);
    }
  }
  changed_ = true;
  FillDictionaries();
  // The refill drops the selection, so the button is hidden until the next selection.
  disableDictionary_->hide();
}

void OptionsDialog::ForgetLearned() {
  if (ShowMessageBox(this, "The learning filter will forget everything it learned from your tags.\nAre you sure?",
                     "Warning", common::BoxButtons::YesNo) != common::BoxAnswer::Yes)
    return;
  {
    auto lock = engine_.store().Lock();
    // Clearing what was learned is done under the store lock.
    engine_.learning().ForgetAll();
  }
  changed_ = true;
}

// Quarantine, sound, sub-dialogs -----------------------------------------------------

void OptionsDialog::FollowQuarantine(bool clicked) {
  const bool on = quarantine_->isChecked();
  // Only the folder and SMTP server widgets follow the box; the days field and security choice
  // stay visible.
  for (QWidget* widget : {static_cast<QWidget*>(quarantinePath_), static_cast<QWidget*>(selectFolder_),
                          static_cast<QWidget*>(smtpServer_)})
    widget->setVisible(on);
  // The warning is shown only when the user turns quarantine on, not when the dialog opens or when
  // it is turned off.
  if (!clicked || !on) return;
  bool missingAddress = false;
  {
    auto lock = engine_.store().Lock();
    // One account with an empty address is enough to warn.
    for (const model::MailAccount& account : engine_.store().accounts) missingAddress |= account.address.empty();
  }
  if (missingAddress) ShowMessageBox(this, kQuarantineWarning, "Warning", common::BoxButtons::Ok);
}

void OptionsDialog::FollowAutoDelete() {
  // The question is asked only when AutoDelete is turned on while quarantine is off. Any answer
  // except Yes unchecks it again.
  if (!autoDelete_->isChecked() || quarantine_->isChecked()) return;
  if (ShowMessageBox(this, kAutoDeleteQuestion, "Warning", common::BoxButtons::YesNo) != common::BoxAnswer::Yes)
    autoDelete_->setChecked(false);
}

void OptionsDialog::SelectSound() {
  const QString chosen =
      QFileDialog::getOpenFileName(this, "Select Sound", sound_->text(), "Sound Files (*.wav *.ogg *.oga *.flac *.mp3)");
  // A cancelled file dialog returns an empty name and leaves the field as it was.
  if (!chosen.isEmpty()) sound_->setText(chosen);
}

void OptionsDialog::SelectQuarantineFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(this, "Select Quarantine Folder", quarantinePath_->text());
  if (!chosen.isEmpty()) quarantinePath_->setText(chosen);
}

void OptionsDialog::EditSmtpAuthentication() {
  SmtpAuthDialog dialog(engine_.config(), this);
  // Only an accepted dialog marks the settings as changed.
  if (dialog.exec() == QDialog::Accepted) changed_ = true;
}

void OptionsDialog::EditAdvanced() {
  AdvancedDialog dialog(engine_.store(), engine_.config(), this);
  dialog.exec();
  // The advanced dialog reports whether it changed anything, and changed_ keeps any earlier
  // change.
  changed_ |= dialog.changed();
}

// OK ------------------------------------------------------------------------------

void OptionsDialog::CopyFields() {
  store::AppConfig& config = engine_.config();
  // A field that is not a number, or is empty, becomes 0; going by its tooltip, 0 turns the check
  // interval off.
  config.checkMail = Number(*checkInterval_);
  config.showTextOnly = textOnly_->isChecked() ? 1 : 0;
  config.showSimple = showReasons_->isChecked() ? 0 : 1;
  config.autoDelete = autoDelete_->isChecked() ? 1 : 0;
  config.notifySound = FieldBytes(sound_->text().trimmed());
  config.quarantine = quarantine_->isChecked() ? 1 : 0;
  config.quarantineDays = Number(*days_);
  config.quarantinePath = FieldBytes(quarantinePath_->text().trimmed());
  config.skipVirusQuarantine = skipVirus_->isChecked() ? 1 : 0;
  config.fromName = FieldBytes(fromName_->text().trimmed());
  config.fromAddress = FieldBytes(fromAddress_->text().trimmed());
  config.learningFilter = learning_->isChecked() ? 1 : 0;
  // Copying always marks the settings as changed, even when every value is the same.
  changed_ = true;
}

bool OptionsDialog::CheckQuarantineFolder() {
  const QString path = quarantinePath_->text().trimmed();
  if (path.isEmpty()) {
    ShowMessageBox(this, "Quarantine Path not specified", "Error", common::BoxButtons::Ok);
    return false;
  }
  // Loops until the path is a folder or the user gives up. For a missing path, Yes creates it and
  // the next pass checks it again. An existing file, or any answer except Yes, ends with the
  // invalid-folder error.
  for (;;) {
    const QFileInfo folder(path);
    if (folder.isDir()) return true;
    if (folder.exists()) break;
    if (ShowMessageBox(this, "Quarantine Directory does not exist.\nCreate?", "Error", common::BoxButtons::YesNo) !=
        common::BoxAnswer::Yes)
      break;
    // One level only, as asked: a parent that is missing is a typing error.
    if (!QDir().mkdir(path)) {
      ShowMessageBox(this, "Error Creating Directory", "Error", common::BoxButtons::Ok);
      return false;
    }
  }
  ShowMessageBox(this, "Quarantine Path is not a valid directory", "Error", common::BoxButtons::Ok);
  return false;
}

bool OptionsDialog::Apply() {
  // Texts the configuration file could not hold are refused before anything is copied.
  const std::string smtp = app::JoinServer(
      {FieldBytes(smtpServer_->text()), static_cast<app::ConnectionSecurity>(smtpSecurity_->currentData().toInt())},
      common::kSmtpScheme);
  std::string problem = app::ServerProblem("The SMTP server", smtp, common::kSmtpScheme);
  for (const auto& [what, field] : {std::pair<const char*, QLineEdit*>{"The sound file", sound_},
                                    {"The quarantine folder", quarantinePath_},
                                    {"Your name", fromName_},
                                    {"Your e-mail address", fromAddress_}})
    if (problem.empty()) problem = app::FieldProblem(what, FieldBytes(field->text().trimmed()));
  if (!problem.empty()) {
    ShowMessageBox(this, problem, "Error", common::BoxButtons::Ok);
    return false;
  }
  // The config in memory holds the new values from here on, even if the folder check below fails.
  // SaveSettings runs only after every check has passed.
  CopyFields();
  engine_.config().smtpServer = smtp;
  if (quarantine_->isChecked() && !CheckQuarantineFolder()) return false;

  // Autostart is changed only when the box differs from the current state. A failure is reported
  // but does not stop the settings being saved.
  if (startup_->isChecked() != platform::StartsWithDesktop()) {
    std::string error;
    if (!platform::SetStartWithDesktop(startup_->isChecked(), FieldBytes(QCoreApplication::applicationFilePath()),
                                       error))
      ShowMessageBox(this, "Load Sorvane on Startup: " + error, "Warning", common::BoxButtons::Ok);
  }
  engine_.SaveSettings();
  return true;
}

void OptionsDialog::accept() {
  // When Apply fails, the dialog stays open with the user's entries.
  if (Apply()) QDialog::accept();
}

}  // namespace sorvane::ui
