#pragma once

#include <string>

#include "model/CustomRule.h"

namespace sorvane::app {

// What the rules editor does to a rule list, without its window.

// The condition types as the editor names them, from a kind's scope letter.
inline constexpr const char* kMessageContains = "Message Contains";
inline constexpr const char* kMessageIsFrom = "Message is From";
inline constexpr const char* kHeaderContains = "Header Contains";
inline constexpr const char* kSubjectContains = "Subject Contains";

// "S" Subject, "H" Header, "F" From, else Message, tested in that order.
std::string TypeName(const std::string& kind);
// The kind for a type name, keeping the kind's "+" or "|" combiner.
std::string KindFor(const std::string& typeName, const std::string& oldKind);
// A condition's combiner with the one before it: '+' (and), '|' (or) or 0.
char Combiner(const std::string& kind);
std::string WithCombiner(const std::string& kind, char combiner);

// The rule of that id (first match), or null.
model::CustomRule* FindRule(model::RuleList& rules, const std::string& id);
// A new, enabled rule numbered one above the highest number so far (which
// only grows), put at the head of the list; returns it.
model::CustomRule& AddRule(model::RuleList& rules);
// Removes the rule of that id with its conditions.
void DeleteRule(model::RuleList& rules, const std::string& id);
// Swaps the rule with its neighbour: towards the head of the list (decides
// first) when `earlier`, else away from it. False when it cannot move.
bool MoveRule(model::RuleList& rules, const std::string& id, bool earlier);

// Adds a condition to the rule: a rule without conditions first gets one
// that takes over its own type and text ("S" + third id character + "1"),
// then a new empty condition "S%02d" (one above the highest) goes at the
// head, joined with "+" to what follows. Returns the new condition's id.
std::string AddCondition(model::CustomRule& rule);
// Removes the condition; when one is left, its type and text move back
// into the rule. False when the rule has no such condition.
bool DeleteCondition(model::CustomRule& rule, const std::string& conditionId);

// The text of a row of the condition list: a rule without conditions
// "If <type> '<text>' then <action> and set category to '<category>'"; a rule
// with conditions "<action> and set category to '<category>'" (when it has
// no text of its own); a condition "If <type> '<text>'", led by "and" or
// "or" when `joined`. An empty text reads "<Empty>".
std::string DetailText(const model::CustomRule& rule);
std::string ConditionText(const model::CustomRule& condition, bool joined);

}  // namespace sorvane::app
