/*
 * Edits a copy of the store's custom rules, taken under the store lock when the dialog opens; the
 * store changes only in Apply. The left list shows working_ with its last rule on top. The right
 * side shows the selected rule (primaryId_) as its own row plus one row per condition, and one
 * shared group of controls shows the row that currentId_ names. ReadControls copies those controls
 * back into working_ and has to run before currentId_ or the shown rule changes, as
 * SelectCondition, AddCondition and SaveRule do. SetEditing switches the fields between read-only
 * and editable and picks the buttons for each mode.
 */
#include "ui/RulesEditor.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/RuleEditing.h"
#include "common/BoxKind.h"
#include "filter/Rules.h"
#include "ui/FieldText.h"
#include "ui/ListColours.h"
#include "ui/MessageBoxes.h"

namespace sorvane::ui {
namespace {

// Both values are 0x00BBGGRR values for FromBgr, so 255 is the red byte alone and 0x00FFFF is red
// plus green.
constexpr uint32_t kDisabledColour = 255;   // red
constexpr int32_t kNoColourShown = 0x00FFFF;  // yellow, what a rule without colour shows
// Each row keeps its rule or condition id under this role in column 0, and Id reads it back.
constexpr int kIdRole = Qt::UserRole;

QString Id(const QTreeWidgetItem* item) { return item->data(0, kIdRole).toString(); }

void PaintSwatch(QPushButton& swatch, int32_t colour) {
  // FromBgr turns the stored colour into a QColor whose name() is the "#rrggbb" form the style
  // sheet takes.
  swatch.setStyleSheet(QString("background-color: %1;").arg(FromBgr(static_cast<uint32_t>(colour)).name()));
}

}  // namespace

RulesEditor::RulesEditor(model::ListStore& store, QWidget* parent) : QDialog(parent), store_(store) {
  setWindowTitle("Custom Rules");
  setObjectName("rulesEditor");
  {
    // The lock is held only for the copy; every later edit touches working_ alone.
    auto lock = store_.Lock();
    working_ = store_.rules;
  }

  ruleList_ = new QTreeWidget;
  ruleList_->setRootIsDecorated(false);
  ruleList_->setHeaderLabels({"ID", "Rules"});
  ruleList_->header()->resizeSection(0, 48);
  ruleList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ruleList_->setToolTip("The rules lower in the list are tried first; the first rule that holds decides");
  newRule_ = new QPushButton("New Rule");
  edit_ = new QPushButton("Edit Rule");
  deleteRule_ = new QPushButton("Delete Rule");
  disable_ = new QPushButton("Disable");
  up_ = new QPushButton("Move Up");
  down_ = new QPushButton("Move Down");

  id_ = new QLineEdit;
  id_->setReadOnly(true);
  id_->setMaximumWidth(60);
  description_ = new QLineEdit;
  conditionList_ = new QTreeWidget;
  conditionList_->setRootIsDecorated(false);
  conditionList_->setHeaderLabels({"Detail"});
  addCondition_ = new QPushButton("Add Condition");
  deleteCondition_ = new QPushButton("Delete Condition");

  join_ = new QComboBox;
  // The item data, "+" for and or "|" for or, is what ReadControls hands to WithCombiner.
  join_->addItem("and", QString("+"));
  join_->addItem("or", QString("|"));
  ifLabel_ = new QLabel("If");
  type_ = new QComboBox;
  // These names must match what TypeName gives, because ShowCondition picks the entry by its text.
  for (const char* name : {app::kMessageContains, app::kMessageIsFrom, app::kHeaderContains, app::kSubjectContains})
    type_->addItem(name);
  text_ = new QLineEdit;
  thenLabel_ = new QLabel("then");
  action_ = new QComboBox;
  action_->addItems({"Accept", "Delete"});
  messageLabel_ = new QLabel("Message");
  andLabel_ = new QLabel("and");
  categoryLabel_ = new QLabel("set Category to");
  category_ = new QLineEdit;
  colourLabel_ = new QLabel("and set color to");
  swatch_ = new QPushButton;
  swatch_->setObjectName("colourSwatch");
  swatch_->setFixedWidth(60);

  auto* ruleButtons = new QHBoxLayout;
  for (QPushButton* button : {newRule_, edit_, deleteRule_, disable_, up_, down_}) ruleButtons->addWidget(button);
  auto* header = new QFormLayout;
  header->addRow("ID", id_);
  header->addRow("Description", description_);
  auto* conditionButtons = new QHBoxLayout;
  conditionButtons->addWidget(addCondition_);
  conditionButtons->addWidget(deleteCondition_);
  conditionButtons->addStretch();

  auto* condition = new QGroupBox("Condition");
  auto* sentence = new QGridLayout(condition);
  sentence->addWidget(join_, 0, 0);
  sentence->addWidget(ifLabel_, 0, 1);
  sentence->addWidget(type_, 0, 2);
  sentence->addWidget(text_, 0, 3, 1, 3);
  sentence->addWidget(thenLabel_, 1, 1);
  sentence->addWidget(action_, 1, 2);
  sentence->addWidget(messageLabel_, 1, 3);
  sentence->addWidget(andLabel_, 1, 4);
  sentence->addWidget(categoryLabel_, 2, 1);
  sentence->addWidget(category_, 2, 2, 1, 2);
  sentence->addWidget(colourLabel_, 2, 4);
  sentence->addWidget(swatch_, 2, 5);

  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ok);
  bottom->addWidget(cancel);

