/*
 * Turns learned token counts into a junk score in two steps. TokenProbability gives each token a
 * smoothed probability. CombinedScore drops the weak clues, keeps the strongest and combines them
 * with Fisher's method, calling ChiSquareTail once for the junk side and once for the good side.
 * No state is shared, but CombinedScore changes the vector it is given.
 */
#include "filter/LearnedScore.h"

#include <algorithm>
#include <cmath>

namespace sorvane::filter {

double TokenProbability(TokenCount count, uint32_t junkMessages, uint32_t goodMessages, const ScoreSettings& settings) {
  const double seen = static_cast<double>(count.junk) + count.good;
  // An unseen token, or no messages of either kind, gives neutral and avoids dividing by zero.
  if (seen == 0 || junkMessages == 0 || goodMessages == 0) return settings.neutral;
  // Stored counts are not trusted to stay within the totals.
  const double junkShare = std::min(1.0, static_cast<double>(count.junk) / junkMessages);
  const double goodShare = std::min(1.0, static_cast<double>(count.good) / goodMessages);
  // Since seen > 0 and both totals are nonzero, at least one share is positive, so the denominator
  // is never zero.
  const double ratio = junkShare / (junkShare + goodShare);
  // Example: a token in 2 of 10 junk messages and no good ones has ratio 1, giving (0.2·0.5 +
  // 2·1)/(0.2 + 2) ≈ 0.955.
  return (settings.strength * settings.neutral + seen * ratio) / (settings.strength + seen);
}

double ChiSquareTail(double value, uint32_t degreesOfFreedom) {
  const double half = value / 2.0;
  double term = std::exp(-half);
  double sum = term;
  // Sums e^(−value/2)·(value/2)^i/i! for i below half the degrees; for 2 degrees only e^(−value/2)
  // remains.
  for (uint32_t i = 1; i < degreesOfFreedom / 2; ++i) {
    term *= half / i;
    sum += term;
  }
  return std::min(sum, 1.0);
}

double CombinedScore(std::vector<double>& probabilities, const ScoreSettings& settings) {
  const auto strength = [](double p) { return std::fabs(p - 0.5); };
  std::erase_if(probabilities, [&](double p) { return strength(p) < settings.minimumDeviation; });
  if (probabilities.empty()) return 0.5;
  if (probabilities.size() > settings.maxClues) {
    // Partitions so the maxClues values farthest from 0.5 come first, in no particular order.
    std::nth_element(probabilities.begin(), probabilities.begin() + settings.maxClues, probabilities.end(),
                     [&](double a, double b) { return strength(a) > strength(b); });
    probabilities.resize(settings.maxClues);
  }
  // Sums of logarithms instead of products, which would underflow.
  double logGood = 0;  // the more good-like the clues, the lower
  double logJunk = 0;
  for (double p : probabilities) {
    // The clamp keeps both logarithms finite when p is 0 or 1.
    p = std::clamp(p, 1e-12, 1.0 - 1e-12);
    logGood += std::log(p);
    logJunk += std::log(1.0 - p);
  }
  const auto degrees = static_cast<uint32_t>(2 * probabilities.size());
  const double junkEvidence = 1.0 - ChiSquareTail(-2.0 * logJunk, degrees);
  const double goodEvidence = 1.0 - ChiSquareTail(-2.0 * logGood, degrees);
  // Example: junkEvidence 0.9 and goodEvidence 0.1 give 0.9; equal evidence gives 0.5.
  return (junkEvidence - goodEvidence + 1.0) / 2.0;
}

}  // namespace sorvane::filter
