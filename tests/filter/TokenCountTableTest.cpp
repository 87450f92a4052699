#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <unordered_map>

#include "filter/TokenCountTable.h"

namespace sorvane::filter {
namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// Tokens whose slot in a table of `slots` slots is the same, the last one:
// their probe runs collide and wrap round to the table's start.
std::vector<uint64_t> TokensAtLastSlot(size_t slots, size_t wanted) {
  const int shift = 64 - std::countr_zero(slots);
  std::vector<uint64_t> tokens;
  for (uint64_t token = 1; tokens.size() < wanted; ++token)
    if (((token * kMultiplier) >> shift) == slots - 1) tokens.push_back(token);
  return tokens;
}

// The table against std::unordered_map over random changes: sets, updates
// and removals, among tokens that collide and tokens that do not, through
// several growths and back to empty.
TEST(TokenCountTableTest, AgreesWithAMapThroughRandomChanges) {
  std::vector<uint64_t> tokens = TokensAtLastSlot(16, 6);
  const std::vector<uint64_t> late = TokensAtLastSlot(1024, 40);
  tokens.insert(tokens.end(), late.begin(), late.end());
  tokens.push_back(0);
  tokens.push_back(UINT64_MAX);
  std::mt19937_64 random(7);
  while (tokens.size() < 3000) tokens.push_back(random());

  TokenCountTable table(kMultiplier);
  std::unordered_map<uint64_t, TokenCount> expected;
  for (int step = 0; step < 200000; ++step) {
    const uint64_t token = tokens[random() % (step < 150000 ? tokens.size() : 60)];
    // One change in three removes; the others set small counts, zero among them.
    TokenCount count;
    if (random() % 3 != 0) count = {static_cast<uint32_t>(random() % 3), static_cast<uint32_t>(random() % 3)};
    table.Set(token, count);
    if (count == TokenCount{}) {
      expected.erase(token);
    } else {
      expected[token] = count;
    }
    if (step % 997 == 0 || step > 199900) {
      ASSERT_EQ(table.size(), expected.size()) << "step " << step;
      for (uint64_t each : tokens) {
        const auto found = expected.find(each);
        ASSERT_EQ(table.Find(each), found == expected.end() ? TokenCount{} : found->second)
            << "token " << each << " at step " << step;
      }
    }
  }
}

TEST(TokenCountTableTest, ZeroCountsAreAbsent) {
  TokenCountTable table;
  EXPECT_EQ(table.Find(42), TokenCount{});
  table.Set(42, {});
  EXPECT_EQ(table.size(), 0u);
  table.Set(42, {0, 1});
  table.Set(0, {3, 0});
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.Find(0), (TokenCount{3, 0}));
  table.Set(42, {});
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.Find(42), TokenCount{});
  table.Clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.Find(0), TokenCount{});
  table.Set(7, {1, 1});
  EXPECT_EQ(table.Find(7), (TokenCount{1, 1}));
}

}  // namespace
}  // namespace sorvane::filter
