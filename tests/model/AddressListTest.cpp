/*
 * Tests the sender lists of ListStore: how one entry matches an address, the order in which
 * LookupSender tries the white, friend and reject lists, and which entry's count it raises. It
 * also tests how adding and removing entries rewrite a list. LookupSender answers 3 for the white
 * list, 1 for friends, 2 for reject and 0 when nothing decides.
 */
#include <gtest/gtest.h>

#include "model/ListStore.h"

namespace sorvane::model {
namespace {

class AddressLists : public ::testing::Test {
 protected:
  AddressEntry* Entry(AddressList& list, const std::string& text) { return list.FindExact(text); }
  ListStore store;
};

// Per the table, a leading "*" with no "@" matches any address ending in the rest, so
// "*example.com" also takes subdomains; an empty entry or an empty address matches nothing.
TEST_F(AddressLists, MatchEntryTable) {
  struct Case {
    const char* entry;
    const char* address;
    bool match;
  } cases[] = {
      {"joe@example.com", "joe@example.com", true},
      {"*@example.com", "joe@example.com", true},
      {"*example.com", "joe@mail.example.com", true},
      {"*example.com", "user@example.com", true},
      {"*@example.com", "joe@example.org", false},
      {"*@example.com", "@example.co", false},
      {"joe@example.com", "ann@example.com", false},
      {"*", "anyone@anywhere.example", true},
      {"*@example.com", "~joe@example.com", false},  // exceptions only match exactly
      {"~joe@example.com", "~joe@example.com", true},
      {"", "joe@example.com", false},
      {"*@example.com", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(store.MatchEntry(c.entry, c.address), c.match) << c.entry << " / " << c.address;
}

TEST_F(AddressLists, LookupOrderIsWhitelistFriendsRejectAndCountsTheDecidingEntry) {
  store.AddEntry(store.rejectList, "both@example.com");
  store.AddEntry(store.whiteList, "both@example.com");
  store.AddEntry(store.friendList, "*@friends.example");
  store.AddEntry(store.rejectList, "pal@friends.example");
  // "both" is in both the reject and white lists; the white list is tried first, so the answer is
  // 3 and only its entry's count rises, with the address's case ignored.
  EXPECT_EQ(store.LookupSender("BOTH@example.com"), 3);
  // The friend wildcard decides before the exact reject entry, so the answer is 1.
  EXPECT_EQ(store.LookupSender("pal@friends.example"), 1);
  EXPECT_EQ(store.LookupSender("stranger@example.net"), 0);
  EXPECT_EQ(store.LookupSender(""), 0);
  EXPECT_EQ(Entry(store.whiteList, "both@example.com")->count, 1);
  EXPECT_EQ(Entry(store.rejectList, "both@example.com")->count, 0);
  EXPECT_EQ(Entry(store.friendList, "*@friends.example")->count, 1);
}

TEST_F(AddressLists, FirstEntryInListOrderIsCounted) {
  store.AddEntry(store.rejectList, "*@example.com");
  store.AddEntry(store.rejectList, "joe@example.com");
  // AddEntry puts each new entry at the front, so "*example.com" is tried first and only it is
  // counted, even though an exact entry also matches.
  store.AddEntry(store.rejectList, "*example.com");  // newest: first in list order
  EXPECT_EQ(store.LookupSender("joe@example.com"), 2);
  EXPECT_EQ(Entry(store.rejectList, "*example.com")->count, 1);
  EXPECT_EQ(Entry(store.rejectList, "joe@example.com")->count, 0);
  EXPECT_EQ(Entry(store.rejectList, "*@example.com")->count, 0);
}

TEST_F(AddressLists, RemovingOneSenderOfAWildcardDomainRecordsAnException) {
  store.AddEntry(store.rejectList, "*@example.com");
  EXPECT_EQ(store.LookupSender("joe@example.com"), 2);
  store.RemoveEntry(store.rejectList, "joe@example.com");
  ASSERT_NE(Entry(store.rejectList, "*@example.com"), nullptr);
  ASSERT_NE(Entry(store.rejectList, "~joe@example.com"), nullptr);
  EXPECT_EQ(store.LookupSender("joe@example.com"), 0);
  EXPECT_EQ(store.LookupSender("ann@example.com"), 2);
  // An exception in one list blocks the wildcards of every list.
  store.AddEntry(store.whiteList, "*@example.com");
  EXPECT_EQ(store.LookupSender("joe@example.com"), 0);
  EXPECT_GE(Entry(store.rejectList, "~joe@example.com")->count, 1);
  // An exact entry still decides.
  store.AddEntry(store.friendList, "joe@example.com");
  EXPECT_EQ(store.LookupSender("joe@example.com"), 1);
}

TEST_F(AddressLists, RemovingAWildcardRemovesTheAddressesItCovers) {
  store.AddEntry(store.rejectList, "ann@example.com");
  store.AddEntry(store.rejectList, "*@example.com");
  store.AddEntry(store.rejectList, "bob@example.com");
  store.AddEntry(store.rejectList, "eve@example.org");
  // The domain is matched without regard to case, and exact addresses of that domain go with the
  // wildcard whether they were added before or after it.
  store.RemoveEntry(store.rejectList, "*@EXAMPLE.com");
  std::vector<std::string> left;
  for (const AddressEntry& entry : store.rejectList) left.push_back(entry.text);
  EXPECT_EQ(left, std::vector<std::string>{"eve@example.org"});
}

TEST_F(AddressLists, AddEntryNamesLowerCasesAndSkipsDuplicatesUnlessLoading) {
  // Text is stored lower-cased, while name keeps the given case: the local part of an address, the
  // domain of a "*@" entry, or a bare domain whole.
  store.AddEntry(store.friendList, "Joe.Doe@Example.COM");
  store.AddEntry(store.friendList, "*@Example.org");
  store.AddEntry(store.friendList, "plain-domain.example");
  store.AddEntry(store.friendList, "joe.doe@example.com");
  // The repeat in another case and the empty text add nothing, which leaves 3 entries, newest
  // first.
  store.AddEntry(store.friendList, "");
  ASSERT_EQ(store.friendList.size(), 3u);
  auto it = store.friendList.begin();
  EXPECT_EQ(it->text, "plain-domain.example");
  EXPECT_EQ(it->name, "plain-domain.example");
  ++it;
  EXPECT_EQ(it->text, "*@example.org");
  EXPECT_EQ(it->name, "Example.org");
  ++it;
  EXPECT_EQ(it->text, "joe.doe@example.com");
  EXPECT_EQ(it->name, "Joe.Doe");
  store.isLoading = true;
  store.AddEntry(store.friendList, "joe.doe@example.com");
  EXPECT_EQ(store.friendList.size(), 4u);
  // While isLoading is set the duplicate goes in at the front, and FindAddress, ignoring case,
  // returns that front entry.
  EXPECT_EQ(store.FindAddress(store.friendList, "JOE.DOE@example.com"), &store.friendList.front());
}

TEST_F(AddressLists, LookupsStayCorrectAfterRemovalsFromTheIndex) {
  store.AddEntry(store.rejectList, "*@a.example");
  store.AddEntry(store.rejectList, "*x@a.example");
  store.RemoveEntry(store.rejectList, "*x@a.example");
  EXPECT_EQ(store.LookupSender("box@a.example"), 2);
  store.RemoveEntry(store.rejectList, "*@a.example");
  EXPECT_EQ(store.LookupSender("box@a.example"), 0);
  // Removing "*x@a.example" while its domain was listed left the (inert) exception.
  ASSERT_EQ(store.rejectList.size(), 1u);
  EXPECT_EQ(store.rejectList.front().text, "~*x@a.example");
}

}  // namespace
}  // namespace sorvane::model
