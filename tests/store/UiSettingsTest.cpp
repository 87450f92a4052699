/*
 * Tests the settings layer in three parts. SettingsFile is a text format of key=value lines, each
 * value either quoted text or hex bytes, checked for round trips and for rejecting bad lines.
 * ApplySettings turns stored entries into an AppConfig, with defaults, size and length limits,
 * tutorial counting and column-layout migration; a parameterized table covers it, one case per
 * rule. SaveSettings and LoadSettings write and read the real file in a test::DataFolder, and each
 * failure is reported to RecordingErrors as an errno-style code.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "store/UiSettings.h"
#include "support/DataFolder.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"

namespace sorvane::store {
namespace {

// Packs each value as four bytes, least significant first. For example, -2 becomes fe ff ff ff,
// which is what the "hex:feffffff" check below expects.
std::string Numbers(std::initializer_list<int32_t> values) {
  std::string bytes;
  for (int32_t value : values)
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * b)) & 0xff);
  return bytes;
}

TEST(SettingsFile, KeepsTextAndBinaryValuesThroughItsFile) {
  SettingsFile file;
  // Holds a backslash, quotes, CR, LF, tab, control bytes and a high byte, all of which must
  // survive quoting and reading back.
  const std::string awkward = std::string("C:\\mail \"x\"\r\n\t\x01\x7f\xe9 end ", 20);
  file.SetText("emailClient", awkward);
  // An empty text must read back as present and empty, not as missing.
  file.SetText("Empty", "");
  file.SetBinary("Bytes", std::string("\x00\xff\x10", 3));
  // A number is stored as four little-endian bytes, so Get returns those bytes, not decimal text.
  file.SetNumber("Height", -2);

  SettingsFile read;
  read.Parse(file.Format());
  EXPECT_EQ(read.Get("emailClient"), awkward);
  EXPECT_EQ(read.Get("Empty"), "");
  EXPECT_EQ(read.Get("Bytes"), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(read.Get("Height"), Numbers({-2}));
  EXPECT_EQ(read.Get("Missing"), std::nullopt);
  // Formatting what was parsed reproduces the text exactly.
  EXPECT_EQ(read.Format(), file.Format());
  EXPECT_NE(file.Format().find("Height=hex:feffffff\r\n"), std::string::npos);
}

TEST(SettingsFile, IgnoresMalformedLines) {
  SettingsFile file;
  // Each line breaks a different rule: no '=', an empty key, a single hex digit, non-hex digits,
  // an unclosed quote, an unknown escape and an unquoted value. F appears twice and the later line
  // wins. The last line ends with a bare LF and is still read.
  file.Parse(
      "garbage\r\n=\"x\"\r\nA=hex:0\r\nB=hex:zz\r\nC=\"open\r\nD=\"bad\\q\"\r\nE=plain\r\nF=\"ok\"\r\nF=\"later\"\n");
  EXPECT_FALSE(file.Get("A") || file.Get("B") || file.Get("C") || file.Get("D") || file.Get("E"));
  EXPECT_EQ(file.Get("F"), "later");
}

// `name` becomes the test's suffix through the generator below, `stored` fills the file, and
// `check` asserts on the resulting config.
struct SettingsCase {
  const char* name;
  std::function<void(SettingsFile&)> stored;
  std::function<void(const AppConfig&)> check;
};

class ApplySettingsCases : public ::testing::TestWithParam<SettingsCase> {};

// Starts from a default AppConfig, so anything a case does not store shows its default.
TEST_P(ApplySettingsCases, Apply) {
  SettingsFile file;
  GetParam().stored(file);
  AppConfig config;
  ApplySettings(file, config);
  GetParam().check(config);
}

INSTANTIATE_TEST_SUITE_P(Values, ApplySettingsCases,
                         ::testing::Values(SettingsCase{"nothing_stored_gives_defaults", [](SettingsFile&) {},
                                                        [](const AppConfig& c) {
                                                          // A left edge of -1 means no stored window was
                                                          // taken.
                                                          EXPECT_EQ(c.windowInfo.left, -1);
                                                          EXPECT_EQ(c.notifySound, "notify.wav");
                                                          EXPECT_EQ(c.showSimple, 1);
                                                          EXPECT_EQ(c.messageListHeight, 200);
                                                          EXPECT_EQ(c.messageCache, 1);
                                                          EXPECT_EQ(c.tutorial, 0);
                                                          // With nothing stored, the count is already 1
                                                          // because ApplySettings counts the current start.
                                                          EXPECT_EQ(c.tutCount, 1);  // this start counts
                                                          EXPECT_EQ(c.colWidths[9], -1);
                                                          EXPECT_EQ(c.colWidths[10], 0);
                                                        }},
                                           SettingsCase{"window_too_small_is_ignored",
                                                        [](SettingsFile& f) {
                                                          // This window is 250 wide and 150 tall (right minus
                                                          // left, bottom minus the second value), which is
                                                          // below the size taken.
                                                          f.SetBinary("WindowInfo", Numbers({10, 10, 260, 160}));
                                                        },
                                                        [](const AppConfig& c) { EXPECT_EQ(c.windowInfo.left, -1); }},
                                           SettingsCase{"window_of_minimum_size_is_used",
                                                        [](SettingsFile& f) {
                                                          // At 300 by 200, the window the case treats as the
                                                          // minimum size is accepted.
                                                          f.SetBinary("WindowInfo", Numbers({10, 20, 310, 220}));
                                                        },
                                                        [](const AppConfig& c) {
                                                          EXPECT_EQ(c.windowInfo.left, 10);
                                                          EXPECT_EQ(c.windowInfo.bottom, 220);
                                                        }},
                                           SettingsCase{"tutorial_counts_its_third_start",
                                                        [](SettingsFile& f) {
                                                          // An unfinished tutorial's stored step is not kept
                                                          // (it reads back 0), and the count rises from 2 to
                                                          // 3.
                                                          f.SetNumber("Tutorial", 5);
                                                          f.SetNumber("TutCount", 2);
                                                        },
                                                        [](const AppConfig& c) {
                                                          EXPECT_EQ(c.tutorial, 0);
                                                          EXPECT_EQ(c.tutCount, 3);
                                                        }},
                                           SettingsCase{"tutorial_ends_after_three_starts",
                                                        [](SettingsFile& f) {
                                                          // With 3 starts already counted, this start marks
                                                          // the tutorial done as 99 and resets the count to 0.
                                                          f.SetNumber("Tutorial", 5);
                                                          f.SetNumber("TutCount", 3);
                                                        },
                                                        [](const AppConfig& c) {
                                                          EXPECT_EQ(c.tutorial, 99);
                                                          EXPECT_EQ(c.tutCount, 0);
                                                        }},
                                           SettingsCase{"tutorial_done_stays_done",
                                                        [](SettingsFile& f) {
                                                          // A done tutorial ignores the stored count and
                                                          // resets it to 0.
                                                          f.SetNumber("Tutorial", 99);
                                                          f.SetNumber("TutCount", 2);
                                                        },
                                                        [](const AppConfig& c) {
                                                          EXPECT_EQ(c.tutorial, 99);
                                                          EXPECT_EQ(c.tutCount, 0);
                                                        }},
                                           SettingsCase{"older_column_layout_moves_up",
                                                        [](SettingsFile& f) {
                                                          // 100 bytes hold 25 entries. Entry 1 holds 80 here
                                                          // but 0 in the next case, which stays in place. Here
                                                          // the widths shift up one place: 80 moves from entry
                                                          // 1 to 2, and 120 from 2 to 3.
                                                          std::string widths = Numbers({0, 80, 120});
                                                          widths.resize(100, '\0');
                                                          // Bytes 96 to 99 are entry 24, the last one. Its 77
                                                          // has no place after the shift, so entry 24 reads 0.
                                                          widths.replace(96, 4, Numbers({77}));  // entry 24 is dropped
                                                          f.SetBinary("ColWidths", widths);
                                                        },
                                                        [](const AppConfig& c) {
                                                          EXPECT_EQ(c.colWidths[0], 0);
                                                          EXPECT_EQ(c.colWidths[1], 0);
                                                          EXPECT_EQ(c.colWidths[2], 80);
                                                          EXPECT_EQ(c.colWidths[3], 120);
                                                          EXPECT_EQ(c.colWidths[24], 0);
                                                        }},
                                           SettingsCase{"current_column_layout_stays",
                                                        [](SettingsFile& f) {
                                                          std::string widths = Numbers({0, 0, 120});
                                                          widths.resize(100, '\0');
                                                          f.SetBinary("ColWidths", widths);
                                                        },
                                                        [](const AppConfig& c) { EXPECT_EQ(c.colWidths[2], 120); }},
                                           SettingsCase{"notify_sound_present_but_empty_means_none",
                                                        [](SettingsFile& f) { f.SetText("NotifySound", ""); },
                                                        [](const AppConfig& c) { EXPECT_EQ(c.notifySound, ""); }},
                                           SettingsCase{"short_binary_fills_its_bytes_long_one_is_not_read",
                                                        [](SettingsFile& f) {
                                                          // Two bytes fill the low end of the number: 0x2c,
                                                          // 0x01 gives 0x012c, which is 300. Eight bytes for
                                                          // ShowSimple are too many, so its default 1 stays.
                                                          f.SetBinary("MessageListHeight", std::string("\x2c\x01", 2));
                                                          f.SetBinary("ShowSimple", Numbers({0, 0}));
                                                        },
                                                        [](const AppConfig& c) {
                                                          EXPECT_EQ(c.messageListHeight, 300);
                                                          EXPECT_EQ(c.showSimple, 1);
                                                        }},
                                           SettingsCase{"text_is_cut_at_nul_and_overlong_text_not_read",
                                                        [](SettingsFile& f) {
                                                          // Text stops at the first NUL, giving "Joe". The
                                                          // 1025-byte address is too long, so the default
                                                          // empty text stays.
                                                          f.SetText("FromName", std::string("Joe\0junk", 8));
                                                          f.SetText("FromAddress", std::string(1025, 'a'));
                                                        },
                                                        [](const AppConfig& c) {
                                                          EXPECT_EQ(c.fromName, "Joe");
                                                          EXPECT_EQ(c.fromAddress, "");
                                                        }}),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(UiSettings, SaveAndLoadKeepEveryValueButTheFirstTwoColumnWidths) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  AppConfig config;
  config.windowInfo = {5, 6, 805, 606};
  config.windowMaximized = 1;
  config.emailClient = "thunderbird %s";
  config.notifySound = "";
  config.fromName = "Joe";
  config.fromAddress = "joe@x.example";
  config.tutorial = 99;
  config.doNotShowExit = 1;
  config.showSimple = 0;
  config.colWidths = {50, 60, 70, 0, 90};
  config.messageListHeight = 321;
  config.messageCache = 0;
  config.trustedCertificates = "/etc/private-ca.pem";
  // Saving zeroes the first two column widths in the config passed in, so the round trip below
  // compares against that changed config.
  ASSERT_TRUE(SaveSettings(config, errors));
  EXPECT_EQ(config.colWidths[0], 0);
  EXPECT_EQ(config.colWidths[1], 0);

  AppConfig loaded;
  // 0 means the load succeeded; failures return an errno value.
  EXPECT_EQ(LoadSettings(loaded, errors), 0);
  EXPECT_EQ(loaded.windowInfo.right, 805);
  EXPECT_EQ(loaded.windowMaximized, 1);
  EXPECT_EQ(loaded.emailClient, "thunderbird %s");
  EXPECT_EQ(loaded.notifySound, "");
  EXPECT_EQ(loaded.fromName, "Joe");
  EXPECT_EQ(loaded.fromAddress, "joe@x.example");
  EXPECT_EQ(loaded.tutorial, 99);
  EXPECT_EQ(loaded.doNotShowExit, 1);
  EXPECT_EQ(loaded.showSimple, 0);
  EXPECT_EQ(loaded.colWidths, config.colWidths);
  EXPECT_EQ(loaded.messageListHeight, 321);
  EXPECT_EQ(loaded.messageCache, 0);
  EXPECT_EQ(loaded.trustedCertificates, "/etc/private-ca.pem");
  EXPECT_TRUE(errors.errors().empty()) << errors.Transcript();
}

TEST(UiSettings, FirstStartIsSilentAndOtherFailuresAreReported) {
  test::DataFolder folder;
  test::RecordingErrors errors;
  AppConfig config;
  // A missing file is an ordinary first start: ENOENT comes back, but nothing is reported.
  EXPECT_EQ(LoadSettings(config, errors), ENOENT);
  EXPECT_TRUE(errors.errors().empty());

  // A folder at the file's name makes reading fail with EISDIR and writing fail too, each adding
  // one error.
  std::filesystem::create_directory(folder.path() / kSettingsFileName);
  EXPECT_EQ(LoadSettings(config, errors), EISDIR);
  EXPECT_FALSE(SaveSettings(config, errors));
  ASSERT_EQ(errors.errors().size(), 2u);
  // The program's text, and which file could not be read or written, where.
  const std::string file = (folder.path() / kSettingsFileName).string();
  // The text pairs the program's message and code with strerror's text and the full path.
  EXPECT_EQ(errors.errors()[0], "Unable to open Sorvane registry key. Error " + std::to_string(EISDIR) + "\r\n" +
                                    std::strerror(EISDIR) + ": cannot read " + file);
  // Only the tail of the write error is pinned: the words "cannot write" and the path.
  EXPECT_NE(errors.errors()[1].find(": cannot write " + file), std::string::npos) << errors.errors()[1];
}

TEST(UiSettings, AFileWeMayNotReadIsAQuestionOfRights) {
  // Root is not bound by the permission bits, so EACCES could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  test::DataFolder folder;
  test::WriteFile(folder / kSettingsFileName, "ShowSimple=hex:00000000\r\n");
  // Removing every permission bit makes opening the file fail with EACCES.
  std::filesystem::permissions(folder.path() / kSettingsFileName, std::filesystem::perms::none);
  test::RecordingErrors errors;
  AppConfig config;
  EXPECT_EQ(LoadSettings(config, errors), EACCES);
  ASSERT_EQ(errors.errors().size(), 1u);
  // rfind with position 0 checks that the message starts with this text.
  EXPECT_EQ(errors.errors()[0].rfind("Insufficient rights to open Sorvane registry key!\r\n", 0), 0u);
}

}  // namespace
}  // namespace sorvane::store
