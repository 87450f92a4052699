#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::model {

// A custom rule, or one condition of a rule group. A rule whose value is
// empty and whose kind holds none of "F", "H", "S" is a group: its result
// comes from its children.
struct CustomRule {
  // The group's conditions in list order (the reverse of "rules.dat").
  std::vector<CustomRule> children;
  std::string id;           // "%03d" for a rule, "S%02d" for a condition
  std::string description;  // the user's text
  // "F" from is, "S" subject contains, "H" header contains, otherwise
  // message contains; a condition may add "+" (and) or "|" (or).
  std::string kind;
  std::string value;     // upper case
  std::string action;    // "Accept", "Delete" or empty
  std::string category;  // what the rule sets
  int32_t colour = 0;    // 0x00BBGGRR, 0 none
  int disabled = 0;      // 1: never matches ("X" in the file)
};

// The rule list: newest first (the reverse of "rules.dat"); the first rule in
// list order that matches a message decides it.
struct RuleList {
  std::vector<CustomRule> items;
  // The highest rule number read from "rules.dat"; the editor numbers new
  // rules above it.
  int highestNumber = 0;
};

}  // namespace sorvane::model
