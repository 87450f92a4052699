// "rules.dat": one line per rule and per condition.
#include <algorithm>

#include "common/TextUtil.h"
#include "filter/Rules.h"
#include "filter/TextFile.h"

namespace sorvane::filter {

using model::CustomRule;

namespace {

// Lines this short hold no rule.
constexpr size_t kShortestLine = 6;

// A field: the text between double quotes when it starts with one (to the
// end of the line when the closing quote is missing), else up to the next
// blank. `pos` ends after the closing quote or at the blank.
std::string ReadField(const std::string& line, size_t& pos) {
  if (pos >= line.size()) return {};
  if (line[pos] == '"') {
    const size_t close = line.find('"', pos + 1);
    if (close == std::string::npos) {
      std::string text = line.substr(pos + 1);
      pos = line.size();
      return text;
    }
    std::string text = line.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    return text;
  }
  const size_t blank = std::min(line.find(' ', pos), line.size());
  std::string text = line.substr(pos, blank - pos);
  pos = blank;
  return text;
}

void SkipOneBlank(const std::string& line, size_t& pos) {
  if (pos < line.size() && line[pos] == ' ') ++pos;
}

CustomRule ParseRuleLine(const std::string& line) {
  CustomRule rule;
  rule.id = line.substr(0, 3);
  rule.kind = common::Trimmed(line.substr(3, 3));
  if (rule.kind.find('X') != std::string::npos) {
    rule.disabled = 1;
    std::erase(rule.kind, 'X');
  }
  size_t pos = 6;
  rule.description = ReadField(line, pos);
  SkipOneBlank(line, pos);
  rule.value = ReadField(line, pos);
  if (pos >= line.size()) return rule;
  SkipOneBlank(line, pos);
  const size_t blank = std::min(line.find(' ', pos), line.size());
  rule.action = common::Trimmed(line.substr(pos, blank - pos));
  pos = blank;
  const size_t open = line.find('"', pos);
  if (open != std::string::npos) {
    pos = open;
    rule.category = ReadField(line, pos);
  }
  if (pos < line.size()) rule.colour = static_cast<int32_t>(common::ParseLong(line.substr(pos)));
  return rule;
}

std::string Padded(const std::string& kind, bool right) {
  if (kind.size() >= 3) return kind;
  const std::string blanks(3 - kind.size(), ' ');
  return right ? blanks + kind : kind + blanks;
}

}  // namespace

void ClearRules(model::ListStore& store) { store.rules.items.clear(); }

bool LoadRules(model::ListStore& store, const std::string& path) {
  ClearRules(store);
  const std::optional<std::vector<std::string>> lines = ReadTextLines(path);
  if (!lines) return false;
  // Built in file order, reversed at the end.
  std::vector<CustomRule> rules;
  size_t group = SIZE_MAX;
  for (const std::string& line : *lines) {
    if (line.size() <= kShortestLine) continue;
    CustomRule rule = ParseRuleLine(line);
    store.rules.highestNumber = std::max(store.rules.highestNumber, static_cast<int>(common::ParseLong(rule.id)));
    if (group != SIZE_MAX && rule.id[0] == 'S') {
      // Only a rule of the list is a group: a condition never takes
      // conditions of its own (they would be lost on the next save).
      rules[group].children.push_back(std::move(rule));
      continue;
    }
    const bool opensGroup = rule.value.empty() && rule.kind.find('F') == std::string::npos;
    rules.push_back(std::move(rule));
    if (opensGroup) group = rules.size() - 1;
  }
  for (CustomRule& rule : rules) std::reverse(rule.children.begin(), rule.children.end());
  std::reverse(rules.begin(), rules.end());
  store.rules.items = std::move(rules);
  return true;
}

std::string FormatRuleLine(const CustomRule& rule, bool condition) {
  std::string kind = rule.kind;
  if (rule.disabled && kind.find('X') == std::string::npos) kind += 'X';
  std::string line = rule.id;
  if (condition && rule.action.empty()) {
    line += Padded(kind, false) + "\"" + rule.description + "\" \"" + rule.value + "\"";
  } else {
    line += Padded(kind, condition) + "\"" + rule.description + "\" \"" + rule.value + "\" " + rule.action + " \"" +
            rule.category + "\" " + std::to_string(rule.colour);
  }
  return line + "\r\n";
}

bool SaveRules(const model::ListStore& store, const std::string& path) {
  std::string text;
  const std::vector<CustomRule>& rules = store.rules.items;
  for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
    text += FormatRuleLine(*rule, false);
    for (auto child = rule->children.rbegin(); child != rule->children.rend(); ++child)
      text += FormatRuleLine(*child, true);
  }
  return ReplaceFile(path, text);
}

}  // namespace sorvane::filter
