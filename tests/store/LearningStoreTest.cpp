/*
 * Tests LearningStore, which loads a LearningFilter's token counts, lessons and fitted model from
 * the SQLite database kLearnedDatabaseName in the working folder and saves them back. Each test
 * makes a data folder, calls Load(errors, firstStart) before teaching, then Save, and a second
 * store loaded afterwards checks what came back. The cases cover saves from two stores adding up,
 * forgetting, unusable databases that are reported and rebuilt empty, hostile rows clamped on
 * reading, and the model that is fitted once enough lessons of each kind exist. They also cover
 * the split path of SaveLessons, FitSavedLessons and SaveModel, which a revision number guards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"
#include "store/LearningStore.h"
#include "support/DataFolder.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"

namespace sorvane::store {
namespace {

namespace fs = std::filesystem;
using filter::Lesson;

// Builds a message through the same fetch, header and body steps for every test. The subject also
// fills the Message-ID, so messages with different subjects differ in their headers as well as
// their bodies.
model::MailMessage Analysed(const std::string& subject, const std::string& body) {
  model::MailMessage message = parse::FetchAsTop("From: ann@example.com\nSubject: " + subject + "\nMessage-ID: <" +
                                                 subject + ">\n\n" + body + "\n");
  parse::ParseHeaders(message);
  parse::AnalyzeBody(message);
  return message;
}

filter::TokenCount Count(const LearningStore& learning, const std::string& token) {
  // Tokens are looked up by their hash, so the text goes through HashToken exactly as the filter
  // does when it learns.
  return learning.filter.CountOf(filter::HashToken(token));
}

// The rows of each table that keeps something of a lesson, "lessons" first.
std::vector<int64_t> LessonRows() {
  // Opened with version 1 and an empty schema, so the existing file is used as it is. Any report
  // text lands in the ignored string.
  std::string ignored;
  const auto database = SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, 1, "", ignored);
  std::vector<int64_t> rows;
  for (const char* table : {"lessons", "lesson_headers", "lesson_pairs"}) {
    SqliteDatabase::Statement count = database->Prepare(std::string("SELECT count(*) FROM ") + table);
    // A table whose count query yields no row shows up as -1.
    rows.push_back(count.Step() ? count.Int64(0) : -1);
  }
  return rows;
}

TEST(LearningStore, WhatWasLearnedComesBackAndIsUnlearnedFromTheDatabase) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  const model::MailMessage offer = Analysed("offer", "cheap pills");
  const model::MailMessage minutes = Analysed("minutes", "agenda pills");
  {
    LearningStore learning;
    learning.Load(errors, true);
    learning.filter.Teach(offer, Lesson::Junk);
    learning.filter.Teach(minutes, Lesson::Good);
    // A successful Save clears the filter's change flag.
    ASSERT_TRUE(learning.Save());
    EXPECT_FALSE(learning.filter.HasChanges());
  }
  EXPECT_EQ(errors.Transcript(), "");
  // The database file is readable and writable by its owner only.
  EXPECT_EQ(fs::status(kLearnedDatabaseName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  LearningStore again;
  again.Load(errors, false);
  EXPECT_EQ(errors.Transcript(), "");
  EXPECT_EQ(again.filter.junkMessages(), 1u);
  EXPECT_EQ(again.filter.goodMessages(), 1u);
  EXPECT_EQ(Count(again, "pills").junk, 1u);
  EXPECT_EQ(Count(again, "pills").good, 1u);
  // The lesson is found again after reloading, keyed to the message itself rather than to the
  // counts.
  EXPECT_EQ(again.filter.LessonOf(offer), Lesson::Junk);

  // The message is no longer at hand as it was: its lesson is undone with the
  // tokens the database kept for it.
  model::MailMessage changed = offer;
  // With its parts cleared and its body replaced, the message no longer yields "cheap". The junk
  // count still drops to 0 because the lesson is undone from the tokens stored with it.
  changed.parts.clear();
  changed.bodyText = "nothing like before";
  again.filter.Teach(changed, Lesson::Good);
  EXPECT_EQ(Count(again, "cheap").junk, 0u);
  ASSERT_TRUE(again.Save());

  LearningStore third;
  third.Load(errors, false);
  EXPECT_EQ(third.filter.junkMessages(), 0u);
  // Two good messages: minutes, plus offer relearned as good. The only junk lesson has been moved
  // over.
  EXPECT_EQ(third.filter.goodMessages(), 2u);
  EXPECT_EQ(Count(third, "cheap").junk, 0u);
  EXPECT_EQ(Count(third, "pills").junk, 0u);
  EXPECT_EQ(Count(third, "pills").good, 1u);
  // The new body's own tokens are learned as good.
  EXPECT_EQ(Count(third, "before").good, 1u);
}

TEST(LearningStore, TwoProgramsSavingOneDatabaseAddUpAndForgettingEmptiesIt) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  LearningStore first;
  LearningStore second;
  first.Load(errors, true);
  // Both stores load before either one saves. The second save must add to the first rather than
  // overwrite it, giving 2 junk messages and a junk count of 2 for "pills".
  second.Load(errors, true);
  first.filter.Teach(Analysed("one", "pills"), Lesson::Junk);
  second.filter.Teach(Analysed("two", "pills"), Lesson::Junk);
  ASSERT_TRUE(first.Save());
  ASSERT_TRUE(second.Save());

  LearningStore both;
  both.Load(errors, false);
  EXPECT_EQ(both.filter.junkMessages(), 2u);
  EXPECT_EQ(Count(both, "pills").junk, 2u);

  // ForgetAll followed by a Save clears the database as well. After one new lesson, each of the
  // three lesson tables holds exactly one row.
  both.ForgetAll();
  both.filter.Teach(Analysed("three", "agenda"), Lesson::Good);
  ASSERT_TRUE(both.Save());
  LearningStore after;
  after.Load(errors, false);
  EXPECT_EQ(after.filter.junkMessages(), 0u);
  EXPECT_EQ(after.filter.goodMessages(), 1u);
  EXPECT_EQ(Count(after, "agenda").good, 1u);
  EXPECT_EQ(Count(after, "pills").junk, 0u);
  EXPECT_EQ(LessonRows(), std::vector<int64_t>(3, 1));
  EXPECT_EQ(errors.Transcript(), "");
}

TEST(LearningStore, ADatabaseThatCannotBeUsedIsReportedAndRebuiltEmpty) {
  struct Case {
    const char* what;
    void (*make)();
    bool firstStart;
    const char* report;  // "" when nothing is to be reported
  };
  // Each case makes the file before Load. The expected report is matched as a prefix of the
  // transcript's text, because the reason in parentheses can continue past what is listed.
  const Case cases[] = {
      {"not a database", [] { test::WriteFile(kLearnedDatabaseName, "SQLite format 3, or so it says"); }, false,
       "Rebuilt Empty"},
      {"another version",
       [] {
         std::string ignored;
         SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, 7, "CREATE TABLE tokens(token);", ignored);
       },
       false, "Rebuilt Empty (made by another version (7))"},
      {"tables of the wrong shape",
       [] {
         std::string ignored;
         SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, 1, "CREATE TABLE tokens(token);", ignored);
       },
       false, "Rebuilt Empty (no such column"},
      {"missing", [] {}, false, "Rebuilt Empty (not found)"},
      {"missing at a first start", [] {}, true, ""},
  };
  // Every case ends the same way: the store starts empty, and a lesson saved into the rebuilt
  // database reloads with no report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DataFolder folder;
    c.make();
    test::RecordingErrors errors;
    LearningStore learning;
    learning.Load(errors, c.firstStart);
    const std::string transcript = errors.Transcript();
    // Only a missing database at a first start is silent; every other damage is reported.
    if (*c.report == '\0') {
      EXPECT_EQ(transcript, "");
    } else {
      EXPECT_NE(transcript.find(std::string("Error: Learning Database 'learned.db' ") + c.report), std::string::npos)
          << transcript;
    }
    EXPECT_EQ(learning.filter.junkMessages(), 0u);
    learning.filter.Teach(Analysed("fresh", "start"), Lesson::Junk);
    ASSERT_TRUE(learning.Save());
    LearningStore reloaded;
    test::RecordingErrors quiet;
    reloaded.Load(quiet, false);
    EXPECT_EQ(quiet.Transcript(), "");
    EXPECT_EQ(reloaded.filter.junkMessages(), 1u);
  }
}

// Makes the folder's learning database and adds rows to it as a damaged or
// hostile file could hold them.
::testing::AssertionResult WriteRows(const std::string& sql) {
  // Saving an untouched store that was loaded as a first start creates the tables. The rows are
  // then written over a second connection opened at version 1.
  test::RecordingErrors errors;
  {
    LearningStore learning;
    learning.Load(errors, true);
    if (!learning.Save()) return ::testing::AssertionFailure() << "no database made";
  }
  std::string ignored;
  auto database = SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, 1, "", ignored);
  if (database == nullptr || !database->Execute(sql)) return ::testing::AssertionFailure() << "rows not written";
  return ::testing::AssertionSuccess();
}

TEST(LearningStore, HostileRowsAreReadWithinBounds) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  // Counts below zero and beyond 32 bits, a lesson that is none, token lists
  // of an odd length and far longer than a message can make.
  ASSERT_TRUE(
      WriteRows("INSERT INTO tokens VALUES(1, -5, 99999999999);"
                "INSERT INTO lessons VALUES(10, 7, x'00');"
                "INSERT INTO lessons VALUES(11, 1, x'0102030405060708090a');"
                "INSERT INTO lessons VALUES(12, 2, zeroblob(10000000));"));
  // The rows hold a token with junk -5 and good 99999999999, a lesson of kind 7, a 10-byte token
  // list, and a 10000000-byte one.
  LearningStore learning;
  learning.Load(errors, false);
  EXPECT_EQ(errors.Transcript(), "");
  // The counts are clamped into the unsigned 32-bit range: -5 becomes 0 and 99999999999 becomes
  // UINT32_MAX.
  EXPECT_EQ(learning.filter.CountOf(1).junk, 0u);
  EXPECT_EQ(learning.filter.CountOf(1).good, UINT32_MAX);
  // Only the rows of kinds 1 and 2 are counted as messages; the row of kind 7 counts as neither.
  EXPECT_EQ(learning.filter.junkMessages(), 1u);
  EXPECT_EQ(learning.filter.goodMessages(), 1u);
  // Ten bytes give a single token, so any partial tail of the blob is dropped.
  EXPECT_EQ(learning.TaughtTokens(11).size(), 1u);
  // The zero-filled blob is capped at kMaxTokensPerMessage tokens.
  EXPECT_EQ(learning.TaughtTokens(12).size(), filter::kMaxTokensPerMessage);
  EXPECT_TRUE(learning.TaughtTokens(10).empty());
}

TEST(LearningStore, LearningOnHostileCountsSavesWhatMemoryHolds) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  const auto pills = static_cast<int64_t>(filter::HashToken("pills"));
  ASSERT_TRUE(WriteRows("INSERT INTO tokens VALUES(" + std::to_string(pills) + ", -5, 99999999999);"));
  LearningStore learning;
  learning.Load(errors, false);
  learning.filter.Teach(Analysed("offer", "cheap pills"), Lesson::Junk);
  learning.filter.Teach(Analysed("minutes", "agenda pills"), Lesson::Good);
  // The junk count, clamped from -5 to 0, goes up by one. The good count, already at UINT32_MAX,
  // does not wrap.
  EXPECT_EQ(Count(learning, "pills").junk, 1u);
  EXPECT_EQ(Count(learning, "pills").good, UINT32_MAX);  // full: stays full
  ASSERT_TRUE(learning.Save());

  LearningStore again;
  again.Load(errors, false);
  EXPECT_EQ(errors.Transcript(), "");
  EXPECT_EQ(Count(again, "pills").junk, 1u);
  EXPECT_EQ(Count(again, "pills").good, UINT32_MAX);
}

// Teaches `count` messages of each kind, each from a sender and relay of
// its own.
void TeachMany(filter::LearningFilter& filter, uint32_t count) {
  // The ids restart at 0 on every call. A later call with a larger count therefore repeats the
  // earlier messages, and only the new ones add lessons, as the row counts in the fitting test
  // bear out.
  for (uint32_t n = 0; n < count; ++n) {
    const std::string id = std::to_string(n);
    filter.Teach(Analysed("offer " + id, "Received: from bulk" + id + ".example.biz\ncheap pills casino " + id),
                 Lesson::Junk);
    filter.Teach(Analysed("minutes " + id, "Received: from mail" + id + ".example.org\nagenda budget draft " + id),
                 Lesson::Good);
  }
}

TEST(LearningStore, TheModelIsFittedOnceEnoughIsLearnedAndComesBackWithTheCounts) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  const uint32_t minimum = filter::LearningFilter::kModelMinimumLessons;
  LearningStore learning;
  learning.Load(errors, true);
  TeachMany(learning.filter, minimum - 1);
  ASSERT_TRUE(learning.Save());
  // With kModelMinimumLessons - 1 lessons of each kind, Save does not fit a model.
  EXPECT_FALSE(learning.filter.model().fitted());

  // This repeats the first minimum - 1 messages of each kind and adds one new message of each,
  // bringing both kinds to exactly the minimum.
  TeachMany(learning.filter, minimum);
  EXPECT_TRUE(learning.filter.modelStale());
  ASSERT_TRUE(learning.Save());
  ASSERT_TRUE(learning.filter.model().fitted());
  EXPECT_FALSE(learning.filter.HasChanges());
  const filter::LearnedVerdict junk = learning.filter.Judge(Analysed("offer", "cheap pills casino"));
  EXPECT_EQ(junk.kind, filter::LearnedVerdict::Kind::Junk);

  LearningStore again;
  again.Load(errors, false);
  EXPECT_EQ(errors.Transcript(), "");
  // The weights are stored with the counts, so a reload gives the same weights and the same score
  // without fitting again.
  EXPECT_EQ(again.filter.model().weights(), learning.filter.model().weights());
  EXPECT_FALSE(again.filter.HasChanges());
  EXPECT_DOUBLE_EQ(again.filter.Judge(Analysed("offer", "cheap pills casino")).score, junk.score);

  // A lesson more: fitted again at the next save. One fewer than the
  // minimum: the model goes.
  again.filter.Teach(Analysed("another offer", "cheap casino"), Lesson::Junk);
  // With one more junk lesson (minimum + 1 junk, minimum good), the model is fitted again and the
  // weights change.
  ASSERT_TRUE(again.Save());
  EXPECT_TRUE(again.filter.model().fitted());
  EXPECT_NE(again.filter.model().weights(), learning.filter.model().weights());
  // Forgetting one good lesson leaves minimum - 1 good messages, fewer than needed, so the next
  // save drops the model. That leaves (minimum + 1) + (minimum - 1) = 2 * minimum rows in each
  // table.
  again.filter.Teach(Analysed("minutes 0", "Received: from mail0.example.org\nagenda budget draft 0"), Lesson::Forget);
  ASSERT_TRUE(again.Save());
  EXPECT_FALSE(again.filter.model().fitted());
  EXPECT_EQ(LessonRows(), std::vector<int64_t>(3, 2 * minimum));
  LearningStore third;
  third.Load(errors, false);
  EXPECT_FALSE(third.filter.model().fitted());
  EXPECT_FALSE(third.filter.HasChanges());
}

TEST(LearningStore, ALongRunOfOneKindLeavesTheOtherInTheModel) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  LearningStore learning;
  learning.Load(errors, true);
  TeachMany(learning.filter, filter::LearningFilter::kModelMinimumLessons);
  ASSERT_TRUE(learning.Save());
  // The model is first fitted on an even split of junk and good lessons.
  ASSERT_TRUE(learning.filter.model().fitted());

  // More good mail since than the model is fitted to, as a year of friends'
  // mail brings.
  for (size_t n = 0; n < LearningStore::kMaxModelLessons; ++n) {
    // Adds kMaxModelLessons good lessons, each from its own sender and relay, so the good lessons
    // alone fill as many lessons as the model takes.
    const std::string id = std::to_string(n);
    learning.filter.Teach(Analysed("news " + id, "Received: from home" + id + ".example.net\nhello from us " + id),
                          Lesson::Good);
  }
  ASSERT_TRUE(learning.Save());
  ASSERT_TRUE(learning.filter.model().fitted());
  const model::MailMessage junk = Analysed("offer", "cheap pills casino");
  const filter::MessageWords words = filter::TokenizeMessage(junk);
  // The junk message still gets a positive margin, the side the junk lessons were taught on, so
  // the junk lessons stay in what the model is fitted to.
  EXPECT_GT(learning.filter.model().Margin(filter::MessageFeatures(words.tokens, words.pairs, junk.headerText)), 0.0);
}

TEST(LearningStore, OnlyTheLatestLessonsKeepWhatTheModelIsFittedTo) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  LearningStore learning;
  learning.Load(errors, true);
  const auto news = [](size_t n) { return Analysed("news " + std::to_string(n), "hello from us"); };
  const int64_t kept = LearningStore::kKeptModelLessons;
  // The first saved on its own: the lessons of one save come in no order.
  learning.filter.Teach(news(0), Lesson::Good);
  // Saving news 0 by itself makes it the oldest lesson.
  ASSERT_TRUE(learning.Save());
  for (int64_t n = 1; n <= kept; ++n) learning.filter.Teach(news(n), Lesson::Good);
  ASSERT_TRUE(learning.Save());
  // The lessons table keeps all kept + 1 rows, while the header and pair tables keep only the
  // latest kKeptModelLessons.
  EXPECT_EQ(LessonRows(), (std::vector<int64_t>{kept + 1, kept, kept}));

  // The oldest, its header gone, is unlearned by the tokens kept with it.
  learning.filter.Teach(news(0), Lesson::Forget);
  // Before forgetting, "hello" had a good count of kept + 1. The lessons row still holds news 0's
  // tokens, so forgetting brings the count down to kept.
  EXPECT_EQ(Count(learning, "hello"), (filter::TokenCount{0, static_cast<uint32_t>(kept)}));
  ASSERT_TRUE(learning.Save());
  EXPECT_EQ(LessonRows(), (std::vector<int64_t>{kept, kept, kept}));
}

TEST(LearningStore, TheModelLearnsHowWellTheLessonsKnowASendersDomain) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  LearningStore learning;
  learning.Load(errors, true);
  // Junk from a new domain each time, good mail from one domain; otherwise
  // alike.
  const auto message = [](const std::string& from, uint32_t n) {
    // Every message has the same body and subject form. Only the sender and the number differ, so
    // the domain is what sets junk apart from good.
    model::MailMessage m = parse::FetchAsTop("From: " + from + "\nSubject: note " + std::to_string(n) +
                                             "\nMessage-ID: <" + std::to_string(n) + "@example>\n\nsee you\n");
    parse::ParseHeaders(m);
    parse::AnalyzeBody(m);
    return m;
  };
  const uint32_t minimum = filter::LearningFilter::kModelMinimumLessons;
  for (uint32_t n = 0; n < minimum; ++n) {
    learning.filter.Teach(message("x@shop" + std::to_string(n) + ".example", n), Lesson::Junk);
    learning.filter.Teach(message("ann@home.example", minimum + n), Lesson::Good);
  }
  ASSERT_TRUE(learning.Save());
  const std::vector<float>& weights = learning.filter.model().weights();
  ASSERT_EQ(weights.size(), filter::kModelWeights);
  // The source slot indexed by 0 (a domain unseen among earlier lessons, as each junk domain is)
  // weighs towards junk. The slot indexed by minimum, reached by the repeated good domain, weighs
  // the other way.
  EXPECT_GT(weights[filter::SourceSlot({0, false})], 0.0f);
  EXPECT_LT(weights[filter::SourceSlot({minimum, false})], 0.0f);
}

TEST(LearningStore, AModelFittedApartIsKeptOnlyWhenNothingWasLearnedMeanwhile) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  LearningStore learning;
  learning.Load(errors, true);
  TeachMany(learning.filter, filter::LearningFilter::kModelMinimumLessons);
  // SaveLessons writes the lessons without fitting, so the model is left stale.
  ASSERT_TRUE(learning.SaveLessons());
  EXPECT_TRUE(learning.filter.modelStale());
  {
    // Ended before its model was saved: fitted at the next save.
    LearningStore interrupted;
    interrupted.Load(errors, false);
    EXPECT_FALSE(interrupted.filter.model().fitted());
    EXPECT_TRUE(interrupted.filter.modelStale());
  }

  // What is learned, or forgotten, while the model is fitted leaves it out:
  // the next save fits again.
  const std::function<void()> meanwhile[] = {
      [&] { learning.filter.Teach(Analysed("another offer", "cheap casino"), Lesson::Junk); },
      [&] { learning.filter.ForgetAll(); }};
  // The revision is taken before fitting. The change made meanwhile moves the revision on, so
  // SaveModel drops the model it is handed, and the filter keeps unsaved changes. TeachMany and
  // SaveLessons then restore enough lessons for the next round.
  for (const auto& learn : meanwhile) {
    const uint64_t revision = learning.filter.revision();
    std::optional<filter::LinearModel> model = LearningStore::FitSavedLessons();
    ASSERT_TRUE(model.has_value() && model->fitted());
    learn();
    ASSERT_TRUE(learning.SaveModel(std::move(*model), revision));
    EXPECT_FALSE(learning.filter.model().fitted());
    EXPECT_TRUE(learning.filter.HasChanges());
    TeachMany(learning.filter, filter::LearningFilter::kModelMinimumLessons);
    ASSERT_TRUE(learning.SaveLessons());
  }

  const uint64_t revision = learning.filter.revision();
  std::optional<filter::LinearModel> model = LearningStore::FitSavedLessons();
  ASSERT_TRUE(model.has_value());
  // Nothing was learned between taking the revision and SaveModel, so this model is kept and saved
  // with the counts.
  ASSERT_TRUE(learning.SaveModel(std::move(*model), revision));
  EXPECT_TRUE(learning.filter.model().fitted());
  EXPECT_FALSE(learning.filter.HasChanges());
  LearningStore again;
  again.Load(errors, false);
  EXPECT_EQ(errors.Transcript(), "");
  EXPECT_EQ(again.filter.model().weights(), learning.filter.model().weights());
  EXPECT_FALSE(again.filter.HasChanges());
}

TEST(LearningStore, ADamagedOrMissingModelIsFittedAgainAndOldDatabasesGainTheirTables) {
  const uint32_t minimum = filter::LearningFilter::kModelMinimumLessons;
  // Each damage, and whether the model fitted again is the one it had.
  const std::pair<const char*, bool> damages[] = {
      {"UPDATE fitted_model SET weights = x'0000803f'", true},
      {"UPDATE fitted_model SET weights = weights || x'00'", true},
      {"DELETE FROM fitted_model", true},
      {"UPDATE fitted_model SET scheme = scheme - 1", true},
      // The weights of the first scheme, kept without saying so.
      {"CREATE TABLE model(id INTEGER PRIMARY KEY CHECK(id = 1), weights BLOB NOT NULL);"
       "INSERT INTO model SELECT 1, weights FROM fitted_model; DROP TABLE fitted_model",
       true},
      // Lessons saved before word pairs, or headers, were kept: fitted without them.
      {"UPDATE fitted_model SET scheme = scheme - 1; DROP TABLE lesson_pairs", false},
      {"DROP TABLE fitted_model; DROP TABLE lesson_headers; DROP TABLE lesson_pairs", false}};
  // Each damage is applied to a fresh database holding a fitted model. Load reports nothing and
  // keeps the lessons, but starts with a stale, unfitted model.
  for (const auto& [damage, sameModel] : damages) {
    SCOPED_TRACE(damage);
    test::DataFolder folder;
    test::RecordingErrors errors;
    std::vector<float> fitted;
    {
      LearningStore learning;
      learning.Load(errors, true);
      TeachMany(learning.filter, minimum);
      ASSERT_TRUE(learning.Save());
      fitted = learning.filter.model().weights();
    }
    std::string ignored;
    ASSERT_TRUE(SqliteDatabase::OpenOrRebuild(kLearnedDatabaseName, 1, "", ignored)->Execute(damage));

    LearningStore learning;
    learning.Load(errors, false);
    EXPECT_EQ(errors.Transcript(), "");
    EXPECT_EQ(learning.filter.junkMessages(), minimum);
    EXPECT_FALSE(learning.filter.model().fitted());
    EXPECT_TRUE(learning.filter.modelStale());
    // Save refits the model and recreates any dropped tables. The weights match the first fit only
    // where the header and pair tables survived.
    ASSERT_TRUE(learning.Save());
    EXPECT_TRUE(learning.filter.model().fitted());
    EXPECT_EQ(learning.filter.model().weights() == fitted, sameModel);
  }
}

}  // namespace
}  // namespace sorvane::store
