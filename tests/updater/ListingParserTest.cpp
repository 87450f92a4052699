// Listing lines, checksums, command line, Updater.cfg and the log's form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <clocale>

#include "common/TextUtil.h"
#include "support/ScratchFolder.h"
#include "updater/CommandLine.h"
#include "updater/FileChecksum.h"
#include "updater/ListingParser.h"
#include "updater/UpdateLog.h"
#include "updater/UpdaterConfig.h"
#include "updater/UpdaterFiles.h"
#include "updater/UpdaterHost.h"

namespace sorvane::updater::test {
namespace {

using ::sorvane::test::ScratchFolder;
using ::testing::ElementsAre;

// gtest parameter names may hold only letters, digits and underscores, so each dash in a case name
// becomes an underscore.
std::string CaseName(const char* name) {
  std::string out = name;
  for (char& ch : out)
    if (ch == '-') ch = '_';
  return out;
}

// One FILE line and what ParseFileLine should make of it; the fields after `record` are checked
// only when a record is expected.
struct LineCase {
  const char* name;
  std::string line;
  bool record;  // a record comes out
  std::string fileName = {};
  std::int32_t size = 0;
  std::int32_t checksum = 0;
  std::string path = {};
  // False where the line still yields a record but its date field could not be read.
  bool dated = true;
};

class FileLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(FileLines, ReadAsListed) {
  const LineCase& c = GetParam();
  std::optional<UpdateFileRecord> record = ParseFileLine(c.line);
  ASSERT_EQ(record.has_value(), c.record);
  if (!record) return;
  EXPECT_EQ(record->name, c.fileName);
  EXPECT_EQ(record->size, c.size);
  EXPECT_EQ(record->checksum, c.checksum);
  EXPECT_EQ(record->downloadPath, c.path);
  EXPECT_EQ(record->date.has_value(), c.dated);
  // Every dated case lists 2026-01-02 03:04:05, so one fixed local time serves them all.
  if (c.dated && record->date) {
    EXPECT_EQ(*record->date, LocalTime(2026, 1, 2, 3, 4, 5));
  }
  // A freshly parsed record is never marked as requested.
  EXPECT_FALSE(record->requested);
}

// Worked cases: "12kB" reads as 12 and "x9" as 0, because number parsing stops at the first
// non-digit; 99999999999 is held to INT32_MAX and its negative to INT32_MIN; an impossible or
// locale-style date still gives a record, only without a date.
INSTANTIATE_TEST_SUITE_P(
    Table, FileLines,
    ::testing::Values(
        LineCase{"quoted-name-negative-checksum", "<FILE: \"a.dll\" 1000 -5 2026-01-02 03:04:05 /u/a.dll>\r\n", true,
                 "a.dll", 1000, -5, "/u/a.dll"},
        LineCase{"lf-only", "<FILE: \"a.dll\" 1000 -5 2026-01-02 03:04:05 /u/a.dll>\n", true, "a.dll", 1000, -5,
                 "/u/a.dll"},
        LineCase{"blanks-around-fields", "<FILE:  \"a.dll\"   7   8   2026-01-02 03:04:05   /p>  \r\n", true, "a.dll",
                 7, 8, "/p"},
        LineCase{"blank-in-name", "<FILE: \"My File.txt\" 7 8 2026-01-02 03:04:05 /p>\r\n", true, "My File.txt", 7,
                 8, "/p"},
        LineCase{"separator-need-not-be-blank", "<FILE:x\"a\" 7 8 2026-01-02 03:04:05 /p>\r\n", true, "a", 7, 8,
                 "/p"},
        // The seventh character is skipped unexamined: here it is the opening quote.
        LineCase{"missing-blank-after-colon", "<FILE:\"a.dll\" 1000 -5 2026-01-02 03:04:05 /u/a.dll>\r\n", false},
        LineCase{"empty-name", "<FILE: \"\" 7 8 2026-01-02 03:04:05 /p>\r\n", false},
        LineCase{"no-quotes", "<FILE: a.dll 7 8 2026-01-02 03:04:05 /p>\r\n", false},
        LineCase{"one-quote", "<FILE: \"a.dll 7 8 2026-01-02 03:04:05 /p>\r\n", false},
        LineCase{"date-without-time", "<FILE: \"a\" 7 8 2026-01-02 /p>\r\n", false},
        LineCase{"nothing-after-name", "<FILE: \"a\"\r\n", false},
        LineCase{"lower-case-tag", "<file: \"a\" 7 8 2026-01-02 03:04:05 /p>\r\n", false},
        LineCase{"http-status-line", "HTTP/1.0 200 OK\r\n", false},
        LineCase{"short-line", "<FILE:", false},
        LineCase{"numbers-end-at-non-digits", "<FILE: \"a\" 12kB x9 2026-01-02 03:04:05 /p>\r\n", true, "a", 12, 0,
                 "/p"},
        LineCase{"huge-numbers-held-to-32-bits", "<FILE: \"a\" 99999999999 -99999999999 2026-01-02 03:04:05 /p>\r\n",
                 true, "a", INT32_MAX, INT32_MIN, "/p"},
        LineCase{"impossible-date-kept-undated", "<FILE: \"a\" 7 8 2026-02-30 03:04:05 /p>\r\n", true, "a", 7, 8,
                 "/p", false},
        LineCase{"locale-date-not-accepted", "<FILE: \"a\" 7 8 02/01/2026 03:04:05 /p>\r\n", true, "a", 7, 8, "/p",
                 false},
        // The path is the rest without its last character, whatever it is.
        LineCase{"no-closing-bracket", "<FILE: \"a\" 7 8 2026-01-02 03:04:05 /u/a.dll\r\n", true, "a", 7, 8,
                 "/u/a.dl"}),
    [](const auto& info) { return CaseName(info.param.name); });

// 64 lower-case hex digits, the only form a SHA256 line accepts; the same digits in upper case are
// refused.
const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(ListingLines, Sha256Lines) {
  struct Case {
    const char* name;
    std::string line;
    bool read;
    std::string fileName = {};
  };
  // Blanks around fields and a missing line end are accepted, but any text after the closing
  // bracket, or between the colon and the opening quote, refuses the line; FILE lines, unlike
  // these, skip one character after the colon.
  const Case cases[] = {
      {"crlf", "<SHA256: \"a.dll\" " + kHex + ">\r\n", true, "a.dll"},
      {"blanks-around-fields", "<SHA256:   \"My File.txt\"   " + kHex + "  >  \n", true, "My File.txt"},
      {"no-line-end", "<SHA256: \"a\" " + kHex + ">", true, "a"},
      {"upper-case-hex", "<SHA256: \"a\" " + common::ToUpper(kHex) + ">\r\n", false},
      {"63-digits", "<SHA256: \"a\" " + kHex.substr(1) + ">\r\n", false},
      {"65-digits", "<SHA256: \"a\" " + kHex + "0>\r\n", false},
      {"not-hex", "<SHA256: \"a\" " + kHex.substr(1) + "g>\r\n", false},
      {"no-closing-bracket", "<SHA256: \"a\" " + kHex + "\r\n", false},
      {"text-after-bracket", "<SHA256: \"a\" " + kHex + "> x\r\n", false},
      {"empty-name", "<SHA256: \"\" " + kHex + ">\r\n", false},
      {"text-before-name", "<SHA256: x\"a\" " + kHex + ">\r\n", false},
      {"lower-case-tag", "<sha256: \"a\" " + kHex + ">\r\n", false},
      {"file-line", "<FILE: \"a\" 7 8 2026-01-02 03:04:05 /p>\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ListedSha256> hash = ParseSha256Line(c.line);
    ASSERT_EQ(hash.has_value(), c.read);
    // Every accepted case carries kHex, so the digest is always compared against it.
    if (!hash) continue;
    EXPECT_EQ(hash->name, c.fileName);
    EXPECT_EQ(hash->hex, kHex);
  }
}

// A whole listing: each record gets the hash of the first SHA256 line with
// its name, before or after its file line; nothing after "<END>" counts.
TEST(ListingLines, WholeListing) {
  // A second digest (64 'f') for b.dat, placed before b.dat's FILE line, so the test shows that
  // the first SHA256 line for a name wins over the later kHex line.
  const std::string other(64, 'f');
  std::string listing = "<SHA256: \"b.dat\" " + other + ">\n" +
                        "<FILE: \"a.dll\" 1 2 2026-01-02 03:04:05 /u/a.dll>\r\n" +
                        "<FILE: \"b.dat\" 3 4 2026-01-02 03:04:05 /u/b.dat>\r\n" +
                        "<FILE: \"../up\" 3 4 2026-01-02 03:04:05 /u/up>\r\n" +
                        "<SHA256: \"a.dll\" " + kHex + ">\r\n" +
                        "<SHA256: \"b.dat\" " + kHex + ">\r\n" +
                        "an ignored line\r\n" +
                        "<FILE: \"no-hash\" 5 6 2026-01-02 03:04:05 /u/n>\r\n" +
                        "<END>\r\n" +
                        "<FILE: \"after.end\" 5 6 2026-01-02 03:04:05 /u/x>\r\n";

  ListingContents contents = ReadListing(listing);

  EXPECT_TRUE(contents.endSeen);
  // "../up" is not a plain file name, so it lands in refused and not in records.
  EXPECT_THAT(contents.refused, ElementsAre("../up"));
  std::vector<std::string> read;
  for (const UpdateFileRecord& record : contents.records) read.push_back(record.name + " " + record.sha256);
  // Records come out in the reverse of listing order. no-hash has no SHA256 line and keeps an
  // empty hash. Neither the ignored line nor anything after <END> adds a record.
  EXPECT_THAT(read, ElementsAre("no-hash ", "b.dat " + other, "a.dll " + kHex));
  EXPECT_EQ(contents.records.back().downloadPath, "/u/a.dll");

  // Without its <END> line, the same listing reads with endSeen false.
  EXPECT_FALSE(ReadListing(listing.substr(0, listing.find("<END>"))).endSeen);
  // A bare "<END>" counts even without a line end.
  EXPECT_TRUE(ReadListing("<END>").endSeen);
}

// A line ends the listing only when it starts with exactly "<END>" in upper case; what follows
// does not matter, but a leading blank does.
TEST(ListingLines, EndLine) {
  EXPECT_TRUE(IsEndLine("<END>\r\n"));
  EXPECT_TRUE(IsEndLine("<END>and more"));
  EXPECT_FALSE(IsEndLine("<END"));
  EXPECT_FALSE(IsEndLine(" <END>"));
  EXPECT_FALSE(IsEndLine("<end>"));
}

// The leap day is valid in 2024 but not in 2025. Blanks around the whole date are allowed, yet a
// doubled inner blank, a 'T', one-digit fields, hour 24, month 13 and a missing seconds field are
// all refused.
TEST(ListingLines, Dates) {
  EXPECT_EQ(ParseListingTime("2024-02-29 23:59:59"), LocalTime(2024, 2, 29, 23, 59, 59));
  EXPECT_EQ(ParseListingTime(" 2026-01-02 03:04:05 "), LocalTime(2026, 1, 2, 3, 4, 5));
  for (const char* bad : {"2026-1-02 03:04:05", "2025-02-29 00:00:00", "2026-01-02 24:00:00", "2026-13-01 00:00:00",
                          "2026-01-02T03:04:05", "2026-01-02  03:04:05", "2026-01-02 03:04", ""}) {
    EXPECT_FALSE(ParseListingTime(bad).has_value()) << bad;
  }
}

// Leading or inner dots are fine as long as the name is not "." or ".."; either slash, a tab or
// DEL refuses it.
TEST(ListingLines, PlainFileNames) {
  for (const char* good : {"a.dll", "README", "..hidden", "name with blanks", "x..y"}) {
    EXPECT_TRUE(IsPlainFileName(good)) << good;
  }
  for (std::string_view bad : {"", ".", "..", "../a", "/etc/passwd", "sub/a", "a\\b", "..\\a", "a\tb", "a\x7f"}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
  // A NUL would cut the name short where it becomes a path.
  EXPECT_FALSE(IsPlainFileName(std::string_view("updater\0.txt", 11)));
}

// Bytes are summed as signed chars: "abc" is 97+98+99 = 294, 256 bytes of 0xFF are 256 x -1 =
// -256, and "\x7F\x80" is 127-128 = -1.
TEST(Checksum, SumsSignedBytesWithWrapAround) {
  EXPECT_EQ(FileChecksum(""), 0);
  EXPECT_EQ(FileChecksum("abc"), 294);
  EXPECT_EQ(FileChecksum(std::string(256, '\xFF')), -256);
  EXPECT_EQ(FileChecksum("\x80"), -128);
  EXPECT_EQ(FileChecksum("\x7F\x80"), -1);
  // 127 x 16909321 = 2^31 + 119: the sum wraps to a negative number.
  EXPECT_EQ(FileChecksum(std::string(16909321, '\x7F')), -2147483529);
}

// 200000 bytes written to disk must give the same checksum as the bytes in memory; a missing file
// gives nullopt rather than 0.
TEST(Checksum, OfAFileReadInBlocks) {
  ScratchFolder folder;
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  WriteFile(folder / "f", bytes);
  EXPECT_EQ(FileChecksumOf(folder / "f"), FileChecksum(bytes));
  EXPECT_EQ(FileChecksumOf(folder / "missing"), std::nullopt);
}

// A word may start with a dash, a slash or nothing and matches in any case. "--verbose" with two
// dashes, the misspelled "verbos", "-x" and an empty word set no flag.
TEST(CommandLine, WordsWithDashOrSlashInAnyCase) {
  UpdaterFlags none = ParseCommandLine({"verbos", "--verbose", "-x", ""});
  EXPECT_FALSE(none.verbose || none.loadInstall || none.selfUpdate);
  UpdaterFlags all = ParseCommandLine({"/VERBOSE", "-LoadInstall", "selfupdate"});
  EXPECT_TRUE(all.verbose && all.loadInstall && all.selfUpdate);
  EXPECT_TRUE(ParseCommandLine({"-SelfUpdate"}).selfUpdate);
}

// A missing file gives an empty host. The first line becomes the host and the second the path,
// each trimmed of blanks and tabs; any third line is ignored.
TEST(UpdaterCfg, TwoTrimmedLines) {
  ScratchFolder folder;
  EXPECT_TRUE(ReadUpdaterConfig(folder / "Updater.cfg").host.empty());
  WriteFile(folder / "Updater.cfg", " \tupdates.example:8080 \r\n/list/files.txt\r\nignored\r\n");
  UpdaterConfig config = ReadUpdaterConfig(folder / "Updater.cfg");
  EXPECT_EQ(config.host, "updates.example:8080");
  EXPECT_EQ(config.path, "/list/files.txt");
  // A line is read 1023 characters at a time: the rest of a longer one is the next line.
  WriteFile(folder / "Updater.cfg", std::string(1030, 'h') + "\r\n/list\r\n");
  config = ReadUpdaterConfig(folder / "Updater.cfg");
  EXPECT_EQ(config.host, std::string(1023, 'h'));
  EXPECT_EQ(config.path, std::string(7, 'h'));
}

// Without a port the default is 80, and brackets around an IPv6 host are dropped. An empty, zero,
// over-65535 or non-digit port, a scheme or a path each refuse the line.
TEST(UpdaterCfg, HostLineWithOptionalPort) {
  auto server = [](const char* line) { return ParseUpdateServer(line); };
  ASSERT_TRUE(server("updates.example"));
  EXPECT_EQ(server("updates.example")->port, 80);
  EXPECT_EQ(server("127.0.0.1:8080")->host, "127.0.0.1");
  EXPECT_EQ(server("127.0.0.1:8080")->port, 8080);
  EXPECT_EQ(server("[::1]:81")->host, "::1");
  for (const char* bad : {"", "h:", "h:0", "h:65536", "h:8o", "http://h", "h/x"}) {
    EXPECT_FALSE(server(bad).has_value()) << bad;
  }
}

// A ProgressView that keeps only the status texts it is given; progress and button captions are
// dropped.
class RecordingView : public ProgressView {
 public:
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetProgress(int) override {}
  void SetButtonCaption(const std::string&) override {}
  std::vector<std::string> statuses;
};

TEST(UpdaterLog, DatedEntriesAppendedWithCrLf) {
  // Pins the time locale so the dated prefix of each entry has a fixed form.
  std::setlocale(LC_TIME, "C");
  std::time_t when = LocalTime(2026, 1, 2, 3, 4, 5);
  EXPECT_EQ(UpdateLog::FormatEntry(when, "Starting Update Check."), "01/02/26 03:04:05 - Starting Update Check.\r\n");
  // A listed name is the server's: no terminal escape reaches whoever reads the log.
  EXPECT_EQ(UpdateLog::FormatEntry(when, "Refused listed file 'a/\x1b]0;x\x07\r'"),
            "01/02/26 03:04:05 - Refused listed file 'a/\\x1b]0;x\\x07\\x0d'\r\n");

  ScratchFolder folder;
  RecordingView view;
  // The clock always returns `when`, so every entry carries the same stamp; no alert callback is
  // given.
  UpdateLog log(folder / "Updater.log", {}, [when] { return when; });
  log.SetView(&view);
  log.WriteSeparator();
  log.Write("one");
  log.Write("two\nlines");
  // The separator line has no date. An embedded "\n" is written as is, and only the end of each
  // entry gets CRLF.
  EXPECT_EQ(ReadFile(folder / "Updater.log"),
            "=================\r\n01/02/26 03:04:05 - one\r\n01/02/26 03:04:05 - two\nlines\r\n");
  // The view is shown each message without its date prefix.
  EXPECT_THAT(view.statuses, ElementsAre("one", "two\nlines"));
}

TEST(UpdaterLog, UnwritableLogIsShownForEveryMessage) {
  ScratchFolder folder;
  // A directory where the log file should be makes every open of the log fail.
  std::filesystem::create_directory(folder / "Updater.log");
  std::vector<std::string> alerts;
  UpdateLog log(folder / "Updater.log",
                [&alerts](const std::string& text, const std::string& caption) { alerts.push_back(caption + ": " + text); });
  log.Write("one");
  log.Write("two");
  // Each failed Write raises its own alert, with the caption "Error".
  EXPECT_THAT(alerts, ElementsAre("Error: Unable to open Update.log for writing",
                                  "Error: Unable to open Update.log for writing"));
}

}  // namespace
}  // namespace sorvane::updater::test
