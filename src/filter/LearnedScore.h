#pragma once

#include <cstdint>
#include <vector>

namespace sorvane::filter {

// How many of the learned junk and good messages held a token.
struct TokenCount {
  uint32_t junk = 0;
  uint32_t good = 0;
  bool operator==(const TokenCount&) const = default;
};

// The learning filter's constants.
//
// A token's junk probability is Robinson's f(w): the share of junk among the
// messages that held it, each kind weighed by how many of its messages were
// learned, drawn towards `neutral` with the weight `strength` of that many
// messages, so that a token seen once or twice says little. Tokens whose f(w)
// lies closer than `minimumDeviation` to 0.5 are left out; of the rest the
// `maxClues` strongest are combined with Fisher's method: the chi-square
// probabilities that the clues are as junk-like and as good-like as they are
// by chance give a score from 0 (good) to 1 (junk), 0.5 when the clues
// disagree or there are none.
//
// The strength is lower than the 0.45 often quoted: a word seen in one or
// two of the user's good messages only (a correspondent's name, a shop's
// own domain) then counts as a clear good clue, which is what keeps the
// newsletters people asked for out of the junk.
struct ScoreSettings {
  double strength = 0.2;
  double neutral = 0.5;
  double minimumDeviation = 0.1;
  uint32_t maxClues = 150;
};

// Robinson's f(w) for a token, given how many junk and good messages were
// learned in all.
double TokenProbability(TokenCount count, uint32_t junkMessages, uint32_t goodMessages, const ScoreSettings& settings);

// Fisher's combination of token probabilities (each in 0..1) into a score.
// Leaves in `probabilities` the clues it combined (at most settings.maxClues,
// in any order).
double CombinedScore(std::vector<double>& probabilities, const ScoreSettings& settings);

// The chi-square survival function for an even number of degrees of
// freedom: the probability that a chi-square variable exceeds `value`.
double ChiSquareTail(double value, uint32_t degreesOfFreedom);

}  // namespace sorvane::filter
