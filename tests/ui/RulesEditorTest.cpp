// The rules editor: the rule structure it builds, and a rule made in its
// window deciding the next check's messages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/Engine.h"
#include "app/RuleEditing.h"
#include "filter/Rules.h"
#include "ui/RulesEditor.h"
#include "ui/SetupFixture.h"

namespace sorvane::ui {
namespace {

// Builds a one-condition rule whose kind "S" the editing helpers render as "Subject Contains"; the
// action Delete and category Bills give the rule an action line that the group tests can follow
// after the condition moves out.
model::CustomRule SubjectRule(const std::string& id, const std::string& value) {
  model::CustomRule rule;
  rule.id = id;
  rule.kind = "S";
  rule.value = value;
  rule.action = "Delete";
  rule.category = "Bills";
  return rule;
}

// Traces a rule turning into a group: AddCondition returns the new child's id "S72" and puts it at
// index 0. The rule's own condition moves to index 1 as "S71", so the newest condition always sits
// first. Once the rule is a group, DetailText keeps only the action part, and ConditionText
// prefixes "and" when its flag is true and shows an empty value as '<Empty>'.
TEST(RuleEditingTest, AConditionAddedToASingleRuleSplitsItIntoTwo) {
  model::CustomRule rule = SubjectRule("007", "X");
  EXPECT_EQ(app::DetailText(rule), "If Subject Contains 'X' then Delete and set category to 'Bills'");
  EXPECT_EQ(app::AddCondition(rule), "S72");
  ASSERT_EQ(rule.children.size(), 2u);
  EXPECT_EQ(rule.children[1].id, "S71");
  EXPECT_EQ(rule.children[1].value, "X") << "the first condition takes over the rule's text";
  EXPECT_EQ(app::TypeName(rule.children[1].kind), app::kSubjectContains);
  EXPECT_EQ(rule.children[0].value, "");
  EXPECT_TRUE(filter::IsRuleGroup(rule));
  EXPECT_EQ(app::DetailText(rule), "Delete and set category to 'Bills'");
  EXPECT_EQ(app::ConditionText(rule.children[1], true), "and If Subject Contains 'X'");
  EXPECT_EQ(app::ConditionText(rule.children[0], false), "If Message Contains '<Empty>'");

  // Deleting down to one condition folds it back into the rule: children are emptied and kind and
  // value are restored. "007" is the rule's own id, not a condition, so that delete returns false.
  EXPECT_TRUE(app::DeleteCondition(rule, "S72"));
  EXPECT_TRUE(rule.children.empty());
  EXPECT_EQ(rule.kind, "S") << "the last condition goes back into the rule";
  EXPECT_EQ(rule.value, "X");
  EXPECT_FALSE(app::DeleteCondition(rule, "007"));
}

// Ids are the counter plus one, zero-padded to three digits (highestNumber 6 gives "007").
// DeleteRule does not lower the counter. AddRule puts new rules at the front, so after "009" is
// added the order is 009, 008, and moving 008 up swaps them. Moving the first rule up again
// returns false.
TEST(RuleEditingTest, NumbersOnlyGrowAndRulesMove) {
  model::RuleList rules;
  rules.highestNumber = 6;
  EXPECT_EQ(app::AddRule(rules).id, "007");
  app::DeleteRule(rules, "007");
  EXPECT_EQ(app::AddRule(rules).id, "008") << "a deleted number is not given again";
  EXPECT_EQ(app::AddRule(rules).id, "009");
  ASSERT_EQ(rules.items.front().id, "009");
  EXPECT_TRUE(app::MoveRule(rules, "008", true));
  EXPECT_EQ(rules.items.front().id, "008");
  EXPECT_FALSE(app::MoveRule(rules, "008", true));
  // KindFor swaps only the kind letter and keeps the suffix after it, so "S|" under Message is
  // From becomes "F|".
  EXPECT_EQ(app::KindFor(app::kMessageIsFrom, "S|"), "F|") << "the combiner stays";
}

class RulesEditorTest : public SetupFixture {};

// Builds a two-condition rule through the editor's own controls, checks what it writes to
// rules.dat, and then lets a real check apply it to two new messages.
TEST_F(RulesEditorTest, ARuleMadeInTheEditorDecidesTheNextCheck) {
  WriteDataFolder();
  StartProgram();
  app::Engine& engine = *program->engine();
  {
    RulesEditor editor(engine.store());
    editor.NewRule();
    ASSERT_TRUE(editor.editing());
    editor.descriptionField()->setText("Shop invoices");
    editor.typeChoice()->setCurrentText(app::kSubjectContains);
    editor.textField()->setText("invoice");
    editor.actionChoice()->setCurrentText("Delete");
    editor.categoryField()->setText("Bills");
    // 0x00FF00 is 65280 in decimal, the colour number the rules.dat line is expected to end with.
    editor.SetColour(0x00FF00);
    // Only from the shop: a second condition joined with "and".
    editor.AddCondition();
    editor.typeChoice()->setCurrentText(app::kMessageIsFrom);
    editor.textField()->setText("billing@shop.example");
    EXPECT_TRUE(editor.joinChoice()->isHidden()) << "the condition taken first joins nothing";
    // Apply returns false while a rule is open for editing: it stores the rule and stays open. The
    // second Apply, with nothing being edited, returns true.
    EXPECT_FALSE(editor.Apply()) << "OK while editing saves the rule and stays";
    EXPECT_FALSE(editor.editing());
    ASSERT_EQ(editor.ruleList()->topLevelItemCount(), 1);
    EXPECT_EQ(editor.ruleList()->topLevelItem(0)->text(1), "Shop invoices");
    ASSERT_EQ(editor.conditionList()->topLevelItemCount(), 3);
    // The condition list shows the action line first, then the newest condition, then the first
    // one, with values upper-cased as stored.
    EXPECT_EQ(editor.conditionList()->topLevelItem(0)->text(0), "Delete and set category to 'Bills'");
    EXPECT_EQ(editor.conditionList()->topLevelItem(1)->text(0), "If Message is From 'BILLING@SHOP.EXAMPLE'");
    EXPECT_EQ(editor.conditionList()->topLevelItem(2)->text(0), "and If Subject Contains 'INVOICE'");
    // The block ends here so the editor is destroyed before rules.dat is read back.
    ASSERT_TRUE(editor.Apply());
  }
  const std::string file = ReadFile(folder / "rules.dat");
  // The saved line holds the description, an empty quoted field, the action, the quoted category
  // and the colour number.
  EXPECT_NE(file.find("\"Shop invoices\" \"\" Delete \"Bills\" 65280"), std::string::npos) << file;

  // Reloaded as it was written.
  model::ListStore reread;
  ASSERT_TRUE(filter::LoadRules(reread, (folder / "rules.dat").string()));
  ASSERT_EQ(reread.rules.items.size(), 1u);
  EXPECT_EQ(reread.rules.items.front().children.size(), 2u);

  // Both subjects contain "invoice" but only the first comes from the billing address, so Ann's
  // message not getting Bills shows the two conditions are joined with "and". A deleteTag of 1 is
  // how the Delete action shows on a record.
  server.AddMessage(Mail("Shop <billing@shop.example>", "Your invoice 42", "Pay soon."));
  server.AddMessage(Mail("Ann <ann@example.com>", "The invoice you asked for", "Attached."));
  CheckAgain();
  model::MailMessage* shop = Record("Your invoice 42");
  model::MailMessage* ann = Record("The invoice you asked for");
  ASSERT_NE(shop, nullptr);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(shop->category, "Bills");
  EXPECT_EQ(shop->deleteTag, 1);
  EXPECT_NE(ann->category, "Bills") << "both conditions must hold";
}

TEST_F(RulesEditorTest, DisableDeleteAndCancelThatDropsTheChanges) {
  WriteDataFolder();
  StartProgram();
  app::Engine& engine = *program->engine();
  {
    // The store lock is scoped to this block so it is released before the editor reads the store.
    auto lock = engine.store().Lock();
    engine.store().rules.items.push_back(SubjectRule("001", "SALE"));
    // The counter matches the one rule pushed, so an added rule would get "002".
    engine.store().rules.highestNumber = 1;
  }
  RulesEditor editor(engine.store());
  ASSERT_EQ(editor.ruleList()->topLevelItemCount(), 1);
  EXPECT_EQ(editor.ruleList()->topLevelItem(0)->text(1), "<no Description>");

  // With nothing selected, ToggleRules only raises the "No Message Selected" box, which the
  // fixture's answerer closes.
  editor.ruleList()->clearSelection();
  editor.ToggleRules();
  EXPECT_EQ(answerer.boxes.back().text, "No Message Selected");
  editor.SelectRule("001");
  editor.ToggleRules();
  EXPECT_EQ(editor.rules().items.front().disabled, 1);
  editor.SelectRule("001");
  // Both the toggle and the delete act on the editor's copy, editor.rules(), not on the store's
  // rules.
  editor.DeleteRules();
  EXPECT_TRUE(editor.rules().items.empty());

  answerer.AnswerWith(QMessageBox::Yes);
  // reject asks for confirmation first. The answerer says Yes, so the editor's changes are dropped
  // and the store keeps the rule enabled.
  static_cast<QDialog&>(editor).reject();
  EXPECT_EQ(answerer.boxes.back().text, "This will cancel any changes you have made.  Are you sure?");
  // The lock is held until the end of the test while the store's rules are read.
  auto lock = engine.store().Lock();
  ASSERT_EQ(engine.store().rules.items.size(), 1u) << "the store's rules are untouched";
  EXPECT_EQ(engine.store().rules.items.front().disabled, 0);
}

}  // namespace
}  // namespace sorvane::ui
