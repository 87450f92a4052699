/*
 * Follows ServerTotals through a series of checks: Listed adds up each account's message count,
 * TakeNewMail compares it with the total at the last sound, and KeepLastListing and Deleted adjust
 * the total. The deletion calls report progress as a percentage, and Listed is called from several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/ServerTotals.h"

namespace sorvane::app {
namespace {

TEST(ServerTotalsTest, NewMailIsMeasuredAgainstTheLastSound) {
  ServerTotals totals;
  totals.CheckStarting();
  totals.Listed(3);
  // 3 plus 2 makes 5, which becomes the mark for the next sound.
  totals.Listed(2);  // a second account
  EXPECT_EQ(totals.servers(), 5);
  EXPECT_TRUE(totals.TakeNewMail());
  EXPECT_FALSE(totals.TakeNewMail());  // one sound for one arrival

  totals.CheckStarting();
  // 4 is fewer than 5, so there is no sound.
  totals.Listed(4);  // one message read elsewhere
  EXPECT_FALSE(totals.TakeNewMail());
  totals.CheckStarting();
  // 6 is more than the 5 of the last sound, not just more than the 4 listed before it.
  totals.Listed(6);
  EXPECT_TRUE(totals.TakeNewMail());
}

TEST(ServerTotalsTest, AStoppedCheckKeepsTheLastListing) {
  ServerTotals totals;
  totals.Listed(5);
  totals.CheckStarting();
  totals.Listed(2);  // the other account never answered
  // The partial 2 is dropped and the 5 from before comes back.
  totals.KeepLastListing();
  EXPECT_EQ(totals.servers(), 5);
  EXPECT_FALSE(totals.TakeNewMail());
  totals.Deleted();
  EXPECT_EQ(totals.servers(), 4);
  totals.Forget();
  EXPECT_EQ(totals.servers(), 0);
}

TEST(ServerTotalsTest, DeletionProgressFollowsTheRun) {
  ServerTotals totals;
  EXPECT_EQ(totals.Deleting(), -1);  // no run started
  totals.DeletionStarting(4);
  // Each of the 4 deletions adds 25 percent.
  EXPECT_EQ(totals.Deleting(), 25);
  EXPECT_EQ(totals.Deleting(), 50);
  totals.TaggedLeft(1);  // the user untagged one meanwhile
  // Two are done and only one tag is left, so the third deletion reaches 100.
  EXPECT_EQ(totals.Deleting(), 100);
}

TEST(ServerTotalsTest, ListingsFromManyWorkersAllCount) {
  ServerTotals totals;
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&totals] {
      for (int n = 0; n < 1000; ++n) totals.Listed(1);
    });
  for (std::thread& worker : workers) worker.join();
  // 4 threads times 1000 gives 4000; any lost update would show as a smaller total.
  EXPECT_EQ(totals.servers(), 4000);
}

}  // namespace
}  // namespace sorvane::app
