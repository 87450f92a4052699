/*
 * Tests for the linear junk model. MessageFeatures turns token hashes, word-pair hashes and at
 * most kMaxModelHeaderBytes of header into weight slots, word features first up to fromTokens and
 * header features after. SourceSlot buckets a lesson count and a list-mail flag into one further
 * slot. Fit learns weights from labelled examples, FromWeights takes saved weights, and Margin
 * scores a feature set. The tests check that line endings don't change header features, that the
 * header neither grows without bound nor dilutes the words, and that fitting separates two
 * synthetic kinds and repeats exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "filter/LinearModel.h"

namespace sorvane::filter {
namespace {

TEST(LinearModel, HeaderFeaturesIgnoreLineEndsAndStopAtTheCap) {
  const std::vector<TokenHash> tokens = {HashToken("subj:offer"), HashToken("from:ann@example.com")};
  const std::vector<WordPairHash> pairs = {7, 1234567};
  const std::string header = "Received: from relay.example.net\nX-Mailer: Mailer 5\nSubject: offer\n";
  std::string crlf;
  // Builds the same header with every "\n" turned into "\r\n"; its features must equal those of
  // the plain header.
  for (char c : header) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const ModelFeatures features = MessageFeatures(tokens, pairs, header);
  EXPECT_EQ(MessageFeatures(tokens, pairs, crlf), features);
  // fromTokens marks where the word features end in `all`: here 2 tokens + 2 pairs = 4, so slots
  // 0–3 are words and the rest come from the header.
  EXPECT_EQ(features.fromTokens, tokens.size() + pairs.size());
  // Distinct within each group.
  for (auto [begin, end] : {std::pair{features.all.begin(), features.all.begin() + features.fromTokens},
                            std::pair{features.all.begin() + features.fromTokens, features.all.end()}}) {
    // Sorting and then std::unique returning end() shows that the group holds no slot twice.
    std::vector<FeatureSlot> distinct(begin, end);
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  }
  // Every slot must index into a weight vector of kModelWeights entries.
  for (FeatureSlot slot : features.all) EXPECT_LT(slot, kModelWeights);
  // Tokens, pairs and header bytes all count.
  EXPECT_NE(MessageFeatures({}, pairs, header), features);
  EXPECT_NE(MessageFeatures(tokens, {}, header), features);
  EXPECT_NE(MessageFeatures(tokens, pairs, ""), features);

  // Beyond the cap, a header adds nothing.
  std::string longHeader(kMaxModelHeaderBytes, 'a');
  // Fills exactly the cap with a cycling letter, 'a' + (7i mod 26): for example i = 4 gives 28 mod
  // 26 = 2, so 'c'. Text appended past the cap must then leave the features unchanged.
  for (size_t i = 0; i < longHeader.size(); ++i) longHeader[i] = static_cast<char>('a' + i * 7 % 26);
  EXPECT_EQ(MessageFeatures({}, {}, longHeader + "Subject: anything else at all"), MessageFeatures({}, {}, longHeader));
}

TEST(LinearModel, TheSourceCountsInRangesOfLessonsAndForListMailApart) {
  // Shorthand for the slot of a given lesson count and list-mail flag.
  const auto slot = [](uint32_t lessons, bool listMail) { return SourceSlot({lessons, listMail}); };
  // None, one, a few, more.
  const std::vector<uint32_t> ranges[] = {{0}, {1}, {2, 3, 4}, {5, 50, UINT32_MAX}};
  std::vector<FeatureSlot> distinct;
  for (bool listMail : {false, true}) {
    for (const std::vector<uint32_t>& range : ranges) {
      for (uint32_t lessons : range) EXPECT_EQ(slot(lessons, listMail), slot(range[0], listMail)) << lessons;
      distinct.push_back(slot(range[0], listMail));
    }
  }
  std::sort(distinct.begin(), distinct.end());
  // Four buckets for each of the two flags must give eight different slots.
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());

  // It weighs beside the groups, however large they are.
  std::vector<float> weights(kModelWeights);
  weights[slot(0, false)] = 4;
  const LinearModel model = LinearModel::FromWeights(std::move(weights));
  // The header fills the cap, which makes the header group as large as it can be.
  ModelFeatures features = MessageFeatures({HashToken("hello")}, {}, std::string(kMaxModelHeaderBytes, 'x'));
  const double without = model.Margin(features);
  features.source = slot(0, false);
  // With weight 4 on the source slot, adding the source raises the margin by exactly 1.0, even
  // beside a full header.
  EXPECT_DOUBLE_EQ(model.Margin(features) - without, 1.0);
}

TEST(LinearModel, ALongHeaderDoesNotDrownTheWords) {
  // Weight on the tokens' slots only: what they say must not shrink as the
  // header grows.
  const std::vector<TokenHash> tokens = {HashToken("casino"), HashToken("jackpot"), HashToken("winner")};
  const ModelFeatures words = MessageFeatures(tokens, {}, "");
  std::vector<float> weights(kModelWeights);
  // Weight 1 on the three token slots and 0 elsewhere, so only the words can score.
  for (FeatureSlot slot : words.all) weights[slot] = 1;
  const LinearModel model = LinearModel::FromWeights(std::move(weights));
  std::string header;
  // Appends "Received" lines with a growing hop number until the header reaches the cap.
  for (int hop = 0; header.size() < kMaxModelHeaderBytes; ++hop)
    header += "Received: from list" + std::to_string(hop) + ".example.org by mx.example.net\n";
  // The margin with the full header must equal the margin of the words alone.
  EXPECT_DOUBLE_EQ(model.Margin(MessageFeatures(tokens, {}, header)), model.Margin(words));
  EXPECT_GT(model.Margin(words), 1.0);
}

// Messages of two kinds, each a few features of its kind's own among many
// that both kinds share.
std::vector<ModelExample> Examples(int perKind, uint32_t seed) {
  // A fixed seed makes the same perKind and seed give the same examples every time, which the
  // determinism check at the end relies on.
  std::mt19937 random(seed);
  std::uniform_int_distribution<FeatureSlot> shared(0, 999);
  std::uniform_int_distribution<FeatureSlot> own(0, 49);
  std::vector<ModelExample> examples;
  for (int n = 0; n < 2 * perKind; ++n) {
    ModelExample example;
    // Even n is junk and odd n is not, so each kind gets perKind examples.
    example.junk = n % 2 == 0;
    std::vector<FeatureSlot>& slots = example.features.all;
    for (int i = 0; i < 40; ++i) slots.push_back(shared(random));
    // Four slots of the kind's own, 1000–1049 for junk and 2000–2049 otherwise, beside 40 draws
    // from the shared 0–999.
    for (int i = 0; i < 4; ++i) slots.push_back((example.junk ? 1000 : 2000) + own(random));
    std::sort(slots.begin(), slots.end());
    // Duplicates are removed, since MessageFeatures gives distinct slots within a group.
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    // All slots count as word features, so no header group exists.
    example.features.fromTokens = slots.size();
    examples.push_back(std::move(example));
  }
  return examples;
}

TEST(LinearModel, FitsTheKindsApartAndJudgesNewMessagesByThem) {
  EXPECT_FALSE(LinearModel().fitted());
  // An unfitted model scores any features 0; the braces give all = {1,2,3}, fromTokens = 3 and no
  // source.
  EXPECT_EQ(LinearModel().Margin({{1, 2, 3}, 3, std::nullopt}), 0.0);

  const LinearModel model = LinearModel::Fit(Examples(200, 1));
  ASSERT_TRUE(model.fitted());
  int right = 0;
  const std::vector<ModelExample> unseen = Examples(100, 2);
  // A prediction counts as right when "margin above zero" agrees with the junk label.
  for (const ModelExample& example : unseen) right += (model.Margin(example.features) > 0) == example.junk;
  // 200 unseen examples from seed 2 must be at least 90% right.
  EXPECT_GE(right, 180) << "of " << unseen.size();

  // The same lessons give the same weights.
  EXPECT_EQ(LinearModel::Fit(Examples(200, 1)).weights(), model.weights());
}

TEST(LinearModel, SavedWeightsAreTakenOnlyWhenWhole) {
  const LinearModel model = LinearModel::Fit(Examples(20, 3));
  EXPECT_TRUE(LinearModel::FromWeights(model.weights()).fitted());
  EXPECT_FALSE(LinearModel::FromWeights({}).fitted());
  // A vector one entry short is refused, as is an empty one.
  EXPECT_FALSE(LinearModel::FromWeights(std::vector<float>(kModelWeights - 1)).fitted());
  for (float damaged : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f}) {
    std::vector<float> weights = model.weights();
    // One damaged entry among otherwise fitted weights makes FromWeights refuse the whole vector.
    weights[12345] = damaged;
    EXPECT_FALSE(LinearModel::FromWeights(std::move(weights)).fitted()) << damaged;
  }
}

}  // namespace
}  // namespace sorvane::filter