  auto* right = new QVBoxLayout;
  right->addLayout(header);
  right->addWidget(conditionList_, 1);
  right->addLayout(conditionButtons);
  right->addWidget(condition);
  auto* columns = new QHBoxLayout;
  columns->addWidget(ruleList_, 1);
  columns->addLayout(right, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(ruleButtons);
  layout->addLayout(bottom);

  connect(newRule_, &QPushButton::clicked, this, &RulesEditor::NewRule);
  connect(edit_, &QPushButton::clicked, this, &RulesEditor::EditOrSaveRule);
  connect(deleteRule_, &QPushButton::clicked, this, &RulesEditor::DeleteRules);
  connect(disable_, &QPushButton::clicked, this, &RulesEditor::ToggleRules);
  // Up passes false because the list shows working_ in reverse, so moving a rule later in working_
  // moves its row up.
  connect(up_, &QPushButton::clicked, this, [this] { MoveRule(false); });
  connect(down_, &QPushButton::clicked, this, [this] { MoveRule(true); });
  connect(addCondition_, &QPushButton::clicked, this, &RulesEditor::AddCondition);
  connect(deleteCondition_, &QPushButton::clicked, this, &RulesEditor::DeleteCondition);
  connect(swatch_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(FromBgr(static_cast<uint32_t>(colour_)), this);
    // Packs the chosen colour as 0x00BBGGRR: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    if (chosen.isValid()) SetColour(static_cast<int32_t>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
  });
  connect(ruleList_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const std::vector<std::string> ids = SelectedIds();
    // With several rows selected, the topmost one is shown; an empty selection shows no rule.
    SelectRule(ids.empty() ? QString() : FieldText(ids.front()));
  });
  connect(conditionList_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = conditionList_->selectedItems();
    // A cleared selection leaves the shown condition as it is.
    if (!selected.isEmpty()) SelectCondition(conditionList_->indexOfTopLevelItem(selected.front()));
  });
  connect(ok, &QPushButton::clicked, this, &RulesEditor::accept);
  connect(cancel, &QPushButton::clicked, this, &RulesEditor::reject);

  // The dialog starts with the list filled, no rule shown and no editing.
  FillRules();
  ShowRule({});
  SetEditing(false);
}

model::CustomRule* RulesEditor::Primary() { return app::FindRule(working_, primaryId_); }

model::CustomRule* RulesEditor::Current() {
  model::CustomRule* primary = Primary();
  // The rule's own row, or no rule at all, needs no search. Otherwise only the rule's direct
  // conditions are searched, and an id found nowhere gives null.
  if (primary == nullptr || currentId_ == primaryId_) return primary;
  for (model::CustomRule& condition : primary->children)
    if (condition.id == currentId_) return &condition;
  return nullptr;
}

std::vector<std::string> RulesEditor::SelectedIds() const {
  QList<QTreeWidgetItem*> selected = ruleList_->selectedItems();
  // Sorting by row gives the ids top to bottom, which is the reverse of their order in working_.
  std::sort(selected.begin(), selected.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return ruleList_->indexOfTopLevelItem(a) < ruleList_->indexOfTopLevelItem(b);
  });
  std::vector<std::string> ids;
  for (QTreeWidgetItem* item : selected) ids.push_back(FieldBytes(Id(item)));
  return ids;
}

