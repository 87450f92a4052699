#pragma once

#include <QDialog>

#include "model/CustomRule.h"
#include "model/ListStore.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace sorvane::ui {

// "Custom Rules": the rule list with "New Rule", "Edit Rule"/"Save Rule",
// "Delete Rule", "Disable" and moving a rule up or down (the first rule
// that holds decides); the rule shown with its conditions, "Add Condition"
// and "Delete Condition"; the condition group "If <type> <text> then
// <action> Message and set Category to <text> and set color to <colour>",
// further conditions joined with "and" or "or". Works on a copy of the
// store's rules: "OK" puts it in the store and writes "rules.dat",
// "Cancel" (confirmed) drops every change.
class RulesEditor : public QDialog {
  Q_OBJECT

 public:
  RulesEditor(model::ListStore& store, QWidget* parent = nullptr);

  // The buttons' work.
  void NewRule();
  void EditOrSaveRule();
  void DeleteRules();
  void ToggleRules();
  void MoveRule(bool earlier);
  void AddCondition();
  void DeleteCondition();
  // Sets the colour as the colour chooser would (0x00BBGGRR).
  void SetColour(int32_t colour);
  // OK's work: false while a rule was being edited (it is saved and the
  // dialog stays) or when "rules.dat" could not be written.
  bool Apply();

  // Shows the rule of that id as a click on its row does.
  void SelectRule(const QString& id);
  // Shows the condition row (0 the rule itself) as a click on it does.
  void SelectCondition(int row);

  bool editing() const { return editing_; }
  const model::RuleList& rules() const { return working_; }
  QTreeWidget* ruleList() const { return ruleList_; }
  QTreeWidget* conditionList() const { return conditionList_; }
  QLineEdit* idField() const { return id_; }
  QLineEdit* descriptionField() const { return description_; }
  QComboBox* typeChoice() const { return type_; }
  QComboBox* joinChoice() const { return join_; }
  QLineEdit* textField() const { return text_; }
  QComboBox* actionChoice() const { return action_; }
  QLineEdit* categoryField() const { return category_; }
  QPushButton* colourSwatch() const { return swatch_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* deleteConditionButton() const { return deleteCondition_; }

 private:
  void FillRules();
  void ShowRule(const std::string& id, const std::string& currentCondition = {});
  void ShowCondition();
  void ReadControls();
  void SaveRule();
  void SetEditing(bool editing);
  model::CustomRule* Primary();
  model::CustomRule* Current();
  std::vector<std::string> SelectedIds() const;
  // Saves the rule being edited, then the selected rules' ids; with none
  // selected says so and gives none.
  std::vector<std::string> FinishEditingAndTakeSelection();
  void accept() override;
  void reject() override;

  model::ListStore& store_;
  model::RuleList working_;
  bool editing_ = false;
  std::string primaryId_;
  std::string currentId_;  // the primary's id, or one of its conditions'
  int32_t colour_ = 0;

  QTreeWidget* ruleList_;
  QPushButton* newRule_;
  QPushButton* edit_;
  QPushButton* deleteRule_;
  QPushButton* disable_;
  QPushButton* up_;
  QPushButton* down_;
  QLineEdit* id_;
  QLineEdit* description_;
  QTreeWidget* conditionList_;
  QPushButton* addCondition_;
  QPushButton* deleteCondition_;
  QComboBox* join_;
  QLabel* ifLabel_;
  QComboBox* type_;
  QLineEdit* text_;
  QLabel* thenLabel_;
  QComboBox* action_;
  QLabel* messageLabel_;
  QLabel* andLabel_;
  QLabel* categoryLabel_;
  QLineEdit* category_;
  QLabel* colourLabel_;
  QPushButton* swatch_;
};

}  // namespace sorvane::ui
