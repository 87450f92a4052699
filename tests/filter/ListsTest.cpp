/*
 * Tests the Lists functions on a store held under its lock for each whole test, with the store's
 * clock pinned to a fixed date. They cover URL lines that carry stored dates, normalisation and
 * de-duplication of URLs, and the marking and unmarking of messages as URLs are added and removed.
 * They also cover checksum expiry after 60 days, senders moving between the white, reject and
 * friend lists, and how those moves change message tags and categories.
 */
#include <gtest/gtest.h>

#include "filter/Lists.h"
#include "model/ListDate.h"

namespace sorvane::filter {
namespace {

using model::MailMessage;

class ListsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so store exists before lock takes store.Lock().
  ListsTest() : lock(store.Lock()) {
    // The lambda reads today at each call, so dates that AddUrl and AddChecksum stamp equal
    // today.days.
    store.now = [this] { return today; };
  }

  MailMessage& Junk(const std::string& uid, const std::string& from) {
    MailMessage& m = *store.FindOrAddMessage(uid, "Home");
    // The chained assignment sets all three flags to 1, making the message count as already
    // classified.
    m.hasHeaders = m.classified = m.contentDone = 1;
    m.fromAddress = from;
    return m;
  }

  static model::AddressEntry Url(const std::string& text) {
    model::AddressEntry entry;
    entry.text = text;
    return entry;
  }
  // Sets junkTag, junkBin and deleteTag all to 1.
  static void MarkJunkFor(MailMessage& m) { m.junkTag = m.junkBin = m.deleteTag = 1; }

