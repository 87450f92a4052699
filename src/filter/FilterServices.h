#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/MailMessage.h"

namespace sorvane::filter {

// The word dictionaries: the word with which one active dictionary's score
// over an upper-cased text reaches 100, each dictionary scored on its own.
class WordDictionaries {
 public:
  virtual ~WordDictionaries() = default;
  virtual std::optional<std::string> ScoreText(std::string_view upperText) = 0;
};

// What the first matching custom rule decides for a message.
struct RuleVerdict {
  enum class Action { None, Accept, Delete };
  std::string category;
  Action action = Action::None;
  uint32_t colour = 0;  // 0: none
};

// The custom rules, evaluated in list order. Called with the store lock held.
class CustomRules {
 public:
  virtual ~CustomRules() = default;
  virtual std::optional<RuleVerdict> FirstMatch(const model::MailMessage& message) = 0;
};

// The DNS blocklists: 1 when a relay address is listed. Called without the
// store lock: a query may take seconds.
class BlocklistCheck {
 public:
  virtual ~BlocklistCheck() = default;
  virtual int DnsblCheck(const std::string& ip) = 0;
};

// What the learning filter makes of a message.
struct LearnedVerdict {
  enum class Kind { Untrained, Good, Unsure, Junk };
  Kind kind = Kind::Untrained;
  double score = 0.0;  // the probability that the message is junk, 0..1
};

// The statistical filter that the user's tags train. Called with the store
// lock held.
class MailLearning {
 public:
  enum class Lesson { Forget, Junk, Good };
  virtual ~MailLearning() = default;
  // Learns the message as `lesson`. A message learned before un-learns its
  // earlier lesson first, so it never counts twice; `Forget` only un-learns.
  virtual void Teach(const model::MailMessage& message, Lesson lesson) = 0;
  // The lesson in force for the message; Forget when it has none.
  virtual Lesson LessonOf(const model::MailMessage& message) = 0;
  virtual LearnedVerdict Judge(const model::MailMessage& message) = 0;
  // Whether a link (normalised) occurs in mail learned as good.
  virtual bool InGoodMail(const std::string& normalisedUrl) = 0;
};

// What the engine consults besides the lists; a null service finds nothing.
struct FilterServices {
  WordDictionaries* dictionaries = nullptr;
  CustomRules* rules = nullptr;
  BlocklistCheck* dnsbl = nullptr;
  MailLearning* learning = nullptr;
};

}  // namespace sorvane::filter
