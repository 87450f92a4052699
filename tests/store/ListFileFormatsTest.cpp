/*
 * Tests the text formats of the list files (address, checksum, URL, status and reject) and the
 * line readers beneath them. The Format functions turn a model::ListStore list into bytes, head
 * entry first and with CRLF line ends. The Read functions hand each accepted line to a callback.
 * The checks cover line ends of every kind, blank and trimmed lines, lines that cross a block
 * boundary or exceed a whole block, number padding and saturation, dates in both day orders, and
 * status entries that expire.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ListDate.h"
#include "model/ListStore.h"
#include "store/AddressFile.h"
#include "store/ChecksumFile.h"
#include "store/LineReader.h"
#include "store/RejectFile.h"
#include "store/StatusFile.h"
#include "store/UrlFile.h"

namespace sorvane::store {
namespace {

// ReadRejectBytes returns the number of over-long lines it skipped, which is handed back through
// the optional pointer.
std::vector<std::string> RejectLines(const std::string& bytes, int* skipped = nullptr) {
  std::vector<std::string> lines;
  const int over = ReadRejectBytes(bytes, [&](const std::string& line) { lines.push_back(line); });
  if (skipped != nullptr) *skipped = over;
  return lines;
}

// Builds midnight on the given day.
model::DateTime Day(int year, int month, int day) { return model::MakeDateTime({year, month, day, 0, 0, 0}); }

TEST(AddressFile, WritesHeadFirstWithCrLfAndAnEmptyListAsOneBlank) {
  model::ListStore store;
  // An empty list is written as a single space, not as an empty file.
  EXPECT_EQ(FormatAddressFile(store.friendList), " ");
  store.AddEntry(store.friendList, "a@x.example");
  store.AddEntry(store.friendList, "*@y.example");
  // Each entry is added at the head, so the last one added is written first.
  EXPECT_EQ(FormatAddressFile(store.friendList), "*@y.example\r\na@x.example\r\n");
}

TEST(AddressFile, LineReaderTrimsHandsOnEveryPieceAndReadsALastLineWithoutEnd) {
  std::vector<std::string> lines;
  // Spaces, tabs and CR are trimmed, the blank middle line is still handed on, and the final line
  // needs no line end.
  ReadTextLines("  a@x \r\n\r\n\tb@y", [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a@x", "", "b@y"}));
}

TEST(LineReader, CutsLongLinesIntoBufferSizedPiecesAndStopsAtNul) {
  // The reader only looks at the bytes: they must outlive it.
  const std::string bytes = std::string(5, 'a') + "\n" + std::string("b\0c\n", 4);
  LineReader reader(bytes);
  std::string line;
  // With a limit of 4, the five a's come back as "aaaa" and then "a\n", with the newline kept in
  // the piece. Reading stops at the NUL, so "c" is never returned.
  ASSERT_TRUE(reader.Next(line, 4));
  EXPECT_EQ(line, "aaaa");
  ASSERT_TRUE(reader.Next(line, 4));
  EXPECT_EQ(line, "a\n");
  ASSERT_TRUE(reader.Next(line, 4));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(reader.Next(line, 4));
}

TEST(RejectFile, ReadsAnyLineEndAndSkipsBlankLines) {
  const std::vector<std::string> expected = {"a@x", "b@y", "c@z"};
  EXPECT_EQ(RejectLines("a@x\nb@y\nc@z\n"), expected);
  EXPECT_EQ(RejectLines("a@x\rb@y\rc@z"), expected);
  // Surrounding spaces are trimmed, and runs of CR and LF in any mix yield no empty lines.
  EXPECT_EQ(RejectLines("\r\n\r\n a@x \r\n\r\n\r\nb@y\r\n\n\nc@z\r\n"), expected);
  EXPECT_TRUE(RejectLines("").empty());
  EXPECT_TRUE(RejectLines("\r\n \r\n").empty());
}

TEST(RejectFile, ReadsALineAcrossTheBlockBoundaryWhole) {
  const size_t block = BlockLineReader::kBlockSize;
  for (size_t cut : {size_t{1}, size_t{7}, size_t{19}}) {
    // Filler lines so that "boundary@example.com" starts `cut` bytes before the block ends.
    std::string bytes;
    while (bytes.size() + 12 < block - cut) bytes += "f@x.example\n";
    bytes += std::string(block - cut - bytes.size() - 1, 'p') + "\n";
    bytes += "boundary@example.com\r\nlast@example.com";
    const std::vector<std::string> lines = RejectLines(bytes);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "boundary@example.com") << "cut " << cut;
    EXPECT_EQ(lines.back(), "last@example.com");
  }
}

TEST(RejectFile, SkipsALineLongerThanABlockAndReadsTheRest) {
  const std::string huge(BlockLineReader::kBlockSize * 2 + 5, 'h');
  int skipped = 0;
  // Both huge lines are dropped whole, including the one ended by LF alone, and the count of
  // skipped lines is 2.
  EXPECT_EQ(RejectLines("a@x\r\n" + huge + "\r\nb@y\r\n" + huge + "\nc@z", &skipped),
            (std::vector<std::string>{"a@x", "b@y", "c@z"}));
  EXPECT_EQ(skipped, 2);
  // Exactly one block of text is over-long too; a line one byte shorter is read.
  EXPECT_EQ(RejectLines(std::string(BlockLineReader::kBlockSize, 'h') + "\nz@z"), std::vector<std::string>{"z@z"});
  // A line of kBlockSize - 1 characters is still read, giving two lines.
  EXPECT_EQ(RejectLines(std::string(BlockLineReader::kBlockSize - 1, 'h') + "\nz@z").size(), 2u);
}

TEST(ChecksumFile, WritesTenPaddedDigitsWithTheSignInside) {
  model::ListStore store;
  store.checksumList.PushFront({12345, "joe@x.example", "", Day(2004, 3, 5)});
  store.checksumList.PushFront({-1, "ann@y.example", "", Day(2004, 12, 25)});
  // The number is padded to ten characters, with any sign first: -1 becomes -000000001. The date
  // pads its first field with a space, which makes the double space before " 3/05/04". True puts
  // the month first, false puts the day first.
  EXPECT_EQ(FormatChecksumFile(store.checksumList, true),
            "-000000001 ann@y.example 12/25/04\r\n"
            "0000012345 joe@x.example  3/05/04\r\n");
  EXPECT_EQ(FormatChecksumFile(store.checksumList, false),
            "-000000001 ann@y.example 25/12/04\r\n"
            "0000012345 joe@x.example  5/03/04\r\n");
  model::ListStore empty;
  // An empty checksum list is written as one space, as the address file is.
  EXPECT_EQ(FormatChecksumFile(empty.checksumList, true), " ");
}

// One line to parse and the fields it should give. The name becomes the test's suffix.
struct ChecksumCase {
  const char* name;
  const char* line;
  int32_t checksum;
  const char* from;
  const char* dateText;
};

class ChecksumLines : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumLines, Parse) {
  const ChecksumLine parsed = ParseChecksumLine(GetParam().line);
  EXPECT_EQ(parsed.checksum, GetParam().checksum);
  EXPECT_EQ(parsed.from, GetParam().from);
  EXPECT_EQ(parsed.dateText, GetParam().dateText);
}

// A value too large for 32 bits saturates to INT32_MAX. A date that is not a number, or is blank,
// gives an empty date. Garbage in the number field reads as 0, with the next word taken as the
// sender.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChecksumLines,
    ::testing::Values(ChecksumCase{"one_digit_day", "0000012345 joe@x.example  3/05/04", 12345, "joe@x.example",
                                   "3/05/04"},
                      ChecksumCase{"negative", "-000000001 a@b 12/25/04", -1, "a@b", "12/25/04"},
                      ChecksumCase{"without_date", "0000000042 joe@x.example", 42, "joe@x.example", ""},
                      ChecksumCase{"date_not_a_number", "0000000042 joe@x.example soon", 42, "joe@x.example", ""},
                      ChecksumCase{"blank_date", "0000000042 joe@x.example         ", 42, "joe@x.example", ""},
                      ChecksumCase{"number_alone", "77", 77, "", ""},
                      // Written for an entry without a sender: the date is not taken for the address.
                      ChecksumCase{"without_sender", "0000000042   3/05/04", 42, "", "3/05/04"},
                      ChecksumCase{"without_sender_two_digit_day", "0000000042  12/05/04", 42, "", "12/05/04"},
                      ChecksumCase{"out_of_range_saturates", "99999999999 a@b", 2147483647, "a@b", ""},
                      ChecksumCase{"garbage", "\x01\xff zz", 0, "zz", ""}),
    [](const ::testing::TestParamInfo<ChecksumCase>& info) { return std::string(info.param.name); });

TEST(UrlFile, WritesBothDatesCutToSeventeenCharacters) {
  // The field is cut to 17 characters, "D:" included, so a day with more integer digits keeps
  // fewer decimals: 123456.25 keeps eight.
  EXPECT_EQ(FormatDayField(38000.5), "D:38000.500000000");
  EXPECT_EQ(FormatDayField(45123.123456789123), "D:45123.123456789");
  EXPECT_EQ(FormatDayField(123456.25), "D:123456.25000000");
  model::ListStore store;
  model::AddressEntry entry;
  entry.text = "http://a.example/x/";
  entry.added = {38000.5, model::DateTime::Status::Valid};
  entry.last = {38010.25, model::DateTime::Status::Valid};
  store.urlList.PushFront(entry);
  // The added day comes first, then the last day, then the URL.
  EXPECT_EQ(FormatUrlFile(store.urlList), "D:38000.500000000 D:38010.250000000 http://a.example/x/\r\n");
}

std::vector<std::string> StatusLines(const std::string& bytes) {
  std::vector<std::string> lines;
  ReadStatusLines(bytes, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}

TEST(StatusFile, ReadsBothVersionsUpToTheEndMarker) {
  // After a "Ver" header, lines are trimmed, blank ones are skipped, and "---" ends the reading,
  // so the entry after it is never handed on.
  EXPECT_EQ(StatusLines("Ver:1.00\r\n 3/05/04 AF uid one\r\n\r\n 3/06/04 - uid2\r\n---\r\n 3/07/04 J never"),
            (std::vector<std::string>{"3/05/04 AF uid one", "3/06/04 - uid2"}));
  // Without "Ver" the first line is an entry of the older "uid flags" form.
  EXPECT_EQ(StatusLines("uid1 JB\r\nuid2\r\nuid3 A"), (std::vector<std::string>{"- JB uid1", "- - uid2", "- A uid3"}));
  // Neither empty bytes nor a lone header yield any entry.
  EXPECT_TRUE(StatusLines("").empty());
  EXPECT_TRUE(StatusLines("Ver:1.00").empty());
}

TEST(StatusFile, ReadLinesBecomeEntriesOfTheList) {
  model::ListStore store;
  // The old-form lines pass through AddStatusLine as "date flags uid". A missing flag is given as
  // "-", and so is the undated day.
  ReadStatusLines("uid7 JB\r\nlonely", [&](const std::string& line) { store.AddStatusLine(line); });
  const model::StatusEntry* entry = store.statusList.Find("uid7");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->date, "-");
  EXPECT_EQ(entry->flags, "JB");
  EXPECT_EQ(store.FindStatus("lonely"), "-");
}

TEST(StatusFile, WritesTheHeaderDatesUndatedEntriesAndDropsExpiredOnes) {
  const model::DateTime now = model::MakeDateTime({2024, 3, 20, 10, 30, 0});
  model::ListStore store;
  // An empty list still writes the version header.
  EXPECT_EQ(FormatStatusFile(store.statusList, now, true), "Ver:1.00\r\n");

  store.statusList.PushFront({"J", "old", model::FormatShortDate(Day(2024, 3, 4), true)});     // 16 days
  store.statusList.PushFront({"A", "recent", model::FormatShortDate(Day(2024, 3, 6), true)});  // 14 days
  store.statusList.PushFront({"", "undated", "-"});
  store.statusList.PushFront({"F", "garbled", "xx/yy"});
  // Now is 2024-03-20. The 16-day-old entry is dropped while the 14-day-old one stays. The undated
  // entry is written with today's date, and the garbled date is kept as it stands.
  EXPECT_EQ(FormatStatusFile(store.statusList, now, true),
            "Ver:1.00\r\n"
            "xx/yy F garbled\r\n"
            " 3/20/24 - undated\r\n"
            " 3/06/24 A recent\r\n");
  // The expired entry is not only left out of the file: its flags are emptied in the list as well.
  EXPECT_EQ(store.FindStatus("old"), "");  // expired: its flags are emptied
  // The date given to the undated entry when writing is stored back in the list.
  EXPECT_EQ(store.statusList.Find("undated")->date, " 3/20/24");
}

}  // namespace
}  // namespace sorvane::store