// Lists -------------------------------------------------------------------------

void RulesEditor::FillRules() {
  // Signals are blocked so that clearing and reselecting rows does not run SelectRule.
  const QSignalBlocker blocker(ruleList_);
  ruleList_->clear();
  for (const model::CustomRule& rule : working_.items) {
    auto* item = new QTreeWidgetItem(
        {FieldText(rule.id), rule.description.empty() ? QString("<no Description>") : FieldText(rule.description)});
    item->setData(0, kIdRole, FieldText(rule.id));
    if (rule.disabled) {
      for (int column : {0, 1}) {
        item->setBackground(column, FromBgr(kDisabledColour));
        item->setForeground(column, Qt::black);
      }
    }
    // Inserting each row at the top reverses the order: items A, B, C are listed C, B, A.
    ruleList_->insertTopLevelItem(0, item);
    // Only the shown rule is selected again after a refill; any other selected rows lose their
    // selection.
    if (!primaryId_.empty() && rule.id == primaryId_) item->setSelected(true);
  }
}

void RulesEditor::SelectRule(const QString& id) {
  // Unsaved edits to the rule being left are saved before another rule is shown.
  if (editing_) {
    SaveRule();
    SetEditing(false);
  }
  {
    const QSignalBlocker blocker(ruleList_);
    for (int row = 0; row < ruleList_->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = ruleList_->topLevelItem(row);
      // Selecting under the blocker keeps this from re-entering through itemSelectionChanged. A
      // row that is already selected keeps the rest of the selection.
      if (Id(item) == id && !item->isSelected()) {
        ruleList_->clearSelection();
        item->setSelected(true);
      }
    }
  }
  ShowRule(FieldBytes(id));
  SetEditing(false);
}

void RulesEditor::ShowRule(const std::string& id, const std::string& currentCondition) {
  const QSignalBlocker blocker(conditionList_);
  conditionList_->clear();
  primaryId_ = id;
  model::CustomRule* primary = Primary();
  // An id that matches no rule clears the fields and both shown ids.
  if (primary == nullptr) {
    primaryId_.clear();
    currentId_.clear();
    id_->clear();
    description_->clear();
    ShowCondition();
    return;
  }
  currentId_ = currentCondition.empty() ? primary->id : currentCondition;
  id_->setText(FieldText(primary->id));
  description_->setText(FieldText(primary->description));
  auto row = [this](const std::string& text, const std::string& rowId) {
    auto* item = new QTreeWidgetItem({FieldText(text)});
    item->setData(0, kIdRole, FieldText(rowId));
    conditionList_->addTopLevelItem(item);
    if (rowId == currentId_) item->setSelected(true);
  };
  row(app::DetailText(*primary), primary->id);
  // The second argument is false only for the first condition, the same case in which
  // ShowCondition hides the join choice.
  for (size_t i = 0; i < primary->children.size(); ++i)
    row(app::ConditionText(primary->children[i], i > 0), primary->children[i].id);
  ShowCondition();
}

// Controls ----------------------------------------------------------------------

void RulesEditor::ShowCondition() {
  model::CustomRule* primary = Primary();
  model::CustomRule* current = Current();
  // There are three cases. A condition row shows the If line, with the join choice for all but the
  // first condition. The rule's own row with conditions (a group) shows only the outcome controls.
  // A rule with no conditions shows the If line and the outcome together.
  const bool isCondition = current != nullptr && current != primary;
  const bool isGroup = current == primary && primary != nullptr && !primary->children.empty();
  const bool firstCondition = isCondition && &primary->children.front() == current;
  join_->setVisible(isCondition && !firstCondition);
  for (QWidget* widget : {static_cast<QWidget*>(ifLabel_), static_cast<QWidget*>(type_), static_cast<QWidget*>(text_)})
    widget->setVisible(!isGroup);
  thenLabel_->setVisible(!isGroup && !isCondition);
  for (QWidget* widget : {static_cast<QWidget*>(action_), static_cast<QWidget*>(messageLabel_),
                          static_cast<QWidget*>(andLabel_), static_cast<QWidget*>(categoryLabel_),
                          static_cast<QWidget*>(category_), static_cast<QWidget*>(colourLabel_),
                          static_cast<QWidget*>(swatch_)})
    widget->setVisible(!isCondition);

  // With nothing shown, both references point at this default rule, so the controls fall back to
  // its default values.
  const model::CustomRule empty;
  const model::CustomRule& shown = current != nullptr ? *current : empty;
  const model::CustomRule& outcome = primary != nullptr ? *primary : empty;
  category_->setText(FieldText(outcome.category));
  action_->setCurrentIndex(outcome.action == "Delete" ? 1 : 0);
  type_->setCurrentText(FieldText(app::TypeName(shown.kind)));
  join_->setCurrentIndex(app::Combiner(shown.kind) == '|' ? 1 : 0);
  text_->setText(FieldText(shown.value));
  // A stored colour of 0 is shown as yellow.
  SetColour(outcome.colour == 0 ? kNoColourShown : outcome.colour);
}

