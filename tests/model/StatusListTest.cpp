/*
 * Pins down how a message's status letters are written and read back, how the store's status list
 * feeds a newly added message and rewrites its entry, and how the short dates of the list files
 * are formatted and parsed. StatusFlags builds a letter string from a MailMessage's tags, and
 * ApplyStatusFlags sets tags from such a string. The store test holds the lock from Lock() while
 * it adds status lines and messages, and it replaces the store's clock with a fixed moment so the
 * rewritten entry's date can be predicted. The date tests cover both month-first and day-first
 * orders and the day count the list files share.
 */
#include <gtest/gtest.h>

#include "model/ListDate.h"
#include "model/ListStore.h"
#include "model/StatusFlags.h"

namespace sorvane::model {
namespace {

TEST(StatusFlags, LettersInTheirOrderAndBack) {
  MailMessage m;
  m.friendTag = 1;
  m.acceptTag = 1;
  m.mark = "Y";
  // Two tags and a mark give three letters, in the function's own fixed order and not in the order
  // the fields were set.
  EXPECT_EQ(StatusFlags(m), "AFR");
  MailMessage all;
  all.acceptTag = all.deleteTag = all.friendTag = all.junkTag = all.junkBin = all.restoredFlag = all.keepFlag = 1;
  all.mark = "F";
  all.category = "IMG";
  EXPECT_EQ(StatusFlags(all), "ADFJBUK>N");

  MailMessage applied;
  // Reading the nine letters back restores every letter, but not the category: it comes back as
  // "Spam" instead of "IMG", and classified is set as well.
  ApplyStatusFlags(applied, "ADFJBUK>N");
  EXPECT_EQ(StatusFlags(applied), "ADFJBUK>N");
  EXPECT_EQ(applied.category, "Spam");
  EXPECT_EQ(applied.classified, 1);
  MailMessage untouched;
  // Neither an empty string nor a lone "-" sets any tag.
  ApplyStatusFlags(untouched, "");
  ApplyStatusFlags(untouched, "-");
  EXPECT_EQ(StatusFlags(untouched), "");
}

TEST(StatusList, NewRecordTakesItsSavedTagsAndRewritesItsEntry) {
  ListStore store;
  // A fixed clock makes the date that FindOrAddMessage writes into the entry equal to
  // FormatShortDate(store.now()).
  store.now = [] { return MakeDateTime({2026, 12, 12, 10, 0, 0}); };
  auto lock = store.Lock();
  // A status line holds a date field, the flags and then the uid, which takes the rest of the
  // line, blanks included. A uid that is not listed gives an empty flag string.
  store.AddStatusLine(" 1/12/26 NJ uid with blanks");
  store.AddStatusLine("- - other");
  EXPECT_EQ(store.FindStatus("uid with blanks"), "NJ");
  EXPECT_EQ(store.FindStatus("other"), "-");
  EXPECT_EQ(store.FindStatus("missing"), "");

  // Adding a message whose uid has saved flags applies them to the record and then rewrites the
  // entry: its flags are stored again from the record as "JN", in a different order from "NJ", and
  // its date becomes today.
  MailMessage* m = store.FindOrAddMessage("uid with blanks", "Home");
  EXPECT_EQ(m->category, "Spam");
  EXPECT_EQ(m->junkTag, 1);
  EXPECT_EQ(m->classified, 1);
  const StatusEntry* entry = store.statusList.Find("uid with blanks");
  EXPECT_EQ(entry->flags, "JN");
  EXPECT_EQ(entry->date, FormatShortDate(store.now()));

  // A uid with no saved flags still gets an entry, with empty flags, and destroying the withdrawn
  // message removes that entry as well.
  MailMessage* fresh = store.FindOrAddMessage("new-uid", "Home");
  EXPECT_EQ(store.FindStatus("new-uid"), "");
  EXPECT_NE(store.statusList.Find("new-uid"), nullptr);
  fresh->withdrawn = 1;
  store.DestroyWithdrawn();
  EXPECT_EQ(store.statusList.Find("new-uid"), nullptr);
}

TEST(ShortDate, BothLocaleOrders) {
  DateTime march5 = MakeDateTime({2004, 3, 5, 10, 20, 30});
  // The month is padded with a blank to two places, while the day and the year take two digits. A
  // default DateTime and day 0 (30 December 1899) both come out as eight blanks.
  EXPECT_EQ(FormatShortDate(march5, true), " 3/05/04");
  EXPECT_EQ(FormatShortDate(march5, false), " 5/03/04");
  EXPECT_EQ(FormatShortDate(MakeDateTime({1999, 12, 31}), true), "12/31/99");
  EXPECT_EQ(FormatShortDate(DateTime{}, true), "        ");
  EXPECT_EQ(FormatShortDate(MakeDateTime({1899, 12, 30}), true), "        ");

  DateTime parsed = ParseShortDate(" 3/05/04 10:20:30", true);
  ASSERT_EQ(parsed.status, DateTime::Status::Valid);
  CivilTime t = ToCivil(parsed);
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2004, 3, 5, 10, 20, 30}));
  t = ToCivil(ParseShortDate("5/03/04", false));
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day}), (std::vector<int>{2004, 3, 5}));
  // Two-digit years 81 and above fall in the 1900s, while 80 becomes 2080.
  t = ToCivil(ParseShortDate("12/31/81", true));
  EXPECT_EQ(t.year, 1981);
  t = ToCivil(ParseShortDate(" 1/01/80", true));
  EXPECT_EQ(t.year, 2080);
  // Month 0 and "-" give a null date, while out-of-range numbers give a date whose status is
  // Invalid.
  EXPECT_TRUE(ParseShortDate(" 0/05/04", true).IsNull());
  EXPECT_TRUE(ParseShortDate("-", true).IsNull());
  EXPECT_EQ(ParseShortDate("13/45/04", true).status, DateTime::Status::Invalid);
}

TEST(ShortDate, DayCountMatchesTheListFiles) {
  // The URL file's day count: 30 December 1899 is day 0.
  EXPECT_DOUBLE_EQ(MakeDateTime({1899, 12, 30}).days, 0.0);
  // The whole part counts days and the fraction is the time of day: 38000.5 is noon.
  EXPECT_DOUBLE_EQ(MakeDateTime({2004, 1, 14, 12, 0, 0}).days, 38000.5);
  // Ten days and a quarter later than 38000 gives 24 January 2004 at 06:00.
  CivilTime t = ToCivil(DateTime{38010.25, DateTime::Status::Valid});
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour}), (std::vector<int>{2004, 1, 24, 6}));
}

}  // namespace
}  // namespace sorvane::model