  model::ListStore store;
  std::unique_lock<std::mutex> lock;
  model::DateTime today = model::MakeDateTime({2026, 12, 12, 9, 0, 0});
};

TEST_F(ListsTest, UrlFileLineCarriesTwoDates) {
  store.isLoading = true;
  // The first "D:" value becomes the added date and the second the last date; the URL keeps only
  // its scheme, host and directory.
  AddUrl(store, "D:38000.500000000 D:38010.250000000 http://a.example/x", false);
  ASSERT_EQ(store.urlList.size(), 1u);
  const model::AddressEntry& entry = store.urlList.front();
  EXPECT_EQ(entry.text, "http://a.example/");
  EXPECT_EQ(entry.name, "a.example");
  EXPECT_DOUBLE_EQ(entry.added.days, 38000.5);
  EXPECT_DOUBLE_EQ(entry.last.days, 38010.25);
}

TEST_F(ListsTest, UrlsAreNormalisedDeduplicatedAndCommonSitesIgnored) {
  AddUrl(store, "HTTP://www.Spam.example/promo/page.html?id=7", true);
  AddUrl(store, "http://spam.example/promo/other.html", true);  // same normal form: counted, not added
  // The w3.org URL and the empty string add no entry.
  AddUrl(store, "http://www.w3.org/TR/html4/", true);
  AddUrl(store, "", true);
  ASSERT_EQ(store.urlList.size(), 1u);
  EXPECT_EQ(store.urlList.front().text, "http://spam.example/promo/");
  EXPECT_EQ(store.urlList.front().count, 1);
  EXPECT_DOUBLE_EQ(store.urlList.front().added.days, today.days);
  // A listed URL covers subdomains such as mail. within the same directory, but not another
  // directory on the same host.
  EXPECT_TRUE(IsListedUrl(store, "http://mail.spam.example/promo/x.html"));
  EXPECT_FALSE(IsListedUrl(store, "http://spam.example/other/x.html"));
}

// Only classified messages that contain the URL get category "URL" and a junk tag; unclassified
// ones are left as they are.
TEST_F(ListsTest, AddingAUrlMarksClassifiedMessagesThatContainIt) {
  MailMessage& has = Junk("u1", "a@example.com");
  has.urls.push_back(Url("http://www.bad.example/buy/now.html"));
  MailMessage& unclassified = Junk("u2", "b@example.com");
  unclassified.classified = 0;
  unclassified.urls.push_back(Url("http://bad.example/buy/x"));
  AddUrl(store, "http://bad.example/buy/y.html", true);
  EXPECT_EQ(has.category, "URL");
  EXPECT_EQ(has.junkTag, 1);
  EXPECT_EQ(unclassified.junkTag, 0);

  // Taking it off sends the message through the engine again.
  has.checksum = 1234;
  AddChecksum(store, 1234, "a@example.com", "", "");
  has.classified = 1;
  // Removal clears the tags, the classification and the category, and drops the message's checksum
  // from the list.
  RemoveUrl(store, "http://bad.example/buy/");
  EXPECT_TRUE(store.urlList.empty());
  EXPECT_EQ(has.junkTag, 0);
  EXPECT_EQ(has.classified, 0);
  EXPECT_EQ(has.category, "");
  EXPECT_EQ(store.checksumList.Find(1234), nullptr);
}

TEST_F(ListsTest, ChecksumsAreForgottenAfter60Days) {
  store.isLoading = true;
  // Formats the date that lies the given number of days before today.
  auto daysAgo = [&](int days) {
    return model::FormatShortDate(model::DateTime{today.days - days, model::DateTime::Status::Valid});
  };
  // 61 days old is dropped and 59 kept; checksums 0 and -1 are not stored; an unreadable date
  // becomes today. This leaves two entries, 222 and 333.
  AddChecksum(store, 111, "old@example.com", "", daysAgo(61));
  AddChecksum(store, 222, "recent@example.com extra words", "", daysAgo(59));
  AddChecksum(store, 0, "zero@example.com", "", "");
  AddChecksum(store, -1, "none@example.com", "", "");
  AddChecksum(store, 333, "bad-date@example.com", "", "garbage");
  EXPECT_EQ(store.checksumList.Find(111), nullptr);
  ASSERT_NE(store.checksumList.Find(222), nullptr);
  // Only the first word of the from text is kept.
  EXPECT_EQ(store.checksumList.Find(222)->from, "recent@example.com");
  EXPECT_DOUBLE_EQ(store.checksumList.Find(333)->last.days, today.days);
  EXPECT_EQ(store.checksumList.size(), 2u);
}

TEST_F(ListsTest, RejectAndFriendMoveSendersBetweenLists) {
  MailMessage& m = Junk("u1", "joe@example.com");
  MailMessage& kept = Junk("u2", "joe@example.com");
  kept.keepFlag = 1;
  AddWhite(store, "joe@example.com");
  // Matching ignores case; the sender leaves the white list, LookupSender gives 2 for reject, and
  // messages with keepFlag are not tagged.
  AddToReject(store, "JOE@example.com");
  EXPECT_EQ(store.LookupSender("joe@example.com"), 2);
  EXPECT_TRUE(store.whiteList.empty());
  EXPECT_EQ(m.category, "Blacklisted");
  EXPECT_EQ(m.deleteTag, 1);
  EXPECT_EQ(kept.junkTag, 0);

  AddFriend(store, "joe@example.com");
  // LookupSender gives 1 for a friend; becoming a friend removes the reject entry and clears all
  // three junk flags.
  EXPECT_EQ(store.LookupSender("joe@example.com"), 1);
  EXPECT_TRUE(store.rejectList.empty());
  EXPECT_EQ(m.category, "Friend");
  EXPECT_EQ(m.junkTag + m.junkBin + m.deleteTag, 0);

  RemoveFriend(store, "joe@example.com");
  EXPECT_EQ(m.friendTag, 0);
  EXPECT_EQ(m.category, "");
}

TEST_F(ListsTest, RemovingOneSenderOfARejectedDomainClearsOnlyItsMessages) {
  MailMessage& joe = Junk("u1", "joe@example.com");
  MailMessage& ann = Junk("u2", "ann@example.com");
  store.AddEntry(store.rejectList, "*@example.com");
  // An address already covered by the *@example.com wildcard adds no entry.
  AddToReject(store, "bob@example.com");  // already rejected by the wildcard: nothing
  EXPECT_EQ(store.rejectList.size(), 1u);
  MarkJunkFor(joe);
  MarkJunkFor(ann);
  // Only joe's message is cleared and joe no longer looks up as rejected, while ann remains
  // rejected by the wildcard.
  RemoveReject(store, "joe@example.com");
  EXPECT_EQ(joe.junkTag, 0);
  EXPECT_EQ(ann.junkTag, 1);
  EXPECT_EQ(store.LookupSender("joe@example.com"), 0);
  EXPECT_EQ(store.LookupSender("ann@example.com"), 2);
}

}  // namespace
}  // namespace sorvane::filter
