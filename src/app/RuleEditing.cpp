/*
 * Edits the custom rules of a RuleList. A `kind` string holds a scope letter (S, H or F; none
 * means message text) and at most one combiner, '+' for "and" or '|' for "or". A rule with one
 * condition keeps it in its own kind and value. AddCondition moves that condition into a first
 * child when a second is added, and DeleteCondition folds the last child back up. New rules and
 * conditions go to the front of their lists. The text functions turn rules and conditions into
 * readable sentences.
 */
#include "app/RuleEditing.h"

#include <algorithm>
#include <cstdio>

#include "common/TextUtil.h"

namespace sorvane::app {
namespace {

bool Has(const std::string& kind, char c) { return kind.find(c) != std::string::npos; }

std::string Quoted(const std::string& value) { return "'" + (value.empty() ? std::string("<Empty>") : value) + "'"; }

// Sixteen bytes hold any int under the formats used here ("%03d", "S%02d"), sign and terminator
// included.
std::string Number(const char* format, int number) {
  char text[16];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

}  // namespace

std::string TypeName(const std::string& kind) {
  // The letters are tested in the order S, H, F, so "S+" gives the subject test and a kind with no
  // letter gives message text.
  if (Has(kind, 'S')) return kSubjectContains;
  if (Has(kind, 'H')) return kHeaderContains;
  if (Has(kind, 'F')) return kMessageIsFrom;
  return kMessageContains;
}

char Combiner(const std::string& kind) {
  // When a kind holds both combiners, '+' wins.
  if (Has(kind, '+')) return '+';
  if (Has(kind, '|')) return '|';
  return 0;
}

// Every combiner is stripped and the given one appended; 0 appends none. For example,
// WithCombiner("H|", '+') gives "H+".
std::string WithCombiner(const std::string& kind, char combiner) {
  std::string result;
  for (char c : kind)
    if (c != '+' && c != '|') result += c;
  if (combiner != 0) result += combiner;
  return result;
}

std::string KindFor(const std::string& typeName, const std::string& oldKind) {
  std::string scope;
  if (typeName == kSubjectContains) scope = "S";
  if (typeName == kHeaderContains) scope = "H";
  if (typeName == kMessageIsFrom) scope = "F";
  // The new type sets the scope, while the old kind's combiner is kept: KindFor(kMessageIsFrom,
  // "S|") gives "F|". An unknown type name gives no scope letter.
  return WithCombiner(scope, Combiner(oldKind));
}

model::CustomRule* FindRule(model::RuleList& rules, const std::string& id) {
  for (model::CustomRule& rule : rules.items)
    if (rule.id == id) return &rule;
  return nullptr;
}

model::CustomRule& AddRule(model::RuleList& rules) {
  model::CustomRule rule;
  // `highestNumber` only grows, so a deleted rule's id is not given out again. With it at 11, the
  // new rule's id is "012".
  rule.id = Number("%03d", ++rules.highestNumber);
  rules.items.insert(rules.items.begin(), std::move(rule));
  return rules.items.front();
}

void DeleteRule(model::RuleList& rules, const std::string& id) {
  auto at = std::find_if(rules.items.begin(), rules.items.end(),
                         [&](const model::CustomRule& rule) { return rule.id == id; });
  if (at != rules.items.end()) rules.items.erase(at);
}

bool MoveRule(model::RuleList& rules, const std::string& id, bool earlier) {
  auto at = std::find_if(rules.items.begin(), rules.items.end(),
                         [&](const model::CustomRule& rule) { return rule.id == id; });
  if (at == rules.items.end()) return false;
  // At either end the rule stays in place and false is returned, as for an unknown id.
  if (earlier ? at == rules.items.begin() : at + 1 == rules.items.end()) return false;
  std::iter_swap(at, earlier ? at - 1 : at + 1);
  return true;
}

std::string AddCondition(model::CustomRule& rule) {
  if (rule.children.empty()) {
    model::CustomRule first;
    // The first child's id is "S", then the rule id's third character ('0' when the id is
    // shorter), then "1"; rule "012" gives "S21". The child takes the rule's scope without a
    // combiner, and the rule's own kind and value are cleared.
    first.id = std::string("S") + (rule.id.size() > 2 ? rule.id[2] : '0') + "1";
    first.kind = WithCombiner(rule.kind, 0);
    first.value = rule.value;
    rule.kind.clear();
    rule.value.clear();
    rule.children.push_back(std::move(first));
  }
  int highest = 0;
  // The number after each child's leading letter is parsed to find the highest. Children "S21" and
  // "S03" make the new condition "S22".
  for (const model::CustomRule& condition : rule.children)
    highest = std::max(highest, static_cast<int>(common::ParseLong(condition.id.substr(std::min<size_t>(1, condition.id.size())))));
  // The head is taken first; what followed it now joins it with "and".
  model::CustomRule& former = rule.children.front();
  // A head that already has a combiner keeps it.
  if (Combiner(former.kind) == 0) former.kind = WithCombiner(former.kind, '+');
  model::CustomRule condition;
  condition.id = Number("S%02d", highest + 1);
  // The new, empty condition goes first, and its id is returned.
  rule.children.insert(rule.children.begin(), std::move(condition));
  return rule.children.front().id;
}

bool DeleteCondition(model::CustomRule& rule, const std::string& conditionId) {
  auto at = std::find_if(rule.children.begin(), rule.children.end(),
                         [&](const model::CustomRule& condition) { return condition.id == conditionId; });
  if (at == rule.children.end()) return false;
  rule.children.erase(at);
  // With one condition left, it moves back into the rule without its combiner and the child list
  // is emptied, reversing AddCondition's first step.
  if (rule.children.size() == 1) {
    rule.kind = WithCombiner(rule.children.front().kind, 0);
    rule.value = rule.children.front().value;
    rule.children.clear();
  }
  return true;
}

std::string DetailText(const model::CustomRule& rule) {
  const std::string outcome = rule.action + " and set category to '" + rule.category + "'";
  // After AddCondition, a rule with conditions has an empty value and a message-text kind, so only
  // the outcome is shown; each condition gets its own ConditionText.
  if (!rule.children.empty() && rule.value.empty() && TypeName(rule.kind) == kMessageContains) return outcome;
  return "If " + TypeName(rule.kind) + " " + Quoted(rule.value) + " then " + outcome;
}

std::string ConditionText(const model::CustomRule& condition, bool joined) {
  std::string lead;
  // `joined` picks the lead word from the condition's own combiner: '|' gives "or ", and anything
  // else, including none, gives "and ".
  if (joined) lead = Combiner(condition.kind) == '|' ? "or " : "and ";
  return lead + "If " + TypeName(condition.kind) + " " + Quoted(condition.value);
}

}  // namespace sorvane::app
