#include "filter/LinearModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sorvane::filter {
namespace {

// Passes over the examples and the step size, for features scaled as
// ModelFeatures says. Measured: more passes fit the lessons closer
// without judging new mail better; a longer step catches more junk and
// junks more good mail, about as a lower junk cut-off would.
constexpr int kPasses = 3;
constexpr double kStep = 16.0;
constexpr uint64_t kShuffleSeed = 0x5EEDF00Dull;
// Fitted weights stay far below this; a saved one beyond it is damage.
constexpr float kMaxWeight = 1e6f;

// A feature's slot by multiply-shift hashing, with a multiplier for each
// kind of feature.
constexpr uint64_t kTokenMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kGramMultiplier = 0xD6E8FEB86659FD93ull;
constexpr uint64_t kPairMultiplier = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kSourceMultiplier = 0xA0761D6478BD642Full;
// The value of the source's feature beside the groups of unit length.
// Measured from 0.2 to 0.45: the most junk caught at a few good messages
// junked from 0.2 to 0.3; at 0.45, more good mail junked.
constexpr double kSourceValue = 0.25;
FeatureSlot SlotOf(uint64_t value, uint64_t multiplier) {
  return static_cast<FeatureSlot>((value * multiplier) >> (64 - kModelBits));
}

// The splitmix64 step: the shuffle's random numbers.
uint64_t NextRandom(uint64_t& state) {
  uint64_t value = state += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// The value of each feature of a group of `count`: together they make a
// vector of (nearly) unit length.
double Scale(size_t count) { return 1.0 / std::sqrt(static_cast<double>(count) + 1.0); }

// Calls visit(slot, value) for each of the features.
template <typename Visit>
void ForEachFeature(const ModelFeatures& features, Visit&& visit) {
  const size_t tokens = std::min(features.fromTokens, features.all.size());
  const double tokenValue = Scale(tokens);
  const double headerValue = Scale(features.all.size() - tokens);
  for (size_t i = 0; i < features.all.size(); ++i) visit(features.all[i], i < tokens ? tokenValue : headerValue);
  if (features.source.has_value()) visit(*features.source, kSourceValue);
}

}  // namespace

FeatureSlot SourceSlot(MessageSource source) {
  const uint64_t lessons = source.domainLessons == 0 ? 0 : source.domainLessons == 1 ? 1 : source.domainLessons <= 4 ? 2 : 3;
  return SlotOf(lessons * 2 + (source.listMail ? 1 : 0), kSourceMultiplier);
}

double Logistic(double logOdds) { return 1.0 / (1.0 + std::exp(-std::clamp(logOdds, -40.0, 40.0))); }

ModelFeatures MessageFeatures(const std::vector<TokenHash>& tokens, const std::vector<WordPairHash>& pairs,
                              std::string_view header) {
  header = header.substr(0, kMaxModelHeaderBytes);
  ModelFeatures features;
  std::vector<FeatureSlot>& slots = features.all;
  slots.reserve(tokens.size() + pairs.size() + header.size());
  // A bit for each slot: duplicates are dropped in linear time, where
  // sorting took a quarter of classifying a message. The thread keeps the
  // bits for its next message and clears only those this one set: clearing
  // all of them took longer than making the features. Nothing below throws
  // (the slots fit in what was reserved), so the bits are always cleared.
  thread_local std::vector<uint64_t> seen(kModelWeights / 64);
  const auto add = [&](FeatureSlot slot) {
    uint64_t& word = seen[slot / 64];
    const uint64_t bit = uint64_t{1} << (slot % 64);
    if ((word & bit) != 0) return;
    word |= bit;
    slots.push_back(slot);
  };
  for (TokenHash token : tokens) add(SlotOf(token, kTokenMultiplier));
  for (WordPairHash pair : pairs) add(SlotOf(pair, kPairMultiplier));
  features.fromTokens = slots.size();
  // Each group's duplicates only: a 4-gram in the slot of a token counts.
  for (FeatureSlot slot : slots) seen[slot / 64] = 0;
  uint32_t window = 0;
  size_t bytes = 0;
  for (char c : header) {
    if (c == '\r') continue;
    window = (window << 8) | static_cast<unsigned char>(c);
    if (++bytes >= 4) add(SlotOf(window, kGramMultiplier));
  }
  for (size_t i = features.fromTokens; i < slots.size(); ++i) seen[slots[i] / 64] = 0;
  return features;
}

double LinearModel::Margin(const ModelFeatures& features) const {
  if (!fitted()) return 0;
  double sum = 0;
  ForEachFeature(features, [&](FeatureSlot slot, double value) { sum += weights_[slot] * value; });
  return sum;
}

LinearModel LinearModel::Fit(const std::vector<ModelExample>& examples) {
  LinearModel model;
  model.weights_.assign(kModelWeights, 0.0f);
  std::vector<size_t> order(examples.size());
  std::iota(order.begin(), order.end(), size_t{0});
  uint64_t random = kShuffleSeed;
  for (int pass = 0; pass < kPasses; ++pass) {
    // Fisher-Yates with a generator of our own, the same on every platform.
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[NextRandom(random) % i]);
    for (size_t index : order) {
      const ModelExample& example = examples[index];
      const double step = kStep * ((example.junk ? 1.0 : 0.0) - Logistic(model.Margin(example.features)));
      ForEachFeature(example.features,
                     [&](FeatureSlot slot, double value) { model.weights_[slot] += static_cast<float>(step * value); });
    }
  }
  return model;
}

LinearModel LinearModel::FromWeights(std::vector<float> weights) {
  LinearModel model;
  if (weights.size() == kModelWeights &&
      std::all_of(weights.begin(), weights.end(), [](float w) { return std::fabs(w) <= kMaxWeight; }))
    model.weights_ = std::move(weights);
  return model;
}

}  // namespace sorvane::filter
