/*
 * Tests the learning filter's scoring, its verdicts and its lesson bookkeeping. Test mail is built
 * as text by Synthetic from a junk or a good vocabulary. Analysed then turns it into a message,
 * and Train or Teach hands it to a fresh LearningFilter in each test, so no state carries between
 * tests. The scoring tests call the free functions directly. The filter tests check how the
 * minimum lesson counts, the cutoffs, an attached LinearModel and relearned or forgotten lessons
 * change Judge, the counts and the link lookups.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filter/LearningFilter.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"

namespace sorvane::filter {
namespace {

using Kind = LearnedVerdict::Kind;

// Fetching, header parsing and body analysis run in that order, so Judge and Teach see the fields
// those steps fill, not just raw text.
model::MailMessage Analysed(const std::string& text) {
  model::MailMessage message = parse::FetchAsTop(text);
  parse::ParseHeaders(message);
  parse::AnalyzeBody(message);
  return message;
}

const std::vector<std::string> kJunkWords = {"winner",  "casino",    "pills",  "discount",   "bonus",
                                             "jackpot", "refinance", "viagra", "guaranteed", "unclaimed"};
const std::vector<std::string> kGoodWords = {"meeting", "agenda",   "minutes", "budget",  "draft",
                                             "review",  "schedule", "report",  "project", "thanks"};

// The n-th message of a kind: a few words of its vocabulary, picked by n,
// beside words that both kinds use.
std::string Synthetic(const std::vector<std::string>& words, const std::string& kind, int n) {
  // The shared words give each message neutral tokens, so only the vocabulary words tell the kinds
  // apart.
  std::string body = "hello there today";
  // Because 7 and 10 share no factor, the five indices differ. For n = 1 they are 3, 0, 7, 4, 1,
  // which gives "discount winner viagra bonus casino" for junk.
  for (size_t i = 0; i < 5; ++i) body += " " + words[(n * 3 + i * 7) % words.size()];
  // The sender and Message-ID carry kind and n, so no two synthetic messages share either; the
  // subject is words[n % 10].
  return "From: " + kind + std::to_string(n) + "@example.net\nSubject: " + words[n % words.size()] + "\nMessage-ID: <" +
         kind + std::to_string(n) + "@example.net>\n\n" + body + "\n";
}

model::MailMessage Junk(int n) { return Analysed(Synthetic(kJunkWords, "junk", n)); }
model::MailMessage Good(int n) { return Analysed(Synthetic(kGoodWords, "good", n)); }

// Numbering restarts at 0 for each kind. Messages judged later, such as Junk(100), were never
// taught themselves, though their words were.
void Train(LearningFilter& filter, int junk, int good) {
  for (int n = 0; n < junk; ++n) filter.Teach(Junk(n), Lesson::Junk);
  for (int n = 0; n < good; ++n) filter.Teach(Good(n), Lesson::Good);
}

TEST(LearnedScore, RobinsonProbabilityAndFisherCombination) {
  // The expectations assume the default strength 0.2 and the assumed probability 0.5. One junk
  // sighting then gives 1.1 / 1.2, about 0.917.
  const ScoreSettings settings;
  EXPECT_DOUBLE_EQ(TokenProbability({0, 0}, 10, 10, settings), 0.5);
  // Seen once, in junk only: (s * x + 1) / (s + 1).
  EXPECT_NEAR(TokenProbability({1, 0}, 10, 10, settings), (0.2 * 0.5 + 1) / 1.2, 1e-12);
  // As often in each kind, weighed by how many of each were learned.
  EXPECT_NEAR(TokenProbability({10, 20}, 10, 20, settings), 0.5, 1e-12);
  // A token seen in half the junk but an eighth of the good mail: 0.5 / (0.5 + 0.125) = 0.8 before
  // it is pulled toward 0.5.
  EXPECT_GT(TokenProbability({5, 5}, 10, 40, settings), 0.75);
  // Counts beyond the totals (a damaged database) stay probabilities.
  const double over = TokenProbability({50, 0}, 10, 10, settings);
  // The count of 50 exceeds the 10 junk messages, yet the result stays strictly between 0.5 and 1.
  EXPECT_GT(over, 0.5);
  EXPECT_LT(over, 1.0);

  // For two degrees of freedom the tail is exp(-x/2).
  EXPECT_NEAR(ChiSquareTail(3.0, 2), std::exp(-1.5), 1e-12);
  // A statistic of zero leaves the whole tail, 1.
  EXPECT_DOUBLE_EQ(ChiSquareTail(0.0, 10), 1.0);

  struct Case {
    const char* name;
    std::vector<double> probabilities;
    double low;
    double high;
  };
  // Both bounds are inclusive. The weak clues are pinned to exactly 0.5, the same as no clues at
  // all.
  const Case cases[] = {
      {"junk-clues", std::vector<double>(20, 0.99), 0.99, 1.0},
      {"good-clues", std::vector<double>(20, 0.01), 0.0, 0.01},
      {"disagreeing-clues", {0.99, 0.01, 0.99, 0.01}, 0.49, 0.51},
      {"no-clues", {}, 0.5, 0.5},
      {"only-weak-clues", {0.55, 0.45, 0.59}, 0.5, 0.5},
      {"the-strongest-count",
       [&] {
         // Then 500 weaker clues at 0.3 follow. A score of at least 0.99 shows that only the
         // maxClues strongest are combined.
         std::vector<double> p(settings.maxClues, 0.999);
         p.resize(settings.maxClues + 500, 0.3);
         return p;
       }(),
       0.99, 1.0},
  };
  for (const Case& c : cases) {
    // A mutable copy is passed, since the cases are const.
    std::vector<double> probabilities = c.probabilities;
    const double score = CombinedScore(probabilities, settings);
    EXPECT_GE(score, c.low) << c.name;
    EXPECT_LE(score, c.high) << c.name;
  }
}

TEST(LearningFilter, SaysUntrainedUntilItKnowsEnoughOfBothKinds) {
  LearningFilter filter;
  // Junk is one lesson short of the minimum, so a surplus of good lessons still leaves the filter
  // Untrained.
  Train(filter, LearningFilter::kMinimumLessons - 1, LearningFilter::kMinimumLessons + 5);
  EXPECT_EQ(filter.Judge(Junk(100)).kind, Kind::Untrained);
  // Junk(99) is new, so it reaches the minimum for junk.
  filter.Teach(Junk(99), Lesson::Junk);
  EXPECT_EQ(filter.Judge(Junk(100)).kind, Kind::Junk);
  // Turning the filter off gives Untrained whatever it has learned.
  filter.enabled = false;
  EXPECT_EQ(filter.Judge(Junk(100)).kind, Kind::Untrained);
}

TEST(LearningFilter, DecidesJunkAndGoodAndIsUnsureBetween) {
  LearningFilter filter;
  Train(filter, 25, 25);

  const LearnedVerdict junk = filter.Judge(Junk(1000));
  EXPECT_EQ(junk.kind, Kind::Junk);
  EXPECT_GE(junk.score, LearningFilter::kJunkCutoff);
  const LearnedVerdict good = filter.Judge(Good(1000));
  EXPECT_EQ(good.kind, Kind::Good);
  EXPECT_LE(good.score, LearningFilter::kGoodCutoff);

  // Leaning junk but not far enough: the fixed tests decide.
  const LearnedVerdict leaning = filter.Judge(Analysed("Subject: casino agenda\n\nwinner jackpot bonus pills\n"));
  // Four junk words against one good subject word land between the cutoffs.
  EXPECT_EQ(leaning.kind, Kind::Unsure) << leaning.score;
  // Leaning junk only a little is no reason to guess either.
  const LearnedVerdict little = filter.Judge(Analysed("Subject: casino agenda\n\nwinner jackpot meeting bonus\n"));
  EXPECT_GT(little.score, 0.5);
  // The score is above 0.5 but below the junk side's cutoff, and the verdict is Good, not Unsure.
  EXPECT_EQ(little.kind, Kind::Good) << little.score;
  // As much of one kind as of the other is no reason to guess; nothing it
  // has seen is.
  const LearnedVerdict mixed =
      filter.Judge(Analysed("Subject: casino agenda\n\nwinner meeting jackpot budget bonus draft\n"));
  EXPECT_EQ(mixed.kind, Kind::Good) << mixed.score;
  const LearnedVerdict unknown = filter.Judge(Analysed("Subject: zebra\n\nquokka platypus\n"));
  // Only unseen tokens: the score is exactly 0.5.
  EXPECT_EQ(unknown.kind, Kind::Unsure);
  EXPECT_DOUBLE_EQ(unknown.score, 0.5);
}

TEST(LearningFilter, TheModelJoinsTheCountsOnceItKnowsEnoughOfBothKinds) {
  const uint32_t minimum = LearningFilter::kModelMinimumLessons;
  LearningFilter filter;
  // Good is one lesson below the model minimum, so the model must not change the score.
  Train(filter, minimum, minimum - 1);
  const double counted = filter.Judge(Junk(5000)).score;
  // A model that leans good on every feature it holds.
  std::vector<float> weights(kModelWeights, -1.0f);
  filter.SetModel(LinearModel::FromWeights(weights));
  ASSERT_TRUE(filter.model().fitted());
  EXPECT_DOUBLE_EQ(filter.Judge(Junk(5000)).score, counted);

  // With both kinds at the minimum, the all-negative model pulls the same message below 0.5.
  filter.Teach(Good(minimum), Lesson::Good);
  const LearnedVerdict judged = filter.Judge(Junk(5000));
  EXPECT_LT(judged.score, 0.5);
  EXPECT_EQ(judged.kind, Kind::Good);
}

TEST(LearningFilter, TheModelJudgesListMailAsIfItsJunkWereAsCommonAsOtherMail) {
  const uint32_t minimum = LearningFilter::kModelMinimumLessons;
  LearningFilter filter;
  Train(filter, minimum, minimum);
  // A model that leans junk on a stranger's mail alike, direct or through a
  // list, and knows nothing else.
  std::vector<float> weights(kModelWeights, 0.0f);
  weights[SourceSlot({0, false})] = weights[SourceSlot({0, true})] = 4.0f;
  filter.SetModel(LinearModel::FromWeights(weights));
  const std::string body = "Subject: casino bonus\n\nwinner jackpot pills discount agenda\n";
  // The two messages differ only by the List-Id header, yet the verdicts differ.
  const LearnedVerdict direct = filter.Judge(Analysed("From: ann@example.org\n" + body));
  const LearnedVerdict listed = filter.Judge(Analysed("From: ann@example.org\nList-Id: <club.example.org>\n" + body));
  EXPECT_EQ(direct.kind, Kind::Good) << direct.score;
  EXPECT_EQ(listed.kind, Kind::Junk) << listed.score;
}

TEST(LearningFilter, AMessageCountsOnceWhateverItWasTaughtBefore) {
  LearningFilter filter;
  const model::MailMessage message = Junk(7);
  // Junk(7) has the subject kJunkWords[7], so this is the hash of "subj:viagra".
  const TokenHash subject = HashToken("subj:" + kJunkWords[7]);
  filter.Teach(message, Lesson::Junk);
  // Teaching the same lesson twice still counts the message once.
  filter.Teach(message, Lesson::Junk);
  EXPECT_EQ(filter.junkMessages(), 1u);
  EXPECT_EQ(filter.CountOf(subject).junk, 1u);

  // The same message, its lines ended and folded differently: still the same.
  model::MailMessage again = message;
  // The header gains CR before each LF, and each space becomes a fold. "Subject: viagra\n" becomes
  // "Subject:\r\n  viagra\r\n".
  again.headerText.clear();
  for (char c : message.headerText) {
    if (c == '\n') again.headerText += "\r";
    again.headerText += c == ' ' ? "\r\n  " : std::string(1, c);
  }
  EXPECT_EQ(LessonKey(again), LessonKey(message));
  // Same key, new lesson: the message moves from the junk counts to the good counts.
  filter.Teach(again, Lesson::Good);
  EXPECT_EQ(filter.junkMessages(), 0u);
  EXPECT_EQ(filter.goodMessages(), 1u);
  EXPECT_EQ(filter.CountOf(subject).junk, 0u);
  EXPECT_EQ(filter.CountOf(subject).good, 1u);
  EXPECT_EQ(filter.LessonOf(message), Lesson::Good);

  // Forget removes the message and its tokens entirely.
  filter.Teach(message, Lesson::Forget);
  EXPECT_EQ(filter.goodMessages(), 0u);
  EXPECT_EQ(filter.CountOf(subject).good, 0u);
  EXPECT_EQ(filter.LessonOf(message), Lesson::Forget);
  EXPECT_EQ(filter.tokenCount(), 0u);
}

TEST(LearningFilter, CountsTheLessonsFromASendersDomain) {
  LearningFilter filter;
  // All five messages come from example.net, as does Junk(100); a sender with no domain counts 0.
  Train(filter, 3, 2);  // all from example.net
  EXPECT_EQ(filter.DomainLessons(Junk(100)), 5u);
  EXPECT_EQ(filter.DomainLessons(Analysed("From: ann@example.org\n\nhi\n")), 0u);
  EXPECT_EQ(filter.DomainLessons(Analysed("From: nobody\n\nhi\n")), 0u);
  filter.Teach(Junk(0), Lesson::Forget);
  EXPECT_EQ(filter.DomainLessons(Junk(100)), 4u);
}

TEST(LearningFilter, KnowsTheLinksOfGoodMail) {
  LearningFilter filter;
  const model::MailMessage list =
      Analysed("Subject: digest\n\nUnsubscribe at http://lists.example.org/mailman/listinfo/club\n");
  // As this case shows, the key drops the link's first host label and its last path segment.
  const std::string key = "http://example.org/mailman/listinfo/";
  // Links count only while the message's current lesson is Good.
  filter.Teach(list, Lesson::Junk);
  EXPECT_FALSE(filter.InGoodMail(key));
  filter.Teach(list, Lesson::Good);
  EXPECT_TRUE(filter.InGoodMail(key));
  filter.Teach(list, Lesson::Forget);
  EXPECT_FALSE(filter.InGoodMail(key));
}

}  // namespace
}  // namespace sorvane::filter
