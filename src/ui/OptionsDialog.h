#pragma once

#include <QDialog>

#include <functional>

#include "app/Engine.h"
#include "app/ListEdits.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace sorvane::ui {

class SoundPlayer;

// The windows the options dialog opens that live elsewhere; an empty one
// leaves its button disabled.
struct OptionsWindows {
  // The setup wizard's account pages; true when it added an account.
  std::function<bool(QWidget* parent)> addAccount;
  std::function<void(QWidget* parent)> editRules;
  std::function<void(QWidget* parent, app::EditedList list)> editList;
  std::function<void(QWidget* parent)> editChecksums;
};

// "Configure email Accounts": the options page over the engine's settings.
// The account, dictionary and DNSBL buttons change the engine's lists at
// once; OK copies the page into the configuration, checks the quarantine
// folder, sets the start with the desktop and saves everything. Used on the
// engine's thread; the caller restarts the workers when changed() holds.
class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  OptionsDialog(app::Engine& engine, OptionsWindows windows, QWidget* parent = nullptr);

  // OK's work: false (the dialog stays) when a check failed.
  bool Apply();
  // Whether anything changed in the engine's settings or lists.
  bool changed() const { return changed_; }

  // The parts, for tests.
  QLineEdit* checkIntervalField() const { return checkInterval_; }
  QCheckBox* textOnlyBox() const { return textOnly_; }
  QCheckBox* showReasonsBox() const { return showReasons_; }
  QCheckBox* autoDeleteBox() const { return autoDelete_; }
  QTreeWidget* accountList() const { return accounts_; }
  QPushButton* addAccountButton() const { return addAccount_; }
  QPushButton* editAccountButton() const { return editAccount_; }
  QPushButton* deleteAccountButton() const { return deleteAccount_; }
  QPushButton* disableAccountButton() const { return disableAccount_; }
  QTreeWidget* dictionaryList() const { return dictionaries_; }
  QPushButton* disableDictionaryButton() const { return disableDictionary_; }
  QLineEdit* soundField() const { return sound_; }
  QCheckBox* startupBox() const { return startup_; }
  QCheckBox* quarantineBox() const { return quarantine_; }
  QLineEdit* daysField() const { return days_; }
  QLineEdit* quarantinePathField() const { return quarantinePath_; }
  QLineEdit* smtpServerField() const { return smtpServer_; }
  QComboBox* smtpSecurityChoice() const { return smtpSecurity_; }
  QCheckBox* skipVirusBox() const { return skipVirus_; }
  QLineEdit* fromNameField() const { return fromName_; }
  QLineEdit* fromAddressField() const { return fromAddress_; }
  QCheckBox* learningBox() const { return learning_; }
  QPushButton* forgetButton() const { return forget_; }
  QLabel* hintNote() const { return hint_; }

  // The buttons' work, for tests and the buttons.
  void EditAccount();
  void DeleteAccount();
  void ToggleAccounts();
  void ToggleDictionaries();
  void EditSmtpAuthentication();
  void EditAdvanced();
  void ForgetLearned();

 private:
  QWidget* BuildAccountsBox();
  QWidget* BuildDictionariesBox();
  QWidget* BuildQuarantineBox();
  QWidget* BuildGeneralBox();
  void FillFields();
  void FillAccounts();
  void FillDictionaries();
  void FollowAccountSelection();
  void FollowQuarantine(bool clicked);
  void FollowAutoDelete();
  void AddAccount();
  void SelectSound();
  void SelectQuarantineFolder();
  void CopyFields();
  bool CheckQuarantineFolder();
  void accept() override;

  app::Engine& engine_;
  OptionsWindows windows_;
  SoundPlayer* player_;
  bool changed_ = false;
  QLineEdit* checkInterval_;
  QCheckBox* textOnly_;
  QCheckBox* showReasons_;
  QCheckBox* autoDelete_;
  QTreeWidget* accounts_;
  QPushButton* addAccount_;
  QPushButton* editAccount_;
  QPushButton* deleteAccount_;
  QPushButton* disableAccount_;
  QTreeWidget* dictionaries_;
  QPushButton* disableDictionary_;
  QLineEdit* sound_;
  QCheckBox* startup_;
  QCheckBox* quarantine_;
  QLineEdit* days_;
  QLineEdit* quarantinePath_;
  QPushButton* selectFolder_;
  QLineEdit* smtpServer_;
  QComboBox* smtpSecurity_;
  QCheckBox* skipVirus_;
  QLineEdit* fromName_;
  QLineEdit* fromAddress_;
  QCheckBox* learning_;
  QPushButton* forget_;
  QLabel* hint_;
};

}  // namespace sorvane::ui
