/*
 * Tests which of the six bins list a record given its accept, friend, junk, junk-bin and delete
 * tags, the tallies CountBins makes over a chain, and the row layout of the bins list.
 */
#include <gtest/gtest.h>

#include "model/Bins.h"

namespace sorvane::model {
namespace {

// Tags go in the order accept, friend, junk, junk bin, delete; the category defaults to empty.
MailMessage Record(int accept, int isFriend, int junk, int junkBin, int del, const char* category = "") {
  MailMessage m;
  m.acceptTag = accept;
  m.friendTag = isFriend;
  m.junkTag = junk;
  m.junkBin = junkBin;
  m.deleteTag = del;
  m.category = category;
  return m;
}

TEST(Bins, WhichBinsShowARecord) {
  struct Case {
    const char* name;
    MailMessage record;
    // The columns follow the Bin values from 0, because the loop below casts each index to Bin.
    bool shows[kBinCount];  // All, Accepted, NewJunk, AllJunk, Unmarked, Deleted
  } cases[] = {
      {"untagged", Record(0, 0, 0, 0, 0), {1, 0, 0, 0, 1, 0}},
      {"accepted", Record(1, 0, 0, 0, 0), {1, 1, 0, 0, 0, 0}},
      {"friend", Record(0, 1, 0, 0, 0, "Friend"), {1, 1, 0, 0, 0, 0}},
      {"junk-by-user", Record(0, 0, 1, 0, 0, "Junk"), {1, 0, 0, 1, 0, 0}},
      {"filter-spam", Record(0, 0, 0, 1, 0, "Spam"), {1, 0, 1, 1, 0, 0}},
      {"dnsbl", Record(0, 0, 1, 1, 0, "DNSBL"), {1, 0, 1, 1, 0, 0}},
      {"img", Record(0, 0, 0, 1, 0, "IMG"), {1, 0, 1, 1, 0, 0}},
      {"category-without-junk-flag", Record(0, 0, 0, 0, 0, "Spam"), {1, 0, 0, 0, 1, 0}},
      {"accepted-and-junk", Record(1, 0, 0, 1, 0, "Spam"), {1, 1, 1, 1, 0, 0}},
      {"deleted-only", Record(0, 0, 0, 0, 1), {1, 0, 0, 0, 0, 1}},
      {"junk-and-deleted", Record(0, 0, 1, 1, 1, "URL"), {1, 0, 0, 1, 0, 1}},
  };
  // Per the table, a category alone moves a record nowhere, a friend shows as Accepted, and a
  // user's junk tag alone puts a record only in All Junk; every case shown in New Junk has the
  // junk-bin flag.
  for (const Case& c : cases)
    for (int bin = 0; bin < kBinCount; ++bin)
      EXPECT_EQ(BinShows(static_cast<Bin>(bin), c.record), c.shows[bin])
          << c.name << " in " << BinName(static_cast<Bin>(bin));
}

TEST(Bins, CountsPutAcceptedBeforeJunkAndDeletedApart) {
  ListStore::Chain chain;
  chain.push_back(Record(1, 0, 0, 1, 0, "Spam"));   // accepted wins the count, still shown as junk
  chain.push_back(Record(0, 0, 0, 1, 0, "Spam"));   // new junk
  chain.push_back(Record(0, 0, 1, 0, 0, "URL"));    // junk, not new
  chain.push_back(Record(0, 0, 0, 0, 0));           // unmarked
  chain.push_back(Record(0, 0, 0, 0, 1));           // deleted only
  chain.push_back(Record(0, 0, 1, 1, 1, "DNSBL"));  // junk and deleted
  BinCounts counts = CountBins(chain, Bin::NewJunk);
  EXPECT_EQ(counts.total, 6);
  EXPECT_EQ(counts.accepted, 1);
  // Junk counts the second, third and sixth records and deleted counts the fifth and sixth, so one
  // record can count under both.
  EXPECT_EQ(counts.junk, 3);
  EXPECT_EQ(counts.newJunk, 2);
  EXPECT_EQ(counts.unmarked, 1);
  EXPECT_EQ(counts.deleted, 2);
  EXPECT_EQ(counts.shown, 3);  // the accepted junk record is listed in New Junk too
  EXPECT_EQ(CountBins(chain, Bin::Deleted).shown, 2);
  EXPECT_EQ(CountBins({}, Bin::AllMessages).shown, 0);
}

TEST(Bins, RowsOfTheBinsList) {
  const std::optional<Bin> expected[] = {Bin::AllMessages, Bin::AllMessages, std::nullopt,  Bin::Accepted,
                                         Bin::Accepted,    std::nullopt,     Bin::NewJunk,  Bin::AllJunk,
                                         Bin::AllJunk,     std::nullopt,     Bin::Unmarked, Bin::Unmarked,
                                         std::nullopt,     Bin::Deleted,     Bin::Deleted,  std::nullopt};
  // Each bin gets two rows followed by a blank row, except New Junk, which gets one, for 16 rows
  // in all; BinCountRow gives the later row of a pair, for example 14 for Deleted at rows 13 and
  // 14.
  for (int row = 0; row < 16; ++row) EXPECT_EQ(BinAtRow(row), expected[row]) << "row " << row;
  EXPECT_EQ(BinCountRow(Bin::NewJunk), 6);
  EXPECT_EQ(BinCountRow(Bin::Deleted), 14);
}

}  // namespace
}  // namespace sorvane::model