void RulesEditor::ReadControls() {
  model::CustomRule* primary = Primary();
  model::CustomRule* current = Current();
  // A non-null current row means the primary rule exists too, so primary is safe to use below.
  if (current == nullptr) return;
  primary->description = FieldBytes(description_->text().trimmed());
  // A group's own row has no test of its own, so the If fields are not read for it.
  const bool isGroup = current == primary && !primary->children.empty();
  if (!isGroup) {
    // The classifier compares upper-cased texts.
    current->value = FieldBytes(text_->text().trimmed().toUpper());
    current->kind = app::KindFor(FieldBytes(type_->currentText()), current->kind);
  }
  if (current != primary) {
    // isVisibleTo asks whether ShowCondition left the join choice shown, whether or not the dialog
    // is on screen. The choice is hidden for the first condition, so that condition's join stays
    // as stored.
    if (join_->isVisibleTo(this)) current->kind = app::WithCombiner(current->kind, join_->currentData().toString() == "|" ? '|' : '+');
  } else {
    current->category = FieldBytes(category_->text().trimmed());
    current->action = FieldBytes(action_->currentText());
    current->colour = colour_;
  }
  // The row shows what it now says.
  for (int row = 0; row < conditionList_->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = conditionList_->topLevelItem(row);
    if (FieldBytes(Id(item)) != currentId_) continue;
    item->setText(0, FieldText(current == primary ? app::DetailText(*primary)
                                                  : app::ConditionText(*current, &primary->children.front() != current)));
  }
}

void RulesEditor::SetColour(int32_t colour) {
  colour_ = colour;
  PaintSwatch(*swatch_, colour);
}

// Outside editing, the rule buttons show, and those that need a shown rule appear only when there
// is one. While editing, only Save Rule and Add Condition show, and outside editing every field is
// read-only or disabled. Delete Condition is only hidden here; SelectCondition and AddCondition
// show it.
void RulesEditor::SetEditing(bool editing) {
  editing_ = editing;
  const bool shown = Primary() != nullptr;
  newRule_->setVisible(!editing);
  deleteRule_->setVisible(!editing && shown);
  disable_->setVisible(!editing && shown);
  up_->setVisible(!editing && shown);
  down_->setVisible(!editing && shown);
  edit_->setVisible(shown);
  edit_->setText(editing ? "Save Rule" : "Edit Rule");
  addCondition_->setVisible(editing);
  if (!editing) deleteCondition_->hide();
  for (QLineEdit* field : {description_, category_, text_}) field->setReadOnly(!editing);
  for (QComboBox* choice : {type_, action_, join_}) choice->setEnabled(editing);
  swatch_->setEnabled(editing);
  if (editing) description_->setFocus();
}

// Rules -------------------------------------------------------------------------

void RulesEditor::SaveRule() {
  // With no rule shown there is nothing to read, only the list to refresh.
  model::CustomRule* primary = Primary();
  if (primary == nullptr) {
    FillRules();
    return;
  }
  ReadControls();
  // The list is refilled so that a changed description shows in the rule list.
  FillRules();
}

void RulesEditor::NewRule() {
  if (editing_) SaveRule();
  // The new rule starts as Accept with the yellow colour and opens for editing. FillRules selects
  // its row because it is now the shown rule.
  model::CustomRule& rule = app::AddRule(working_);
  rule.action = "Accept";
  rule.colour = kNoColourShown;
  const std::string id = rule.id;
  ShowRule(id);
  FillRules();
  SetEditing(true);
}

void RulesEditor::EditOrSaveRule() {
  if (editing_) SaveRule();
  SetEditing(!editing_);
}

