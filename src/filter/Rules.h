#pragma once

#include <optional>
#include <string>

#include "filter/FilterServices.h"
#include "model/CustomRule.h"
#include "model/ListStore.h"
#include "model/MailMessage.h"

namespace sorvane::filter {

// Empties the rule list (the highest rule number stays).
void ClearRules(model::ListStore& store);

// Clears the rule list and reads `path`: one line per rule, each rule's
// conditions on the lines after it. Every rule and condition goes to the
// front of its list, so the lists come out in reverse file order. Raises
// the store's highest rule number to the largest number read. False when
// the file cannot be opened (the list then stays empty); malformed lines
// leave the missing fields empty and are never reported.
bool LoadRules(model::ListStore& store, const std::string& path = "rules.dat");

// Writes the rule list to `path` in file order (the list reversed), each
// rule followed by its conditions, as LoadRules reads it; an unchanged list
// comes out byte for byte as it was read. The file is replaced as a whole
// (a temporary file renamed over it). False when it could not be written;
// the old file is then untouched.
bool SaveRules(const model::ListStore& store, const std::string& path = "rules.dat");

// One line of "rules.dat" for a rule (or for a condition when `condition`).
std::string FormatRuleLine(const model::CustomRule& rule, bool condition);

// Whether a rule holds for a message: a disabled rule never does; a group
// combines its conditions in list order ("+" and, "|" or, otherwise the
// condition replaces the result so far); "S", "H" and "F" look at the
// subject, the header text and the sender address, any other kind at the
// body text. Values are compared with the message's texts upper-cased.
bool RuleMatches(const model::CustomRule& rule, const model::MailMessage& message);

// Whether a rule is a group: an empty value and a kind with none of F, H, S.
bool IsRuleGroup(const model::CustomRule& rule);

// The store's custom rules for the engine: the first rule in list order that
// matches decides. Called with the store lock held.
class RuleSet : public CustomRules {
 public:
  explicit RuleSet(model::ListStore& store) : store_(store) {}
  std::optional<RuleVerdict> FirstMatch(const model::MailMessage& message) override;

 private:
  model::ListStore& store_;
};

}  // namespace sorvane::filter
