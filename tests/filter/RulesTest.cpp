/*
 * Tests rules.dat handling in Rules and its use by the Classifier. Each line holds an id, kind
 * letters, an optional X for disabled, then description, value, action, category and colour. Lines
 * whose ids begin with S are conditions of the rule above them. LoadRules builds items in reverse
 * of file order, and children too, and SaveRules writes them back byte for byte. RuleMatches joins
 * conditions with "+" (and), "|" (or) or a plain kind (the last one decides), and compares an
 * upper-case value against message text whatever its case. The Classifier applies the first
 * matching rule in item order, and only once per message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "filter/Classifier.h"
#include "filter/Rules.h"
#include "support/FetchedMessage.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace sorvane::filter {
namespace {

using model::CustomRule;
using model::MailMessage;

// A "rules.dat" as the rules editor writes it: rules in file order, each
// followed by its conditions.
const char* const kRulesFile =
    "001S  \"Money\" \"FREE MONEY\" Delete \"Junk\" 255\r\n"
    "002   \"Boss and report\" \"\" Accept \"Work\" 65280\r\n"
    "S02+S \"subject\" \"REPORT\"\r\n"
    "S01F  \"from\" \"BOSS@EXAMPLE.COM\"\r\n"
    "003   \"Lists\" \"\"  \"Lists\" 0\r\n"
    "S02|S \"digest\" \"DIGEST\"\r\n"
    "S01H  \"list header\" \"LIST-ID: <ORCHARD\"\r\n"
    "S03 +S\"with action\" \"NEWS\" Accept \"x\" 7\r\n"
    "012SX \"Off\" \"LOTTERY\" Delete \"Junk\" 0\r\n"
    "004   \"Body\" \"UNSUBSCRIBE\"  \"Bulk\" 16711680\r\n";

class RulesTest : public ::testing::Test {
 protected:
  // Builds an unclassified message; header goes to headerText and body to workText, where "H" and
  // body conditions look.
  MailMessage Message(const std::string& from, const std::string& subject, const std::string& header = "",
                      const std::string& body = "") {
    MailMessage m;
    m.fromAddress = from;
    m.subject = subject;
    m.headerText = header;
    m.workText = body;
    return m;
  }
  // Finds a top-level rule by id, throwing when there is none, so that a missing rule fails the
  // test rather than reading past the end.
  const CustomRule& Rule(const std::string& id) {
    for (const CustomRule& rule : store.rules.items)
      if (rule.id == id) return rule;
    throw std::runtime_error("no rule " + id);
  }

  test::ScratchFolder folder;
  model::ListStore store;
};

TEST_F(RulesTest, LoadsEveryLineFormInReverseOrder) {
  test::WriteFile(folder / "rules.dat", kRulesFile);
  ASSERT_TRUE(LoadRules(store, (folder / "rules.dat").string()));
  // highestNumber comes from "012", the largest rule number in the file.
  EXPECT_EQ(store.rules.highestNumber, 12);

  std::vector<std::string> ids;
  for (const CustomRule& rule : store.rules.items) ids.push_back(rule.id);
  // File order 001, 002, 003, 012, 004 comes back reversed.
  EXPECT_EQ(ids, (std::vector<std::string>{"004", "012", "003", "002", "001"}));

  const CustomRule& money = Rule("001");
  EXPECT_EQ(money.kind, "S");
  EXPECT_EQ(money.description, "Money");
  EXPECT_EQ(money.value, "FREE MONEY");
  EXPECT_EQ(money.action, "Delete");
  EXPECT_EQ(money.category, "Junk");
  // The stored colour 255 reads as 0x0000FF, and 16711680 as 0xFF0000.
  EXPECT_EQ(money.colour, 0x0000FF);
  EXPECT_FALSE(IsRuleGroup(money));

  const CustomRule& boss = Rule("002");
  EXPECT_TRUE(IsRuleGroup(boss));
  ASSERT_EQ(boss.children.size(), 2u);
  // The file lists S02 and then S01, so the children are reversed too, with S01 first.
  EXPECT_EQ(boss.children[0].id, "S01");
  EXPECT_EQ(boss.children[0].kind, "F");
  EXPECT_EQ(boss.children[1].kind, "+S");
  EXPECT_EQ(boss.children[1].value, "REPORT");
  EXPECT_EQ(boss.children[1].action, "");

  const CustomRule& lists = Rule("003");
  EXPECT_EQ(lists.action, "");
  EXPECT_EQ(lists.category, "Lists");
  ASSERT_EQ(lists.children.size(), 3u);
  // "S03 +S" has its kind after a blank, yet it still reads as "+S", along with its own action and
  // colour.
  EXPECT_EQ(lists.children[0].kind, "+S");  // right-aligned in its line
  EXPECT_EQ(lists.children[0].action, "Accept");
  EXPECT_EQ(lists.children[0].colour, 7);

  EXPECT_EQ(Rule("012").kind, "S");
  // The X in "012SX" sets disabled and leaves the kind as "S".
  EXPECT_EQ(Rule("012").disabled, 1);
  EXPECT_EQ(Rule("004").colour, 0xFF0000);
}

TEST_F(RulesTest, SavingAnUnchangedListGivesTheSameFile) {
  test::WriteFile(folder / "rules.dat", kRulesFile);
  ASSERT_TRUE(LoadRules(store, (folder / "rules.dat").string()));
  ASSERT_TRUE(SaveRules(store, (folder / "again.dat").string()));
  // Both a fresh save and a second load-and-save reproduce the file exactly, CRLF included.
  EXPECT_EQ(test::ReadFile(folder / "again.dat"), kRulesFile);
  ASSERT_TRUE(LoadRules(store, (folder / "again.dat").string()));
  ASSERT_TRUE(SaveRules(store, (folder / "rules.dat").string()));
  EXPECT_EQ(test::ReadFile(folder / "rules.dat"), kRulesFile);

  // A rule disabled in memory gets its "X" on the way out.
  store.rules.items.back().disabled = 1;
  ASSERT_TRUE(SaveRules(store, (folder / "rules.dat").string()));
  EXPECT_EQ(test::ReadFile(folder / "rules.dat").substr(0, 8), "001SX \"M");

  // Nothing is written where the file cannot be made; the old file stays.
  EXPECT_FALSE(SaveRules(store, (folder / "no such folder/rules.dat").string()));
  std::filesystem::create_directory(folder.path() / "locked");
  test::WriteFile(folder / "locked/rules.dat", "old");
  std::filesystem::permissions(folder.path() / "locked",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Skipped as root, where the read-only folder would still be writable and the check would not
  // hold.
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_FALSE(SaveRules(store, (folder / "locked/rules.dat").string()));
    EXPECT_EQ(test::ReadFile(folder / "locked/rules.dat"), "old");
  }
  std::filesystem::permissions(folder.path() / "locked", std::filesystem::perms::owner_all);
}

TEST_F(RulesTest, MalformedAndShortLines) {
  test::WriteFile(folder / "rules.dat",
                  "S01S  \"orphan\" \"ORPHAN\"\r\n"  // no group yet: a rule of its own
                  "001S\r\n"                         // too short: ignored
                  "0\r\n"
                  "005H  \"no value\r\n"        // the description runs to the end
                  "006S  bare WORD Delete\r\n"  // unquoted fields end at a blank
                  "007S  \"d\" \"V\" Delete \"unclosed\r\n");
  ASSERT_TRUE(LoadRules(store, (folder / "rules.dat").string()));
  // The four rules are S01, 005, 006 and 007; the lines "001S" and "0" are dropped as too short.
  ASSERT_EQ(store.rules.items.size(), 4u);
  EXPECT_EQ(store.rules.highestNumber, 7);
  EXPECT_EQ(Rule("005").description, "no value");
  EXPECT_EQ(Rule("005").value, "");
  EXPECT_EQ(Rule("006").description, "bare");
  EXPECT_EQ(Rule("006").value, "WORD");
  EXPECT_EQ(Rule("006").action, "Delete");
  EXPECT_EQ(Rule("006").category, "");
  EXPECT_EQ(Rule("006").colour, 0);
  EXPECT_EQ(Rule("007").category, "unclosed");
  EXPECT_EQ(Rule("S01").value, "ORPHAN");

  // A missing file means no rules.
  EXPECT_FALSE(LoadRules(store, (folder / "missing.dat").string()));
  EXPECT_TRUE(store.rules.items.empty());
}

TEST_F(RulesTest, AConditionWithoutValueStaysInItsGroup) {
  // The condition S02 has no value; S01 still belongs to rule 001, and the
  // file survives a save.
  const std::string file =
      "001   \"group\" \"\"  \"Cat\" 0\r\n"
      "S02S  \"empty\" \"\"\r\n"
      "S01F  \"from\" \"A@EXAMPLE.COM\"\r\n";
  test::WriteFile(folder / "rules.dat", file);
  ASSERT_TRUE(LoadRules(store, (folder / "rules.dat").string()));
  ASSERT_EQ(store.rules.items.size(), 1u);
  // The empty-valued S02 does not end the group, so both conditions stay children of 001.
  EXPECT_EQ(store.rules.items[0].children.size(), 2u);
  ASSERT_TRUE(SaveRules(store, (folder / "rules.dat").string()));
  EXPECT_EQ(test::ReadFile(folder / "rules.dat"), file);
}

// A single condition with id S01, usable on its own or as a child.
CustomRule Condition(const std::string& kind, const std::string& value) {
  CustomRule rule;
  rule.id = "S01";
  rule.kind = kind;
  rule.value = value;
  return rule;
}

// A group with id 001 and an empty kind.
CustomRule Group(std::vector<CustomRule> children) {
  CustomRule rule;
  rule.id = "001";
  rule.children = std::move(children);
  return rule;
}

TEST_F(RulesTest, Matching) {
  const MailMessage fromBossWithReport = Message("boss@example.com", "Weekly report");
  const MailMessage fromBoss = Message("Boss@Example.com", "Lunch");
  const MailMessage reportFromOther = Message("pat@example.com", "The report");
  // Only `neither` has a List-Id header and a body containing "Unsubscribe", and its mixed case
  // still matches the upper-case value.
  const MailMessage neither = Message("pat@example.com", "Lunch", "List-Id: <orchard.example>", "please Unsubscribe");
  struct Case {
    const char* name;
    CustomRule rule;
    // Expected results for the four messages, in the order they are declared above.
    bool bossReport, boss, otherReport, other;
  };
  const std::vector<Case> cases = {
      {"and", Group({Condition("F", "BOSS@EXAMPLE.COM"), Condition("+S", "REPORT")}), true, false, false, false},
      {"or", Group({Condition("F", "BOSS@EXAMPLE.COM"), Condition("|S", "REPORT")}), true, true, true, false},
      {"last decides", Group({Condition("F", "BOSS@EXAMPLE.COM"), Condition("S", "REPORT")}), true, false, true, false},
      {"no conditions", Group({}), false, false, false, false},
      {"from is exact", Condition("F", "BOSS@EXAMPLE"), false, false, false, false},
      {"header", Condition("H", "LIST-ID: <ORCHARD"), false, false, false, true},
      {"body", Condition("", "UNSUBSCRIBE"), false, false, false, true},
      {"lower-case value", Condition("S", "report"), false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RuleMatches(c.rule, fromBossWithReport), c.bossReport) << c.name;
    EXPECT_EQ(RuleMatches(c.rule, fromBoss), c.boss) << c.name;
    EXPECT_EQ(RuleMatches(c.rule, reportFromOther), c.otherReport) << c.name;
    EXPECT_EQ(RuleMatches(c.rule, neither), c.other) << c.name;
  }
  // A disabled rule, or a group with a disabled condition.
  CustomRule off = Condition("S", "REPORT");
  off.disabled = 1;
  EXPECT_FALSE(RuleMatches(off, fromBossWithReport));
  CustomRule group = Group({Condition("F", "BOSS@EXAMPLE.COM"), off});
  group.children[1].kind = "|S";
  // A disabled condition counts as false: in the "or" group only the sender can match, so
  // reportFromOther fails.
  EXPECT_TRUE(RuleMatches(group, fromBoss));
  EXPECT_FALSE(RuleMatches(group, reportFromOther));
}

TEST_F(RulesTest, TheEngineAppliesTheFirstMatchingRuleOnce) {
  test::WriteFile(folder / "rules.dat", kRulesFile);
  ASSERT_TRUE(LoadRules(store, (folder / "rules.dat").string()));
  RuleSet rules(store);
  Classifier classifier(store, FilterServices{nullptr, &rules, nullptr});
  auto lock = store.Lock();
  auto classify = [&](MailMessage& m) {
    // Steps the classifier until ClassifyStep returns 0, with a limit of 50 steps so that a stuck
    // message cannot hang the test.
    for (int steps = 0; steps < 50 && classifier.ClassifyStep(&m, lock) != 0; ++steps) {
    }
  };
  // Rules 004 (body) and 001 (subject) both hold: 004 comes first in the list.
  MailMessage& both = test::AddFetchedMessage(
      store, "u1", "From: Ann <ann@example.org>\nSubject: Free money\n\nTo unsubscribe, reply.\n");
  classify(both);
  // Rule 004 precedes 001 in the loaded order, so its Bulk category and colour win and rule 001's
  // Delete is not applied.
  EXPECT_EQ(both.category, "Bulk");
  EXPECT_EQ(both.colour, 0xFF0000u);
  EXPECT_EQ(both.deleteTag, 0);

  MailMessage& money =
      test::AddFetchedMessage(store, "u2", "From: Bo <bo@example.org>\nSubject: Free money\n\nHello.\n");
  classify(money);
  EXPECT_EQ(money.category, "Junk");
  EXPECT_EQ(money.deleteTag, 1);
  EXPECT_EQ(money.colour, 0x0000FFu);
  // junkTag stays 0 because a rule tags the message but does not teach the filter.
  EXPECT_EQ(money.junkTag, 0);  // a rule tags, it does not learn

  MailMessage& boss =
      test::AddFetchedMessage(store, "u3", "From: The Boss <boss@example.com>\nSubject: Monthly report\n\nNumbers.\n");
  classify(boss);
  EXPECT_EQ(boss.category, "Work");
  // Rule 002's "and" group holds for the boss's report, so Accept sets acceptTag.
  EXPECT_EQ(boss.acceptTag, 1);

  // The disabled lottery rule never fires; and once evaluated, the rules are
  // not asked again when the message is classified anew.
  MailMessage& lottery =
      test::AddFetchedMessage(store, "u4", "From: Cy <cy@example.org>\nSubject: Lottery news\n\nHi.\n");
  classify(lottery);
  EXPECT_EQ(lottery.category, "");
  // rulesDone is set even though no rule matched.
  EXPECT_EQ(lottery.rulesDone, 1);
  lottery.subject = "Free money";
  lottery.classified = 0;
  lottery.contentDone = 0;
  // The subject now matches rule 001, but rulesDone stays set, so reclassifying leaves the
  // category empty.
  classify(lottery);
  EXPECT_EQ(lottery.category, "");
}

}  // namespace
}  // namespace sorvane::filter
