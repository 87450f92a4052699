#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ErrorReporter.h"
#include "filter/LearningFilter.h"
#include "store/SqliteDatabase.h"

namespace sorvane::store {

inline constexpr const char* kLearnedDatabaseName = "learned.db";

// The learning filter and the database of the data folder that keeps it: the
// token counts and the fitted model, read into memory at start-up, and the
// lesson of every message learned with its tokens (and, of the latest, its
// word pairs and header), read when the message is taught again and when the
// model is fitted. Saving writes what changed and fits the model again when
// the lessons changed, in one transaction. Used under the store lock.
class LearningStore : public filter::LessonArchive {
 public:
  // The model is fitted to the latest lessons only, so that fitting takes a
  // bounded time and memory however much was learned.
  static constexpr size_t kMaxModelLessons = 5000;
  // Of each kind, the headers and word pairs of this many of the latest
  // lessons are kept, those of older ones dropped: no fit reads them, and
  // they are most of what a lesson keeps. The tokens of every lesson stay,
  // to unlearn it. Twice the window, so that it stays full when lessons in
  // it are forgotten.
  static constexpr size_t kKeptModelLessons = 2 * kMaxModelLessons;

  filter::LearningFilter filter;

  // Opens "learned.db" in the current folder and reads it into the filter. A
  // file that is damaged, foreign or of another version is reported and
  // started afresh, and so is a missing one unless `firstStart` (nothing to
  // lose). Without any usable file the filter works in memory and saving
  // fails. Never fails itself.
  void Load(common::ErrorReporter& errors, bool firstStart);
  // Writes the filter's changes and fits the model again when the lessons
  // changed; false when it could not (a lesson written stays written, and a
  // model not fitted is fitted at the next save).
  bool Save();

  // A save in steps, for a caller that fits the model without holding the
  // store lock (fitting is most of a save):
  // - SaveLessons, under the lock, writes what the filter learned and, when
  //   the model no longer fits the lessons, removes the saved one;
  // - FitSavedLessons, on any thread and without the lock, fits a model to
  //   the lessons saved, reading the file on a connection of its own;
  // - SaveModel, under the lock again, keeps that model, unless the filter
  //   learned more since `revision` (filter.revision() after SaveLessons):
  //   then the next save fits again.
  bool SaveLessons();
  static std::optional<filter::LinearModel> FitSavedLessons();
  bool SaveModel(filter::LinearModel model, uint64_t revision);
  // Forgets everything learned; Save empties the database.
  void ForgetAll() { filter.ForgetAll(); }

  std::vector<filter::TokenHash> TaughtTokens(filter::MessageKey key) override;

 private:
  static std::unique_ptr<SqliteDatabase> Open(std::string& problem);
  // Reads the counts, lessons and model into the filter; false (and why)
  // when they cannot be read.
  bool Read(std::string& problem);
  bool WriteLessons();
  // Drops the headers and pairs of the lessons of one kind beyond the
  // latest kKeptModelLessons; `lessons` is how many of that kind there are.
  bool DropUnfittedParts(int64_t lesson, uint32_t lessons);
  // A model fitted to the lessons saved in `database` (unfitted when there
  // are too few); none when they cannot be read.
  static std::optional<filter::LinearModel> FitModel(SqliteDatabase& database);

  std::unique_ptr<SqliteDatabase> database_;
};

}  // namespace sorvane::store
