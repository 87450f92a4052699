// Evaluating the custom rules against a message.
#include "common/TextUtil.h"
#include "filter/Rules.h"

namespace sorvane::filter {

using model::CustomRule;
using model::MailMessage;

namespace {

// The message's texts upper-cased, each made once on first use: a rule list
// may look at a long body many times.
class UpperTexts {
 public:
  explicit UpperTexts(const MailMessage& message) : message_(message) {}
  const std::string& subject() { return Get(subject_, message_.subject); }
  const std::string& header() { return Get(header_, message_.headerText); }
  const std::string& from() { return Get(from_, message_.fromAddress); }
  const std::string& body() { return Get(body_, message_.workText); }

 private:
  // The text is upper-cased on the first call only, and later calls return the cached copy, so the
  // returned reference stays valid for as long as this object lives.
  static const std::string& Get(std::optional<std::string>& cached, const std::string& text) {
    if (!cached) cached = common::ToUpper(text);
    return *cached;
  }
  // Held by reference, so an UpperTexts must not outlive the message it reads.
  const MailMessage& message_;
  std::optional<std::string> subject_, header_, from_, body_;
};

bool Has(const std::string& kind, char c) { return kind.find(c) != std::string::npos; }

bool Contains(const std::string& text, const std::string& value) { return text.find(value) != std::string::npos; }

// Every condition of a group is evaluated, because the child is called before the && or || is
// applied. For example, [true, |false, +false] goes true, then true, then false.
bool Matches(const CustomRule& rule, UpperTexts& texts) {
  if (rule.disabled) return false;
  if (IsRuleGroup(rule)) {
    // A group without conditions tests nothing and so holds for nothing.
    if (rule.children.empty()) return false;
    bool result = Matches(rule.children.front(), texts);
    for (size_t i = 1; i < rule.children.size(); ++i) {
      const CustomRule& child = rule.children[i];
      if (Has(child.kind, '+')) {
        result = Matches(child, texts) && result;
      } else if (Has(child.kind, '|')) {
        result = Matches(child, texts) || result;
      } else {
        // A condition with neither sign discards the result so far: for A, +B, C the group holds
        // exactly when C does.
        result = Matches(child, texts);
      }
    }
    return result;
  }
  // A kind holding several letters is tested by the first of S, H, F in that order. rule.value is
  // not upper-cased here, so a value with lower-case letters never matches.
  if (Has(rule.kind, 'S')) return Contains(texts.subject(), rule.value);
  if (Has(rule.kind, 'H')) return Contains(texts.header(), rule.value);
  // The sender must equal the value in full, not merely contain it.
  if (Has(rule.kind, 'F')) return texts.from() == rule.value;
  return Contains(texts.body(), rule.value);
}

}  // namespace

bool IsRuleGroup(const CustomRule& rule) {
  return rule.value.empty() && !Has(rule.kind, 'F') && !Has(rule.kind, 'H') && !Has(rule.kind, 'S');
}

bool RuleMatches(const CustomRule& rule, const MailMessage& message) {
  UpperTexts texts(message);
  return Matches(rule, texts);
}

// One UpperTexts is shared by all rules, so each text of the message is upper-cased at most once
// however many rules look at it. An action other than "Accept" or "Delete" leaves the verdict's
// action at its default.
std::optional<RuleVerdict> RuleSet::FirstMatch(const MailMessage& message) {
  UpperTexts texts(message);
  for (const CustomRule& rule : store_.rules.items) {
    if (!Matches(rule, texts)) continue;
    RuleVerdict verdict;
    verdict.category = rule.category;
    if (rule.action == "Accept") verdict.action = RuleVerdict::Action::Accept;
    if (rule.action == "Delete") verdict.action = RuleVerdict::Action::Delete;
    verdict.colour = static_cast<uint32_t>(rule.colour);
    return verdict;
  }
  return std::nullopt;
}

}  // namespace sorvane::filter
