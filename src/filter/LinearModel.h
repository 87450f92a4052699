#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "filter/Tokenizer.h"

namespace sorvane::filter {

// The learning filter's second judge: a logistic regression over hashed
// features of a message, its tokens and word pairs, the byte 4-grams of its
// header, and how well the lessons know its source.
//
// The token counts judge each word on its own and take the strongest as
// independent clues; this model weighs all of a message's features against
// each other, so that features that always come together count once. The
// header's bytes say how it was written (which programs and relays made its
// lines, how they format dates, addresses and identifiers) far beyond the
// words taken from a few of its fields.
//
// It is fitted afresh to all saved lessons whenever they change (the
// learning database does so as it saves), not taught one message at a time:
// the order of lessons would decide what an online fit learns, and the user
// teaches in batches of one kind.

inline constexpr uint32_t kModelBits = 18;
inline constexpr size_t kModelWeights = size_t{1} << kModelBits;  // 1 MiB of floats
// Of a header, the bytes made into features (and kept with a lesson).
inline constexpr size_t kMaxModelHeaderBytes = 8192;
// How features are made and scaled, saved with the weights: raised whenever
// either changes, as weights fitted under another scheme mean nothing to
// this one (they are fitted again).
inline constexpr int64_t kModelFeatureScheme = 4;

// A feature's slot among the weights.
using FeatureSlot = uint32_t;

// Where a message comes from, as far as the lessons know: how many other
// lessons came from its sender's domain, and whether it came through a
// mailing list. Junk comes from ever new domains, the mail a user keeps
// from people and shops seen before; a list's junk comes from strangers,
// its good mail from its members.
struct MessageSource {
  uint32_t domainLessons = 0;
  bool listMail = false;
};
// The feature of a source: how many lessons, in a few ranges (none, one, a
// few, more), for list mail and other mail apart.
FeatureSlot SourceSlot(MessageSource source);

// A message's features in two groups: the distinct slots of its tokens and
// word pairs, then those of the byte 4-grams of the first
// kMaxModelHeaderBytes of its header (carriage returns left out, so that a
// header read from a file and from a server match). Each group is scaled to
// unit length on its own: scaled together, the thousands of a header's
// 4-grams drowned the few hundred words of the text, and junk posted to a
// mailing list passed as the list's mail.
struct ModelFeatures {
  std::vector<FeatureSlot> all;
  size_t fromTokens = 0;  // how many of `all`, at its start, are the words'
  // The message's source (SourceSlot), when known: a feature of a fixed
  // value beside the two groups.
  std::optional<FeatureSlot> source;
  bool operator==(const ModelFeatures&) const = default;
};
ModelFeatures MessageFeatures(const std::vector<TokenHash>& tokens, const std::vector<WordPairHash>& pairs,
                              std::string_view header);

// The probability for log-odds.
double Logistic(double logOdds);

struct ModelExample {
  ModelFeatures features;
  bool junk = false;
};

class LinearModel {
 public:
  bool fitted() const { return !weights_.empty(); }
  // The log-odds that the message is junk; 0 when not fitted.
  double Margin(const ModelFeatures& features) const;

  // Fits the weights to the examples: a few passes of stochastic gradient
  // descent over them in an order shuffled by a fixed seed, so that the same
  // examples in the same order give the same weights.
  static LinearModel Fit(const std::vector<ModelExample>& examples);

  const std::vector<float>& weights() const { return weights_; }
  // Takes weights as saved; anything but kModelWeights finite numbers leaves
  // the model unfitted.
  static LinearModel FromWeights(std::vector<float> weights);

 private:
  std::vector<float> weights_;
};

}  // namespace sorvane::filter