std::vector<std::string> RulesEditor::FinishEditingAndTakeSelection() {
  if (editing_) {
    SaveRule();
    SetEditing(false);
  }
  std::vector<std::string> ids = SelectedIds();
  if (ids.empty()) ShowMessageBox(this, "No Message Selected", "Error", common::BoxButtons::Ok);
  return ids;
}

void RulesEditor::DeleteRules() {
  const std::vector<std::string> ids = FinishEditingAndTakeSelection();
  if (ids.empty()) return;
  // Each selected rule is confirmed on its own: No skips just that rule, and ids that are no
  // longer found are passed over.
  for (const std::string& id : ids) {
    const model::CustomRule* rule = app::FindRule(working_, id);
    if (rule == nullptr) continue;
    if (ShowMessageBox(this, "Rule: " + rule->description + "\nAre you sure you want to delete this rule?", "Warning",
                       common::BoxButtons::YesNo) == common::BoxAnswer::Yes)
      app::DeleteRule(working_, id);
  }
  // The shown rule may be gone, so the right side is cleared.
  ShowRule({});
  FillRules();
  SetEditing(false);
}

void RulesEditor::ToggleRules() {
  const std::vector<std::string> ids = FinishEditingAndTakeSelection();
  if (ids.empty()) return;
  for (const std::string& id : ids)
    if (model::CustomRule* rule = app::FindRule(working_, id)) rule->disabled = rule->disabled ? 0 : 1;
  FillRules();
}

void RulesEditor::MoveRule(bool earlier) {
  // Only the shown rule moves, and the list is refilled only when MoveRule reports a move.
  if (primaryId_.empty()) return;
  if (app::MoveRule(working_, primaryId_, earlier)) FillRules();
}

// Conditions --------------------------------------------------------------------

void RulesEditor::SelectCondition(int row) {
  QTreeWidgetItem* item = conditionList_->topLevelItem(row);
  if (item == nullptr || Primary() == nullptr) return;
  // The condition being left is read back before currentId_ changes.
  ReadControls();
  currentId_ = FieldBytes(Id(item));
  {
    const QSignalBlocker blocker(conditionList_);
    conditionList_->clearSelection();
    item->setSelected(true);
  }
  // Row 0 is the rule itself and cannot be deleted, so the button shows only for a condition row
  // while editing.
  deleteCondition_->setVisible(editing_ && row > 0);
  ShowCondition();
}

void RulesEditor::AddCondition() {
  model::CustomRule* primary = Primary();
  if (primary == nullptr) return;
  ReadControls();
  const std::string id = app::AddCondition(*primary);
  ShowRule(primaryId_, id);
  deleteCondition_->setVisible(editing_);
  text_->setFocus();
}

void RulesEditor::DeleteCondition() {
  model::CustomRule* primary = Primary();
  // The rule's own row cannot be deleted this way.
  if (primary == nullptr || currentId_ == primaryId_) return;
  if (ShowMessageBox(this, "Delete Condition?", "Warning", common::BoxButtons::YesNo) != common::BoxAnswer::Yes) return;
  app::DeleteCondition(*primary, currentId_);
  ShowRule(primaryId_);
  deleteCondition_->hide();
}

// OK, Cancel --------------------------------------------------------------------

bool RulesEditor::Apply() {
  // While editing, OK only saves the rule and leaves the dialog open.
  if (editing_) {
    SaveRule();
    SetEditing(false);
    ShowRule(primaryId_);
    return false;
  }
  bool saved;
  {
    // The store takes the whole working copy and is written while still locked.
    auto lock = store_.Lock();
    store_.rules = working_;
    saved = filter::SaveRules(store_);
  }
  // On a failed write the store keeps the new rules in memory, and accept leaves the dialog open.
  if (!saved) ShowMessageBox(this, "The rules could not be written to 'rules.dat'.", "Error", common::BoxButtons::Ok);
  return saved;
}

void RulesEditor::accept() {
  if (Apply()) QDialog::accept();
}

// Escape and closing the window reach this too, so every way out without OK asks first.
void RulesEditor::reject() {
  if (ShowMessageBox(this, "This will cancel any changes you have made.  Are you sure?", "Warning",
                     common::BoxButtons::YesNo) == common::BoxAnswer::Yes)
    QDialog::reject();
}

}  // namespace sorvane::ui
