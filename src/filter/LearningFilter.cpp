#include "filter/LearningFilter.h"

#include <algorithm>
#include <cmath>

namespace sorvane::filter {
namespace {

// How many tokens ahead their counts are asked for (TokenCountTable::Prefetch).
constexpr size_t kLookAhead = 8;

// The score of the model and the token counts together: the model's
// log-odds with the counts' added at a lower weight. Measured, the two rank
// mail better than either alone, and better with the model leading. The
// offset places the model's scores on the cut-offs: measured over twenty
// fits, at the junk cut-off half a unit keeps good mail junked (4.0 of
// 2,071) below what one unit did before the words were paired (4.6), and
// catches as much junk.
//
// Mail that came through a mailing list is scored as if its junk were as
// common as other mail's. The lessons hold many good messages of each list
// a user reads and few junk ones, and the model's log-odds carry that
// rarity: junk posted to a list scored 0.5 to 0.9, below the junk cut-off,
// where hardly any good list mail scores above 0.3. Measured over ten
// folds and ten fits each: junk caught at five good messages junked went
// from 97.6 % to 98.3 %; a shift of 2.2 to 3.4 gives 98.1 to 98.4 %, and
// junks a little more good list mail the longer it is.
double ModelScore(double margin, double countScore, bool listMail) {
  constexpr double kCountWeight = 0.3;
  constexpr double kModelOffset = 0.5;
  constexpr double kListMailShift = 2.6;
  countScore = std::clamp(countScore, 1e-6, 1.0 - 1e-6);
  return Logistic(margin + kCountWeight * std::log(countScore / (1.0 - countScore)) - kModelOffset +
                  (listMail ? kListMailShift : 0.0));
}

}  // namespace

MessageKey LessonKey(const model::MailMessage& message) {
  std::string compact;
  compact.reserve(message.headerText.size());
  for (char c : message.headerText)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  return HashToken(compact);
}

TokenCount LearningFilter::CountOf(TokenHash token) const { return counts_.Find(token); }

uint32_t LearningFilter::DomainLessons(const model::MailMessage& message) const {
  const std::optional<TokenHash> domain = SenderDomainToken(message);
  if (!domain.has_value()) return 0;
  const TokenCount count = counts_.Find(*domain);
  return count.junk > UINT32_MAX - count.good ? UINT32_MAX : count.junk + count.good;
}

Lesson LearningFilter::LessonOf(const model::MailMessage& message) {
  const auto found = lessons_.find(LessonKey(message));
  return found == lessons_.end() ? Lesson::Forget : found->second;
}

void LearningFilter::Count(const std::vector<TokenHash>& tokens, Lesson lesson, int direction) {
  uint32_t& messages = lesson == Lesson::Junk ? junkMessages_ : goodMessages_;
  if (direction > 0) {
    ++messages;
  } else if (messages > 0) {
    --messages;
  }
  for (TokenHash token : tokens) {
    TokenCount count = counts_.Find(token);
    uint32_t& field = lesson == Lesson::Junk ? count.junk : count.good;
    // A damaged database may hold less than was taught, or the most a count
    // can hold.
    if (direction > 0 ? field < UINT32_MAX : field > 0) {
      field = direction > 0 ? field + 1 : field - 1;
      CountChange& change = changedCounts_[token];
      (lesson == Lesson::Junk ? change.junk : change.good) += direction;
      counts_.Set(token, count);
    }
  }
}

std::vector<TokenHash> LearningFilter::TokensOf(MessageKey key) {
  const auto pending = changedLessons_.find(key);
  if (pending != changedLessons_.end()) return pending->second.tokens;
  return archive_ != nullptr ? archive_->TaughtTokens(key) : std::vector<TokenHash>{};
}

void LearningFilter::Teach(const model::MailMessage& message, Lesson lesson) {
  ++revision_;
  const MessageKey key = LessonKey(message);
  if (const auto earlier = lessons_.find(key); earlier != lessons_.end()) {
    Count(TokensOf(key), earlier->second, -1);
    lessons_.erase(earlier);
  }
  LessonChange& change = changedLessons_[key];
  change.lesson = lesson;
  change.tokens.clear();
  change.pairs.clear();
  change.header.clear();
  modelStale_ = true;
  if (lesson == Lesson::Forget) return;
  MessageWords words = TokenizeMessage(message);
  change.tokens = std::move(words.tokens);
  change.pairs = std::move(words.pairs);
  std::sort(change.pairs.begin(), change.pairs.end());
  change.pairs.erase(std::unique(change.pairs.begin(), change.pairs.end()), change.pairs.end());
  change.header = message.headerText.substr(0, kMaxModelHeaderBytes);
  Count(change.tokens, lesson, +1);
  lessons_[key] = lesson;
}

LearnedVerdict LearningFilter::Judge(const model::MailMessage& message) {
  if (!enabled || junkMessages_ < kMinimumLessons || goodMessages_ < kMinimumLessons) return {};
  // The word pairs only for a model that weighs them.
  const bool modelJudges = model_.fitted() && EnoughForModel(junkMessages_, goodMessages_);
  const MessageWords words = modelJudges ? TokenizeMessage(message) : MessageWords{MessageTokens(message), {}};
  const std::vector<TokenHash>& tokens = words.tokens;
  std::vector<double> probabilities;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i + kLookAhead < tokens.size()) counts_.Prefetch(tokens[i + kLookAhead]);
    const TokenCount count = counts_.Find(tokens[i]);
    if (count == TokenCount{}) continue;
    probabilities.push_back(TokenProbability(count, junkMessages_, goodMessages_, settings));
  }
  LearnedVerdict verdict;
  verdict.score = CombinedScore(probabilities, settings);
  const bool clueless = probabilities.empty();  // CombinedScore keeps only the clues
  if (modelJudges) {
    ModelFeatures features = MessageFeatures(tokens, words.pairs, message.headerText);
    features.source = SourceSlot({DomainLessons(message), words.listMail});
    verdict.score = ModelScore(model_.Margin(features), verdict.score, words.listMail);
  }
  verdict.kind = verdict.score >= kJunkCutoff                ? LearnedVerdict::Kind::Junk
                 : verdict.score <= kGoodCutoff && !clueless ? LearnedVerdict::Kind::Good
                                                             : LearnedVerdict::Kind::Unsure;
  return verdict;
}

bool LearningFilter::InGoodMail(const std::string& normalisedUrl) { return CountOf(LinkToken(normalisedUrl)).good > 0; }

void LearningFilter::Reset() {
  counts_.Clear();
  lessons_.clear();
  junkMessages_ = 0;
  goodMessages_ = 0;
  changedLessons_.clear();
  changedCounts_.clear();
  cleared_ = false;
  model_ = LinearModel();
  modelStale_ = false;
}

void LearningFilter::ForgetAll() {
  Reset();
  cleared_ = true;
  ++revision_;
}

void LearningFilter::LoadCount(TokenHash token, TokenCount count) {
  if (count == TokenCount{}) return;
  counts_.Set(token, count);
}

void LearningFilter::LoadLesson(MessageKey key, Lesson lesson) {
  if (lesson == Lesson::Forget) return;
  auto [it, added] = lessons_.emplace(key, lesson);
  if (!added) return;
  ++(lesson == Lesson::Junk ? junkMessages_ : goodMessages_);
}

void LearningFilter::LessonsSaved() {
  changedLessons_.clear();
  changedCounts_.clear();
  cleared_ = false;
}

}  // namespace sorvane::filter
