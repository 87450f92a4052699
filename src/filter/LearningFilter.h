#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "filter/FilterServices.h"
#include "filter/LearnedScore.h"
#include "filter/LinearModel.h"
#include "filter/TokenCountTable.h"
#include "filter/Tokenizer.h"

namespace sorvane::filter {

using Lesson = MailLearning::Lesson;

// A message's identity for its lesson: a hash of its header text without
// white space, the same in every run and however the lines were ended.
using MessageKey = uint64_t;
MessageKey LessonKey(const model::MailMessage& message);

// Where the lessons of earlier runs are kept (the token database).
class LessonArchive {
 public:
  virtual ~LessonArchive() = default;
  // The tokens with which a message was learned, as last saved; empty when
  // they cannot be read.
  virtual std::vector<TokenHash> TaughtTokens(MessageKey key) = 0;
};

// The learning filter in memory: the token counts, the lesson of every
// message learned, the linear model fitted to the lessons when they were
// last saved, and what changed since. It decides only once it has learned
// kMinimumLessons messages of each kind, by the token counts alone until the
// model was fitted to kModelMinimumLessons of each kind. Guarded by the store
// lock like everything the engine consults.
class LearningFilter : public MailLearning {
 public:
  static constexpr uint32_t kMinimumLessons = 20;
  // Fitted to fewer, the model is sure of itself beyond what it knows, and
  // junks more good mail than the counts alone (measured).
  static constexpr uint32_t kModelMinimumLessons = 500;
  static bool EnoughForModel(uint32_t junk, uint32_t good) {
    return junk >= kModelMinimumLessons && good >= kModelMinimumLessons;
  }
  // Scores at or below kGoodCutoff are good, at or above kJunkCutoff junk;
  // a message without a single clue is unsure whatever its score. The band
  // between is narrow and on the junk side: only where the clues lean junk
  // but not far enough do the fixed guesses decide. Below it they would junk
  // good mail (commercial mail the user asked for above all) more often
  // than they catch junk the learned words missed.
  static constexpr double kGoodCutoff = 0.90;
  static constexpr double kJunkCutoff = 0.95;

  void Teach(const model::MailMessage& message, Lesson lesson) override;
  LearnedVerdict Judge(const model::MailMessage& message) override;
  bool InGoodMail(const std::string& normalisedUrl) override;
  Lesson LessonOf(const model::MailMessage& message) override;

  // Switched off, it judges nothing (Untrained) but still learns, so that the
  // links of good mail stay known and it is ready when switched on.
  bool enabled = true;
  ScoreSettings settings;

  uint32_t junkMessages() const { return junkMessages_; }
  uint32_t goodMessages() const { return goodMessages_; }
  TokenCount CountOf(TokenHash token) const;
  // How many lessons came from the message's sender's domain.
  uint32_t DomainLessons(const model::MailMessage& message) const;
  size_t tokenCount() const { return counts_.size(); }

  // Forgets everything learned; the next save empties the database.
  void ForgetAll();

  // The model fitted to the saved lessons, and whether the lessons changed
  // since (the next save fits it again).
  const LinearModel& model() const { return model_; }
  void SetModel(LinearModel model) {
    model_ = std::move(model);
    modelStale_ = false;
  }
  bool modelStale() const { return modelStale_; }
  void MarkModelStale() { modelStale_ = true; }

  // Loading: Reset, then take the saved state.
  void Reset();
  void LoadCount(TokenHash token, TokenCount count);
  void LoadLesson(MessageKey key, Lesson lesson);
  void SetArchive(LessonArchive* archive) { archive_ = archive; }

  // Saving: what changed since the last save. Counts change by the
  // differences given (so that two programs saving one database add up); a
  // lesson Forget means its row goes; `cleared` that everything went first.
  struct CountChange {
    int64_t junk = 0;
    int64_t good = 0;
  };
  struct LessonChange {
    Lesson lesson = Lesson::Forget;
    std::vector<TokenHash> tokens;
    std::vector<WordPairHash> pairs;  // distinct, for the model
    std::string header;               // its first kMaxModelHeaderBytes, for the model
  };
  bool cleared() const { return cleared_; }
  const std::unordered_map<TokenHash, CountChange>& changedCounts() const { return changedCounts_; }
  const std::unordered_map<MessageKey, LessonChange>& changedLessons() const { return changedLessons_; }
  bool HasChanges() const { return cleared_ || modelStale_ || !changedCounts_.empty() || !changedLessons_.empty(); }
  // Goes up with every lesson and with ForgetAll, so that a caller can tell
  // whether the filter learned anything since it last looked.
  uint64_t revision() const { return revision_; }
  // After the lessons and counts were saved; the model stays stale until
  // one fitted to them is set.
  void LessonsSaved();

 private:
  void Count(const std::vector<TokenHash>& tokens, Lesson lesson, int direction);
  std::vector<TokenHash> TokensOf(MessageKey key);

  TokenCountTable counts_;
  std::unordered_map<MessageKey, Lesson> lessons_;
  uint32_t junkMessages_ = 0;
  uint32_t goodMessages_ = 0;
  std::unordered_map<MessageKey, LessonChange> changedLessons_;
  std::unordered_map<TokenHash, CountChange> changedCounts_;
  bool cleared_ = false;
  uint64_t revision_ = 0;
  LinearModel model_;
  bool modelStale_ = false;
  LessonArchive* archive_ = nullptr;
};

}  // namespace sorvane::filter
