/*
 * Checks the config file reader and writer against hand-built file text. A full file from FullFile
 * is parsed field by field, then written back with FormatConfigFile and parsed again. Table-driven
 * cases feed ReadConfigFile partial or malformed input and inspect the AppConfig and
 * ConfigFileLists it fills. Each test starts from default-constructed objects, so anything the
 * reader skips shows up as a default value. The last two tests pin down the password scramble and
 * which passwords a line-based file cannot carry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/ConfigFile.h"
#include "store/Scramble.h"

namespace sorvane::store {
namespace {

// Builds a password field as the file holds it, so the plain passwords expected after reading
// differ from the bytes in the file text.
std::string Stored(const std::string& password) { return ScramblePassword(password); }

// A file as SaveAll writes it: every section, two accounts (the first
// disabled and without an address).
std::string FullFile() {
  // Each account block is a flag and a tab before the name, followed by tab-tab value lines. An
  // address line comes first only when it holds an "@", so Work has three value lines and Home has
  // four.
  return "+\r\n"
         "CheckMail=15\r\n"
         "Quarantine=1-\r\n"
         "QuarantineDays=30\r\n"
         "QuarantinePath=/var/q\r\n"
         "SMTPServer=smtp.example.org\r\n"
         "Authenticate=1\r\n"
         "AuthLogin=relay\r\n"
         "AuthPasswd=" +
         Stored("s3cret") +
         "\r\n"
         "AutoDelete=1\r\n"
         "ShowTextOnly=1\r\n"
         "BlackList_DNS_Servers:\r\n"
         "\t+zen.example.net\r\n"
         "\t-slow.example.net\r\n"
         "Exclusions:\r\n"
         "Inactive Dictionaries:\r\n"
         "\t-Gambling\r\n"
         "Accounts:\r\n"
         "-\tWork\r\n"
         "\t\tpop.work.example\r\n"
         "\t\tjoe@work.example\r\n"
         "\t\t" +
         Stored("pw1") +
         "\r\n"
         "+\tHome\r\n"
         "\t\tjoe@home.example\r\n"
         "\t\tpop.home.example\r\n"
         "\t\tjoe\r\n"
         "\t\t" +
         Stored("pw2") + "\r\n";
}

TEST(ConfigFile, ReadsEverySectionOfAFullFile) {
  AppConfig config;
  ConfigFileLists lists;
  ReadConfigFile(FullFile(), config, lists);

  EXPECT_EQ(config.checkMail, 15);
  EXPECT_EQ(config.quarantine, 1);
  // The "-" after Quarantine=1 is what sets skipVirusQuarantine to 0; without it the flag reads as
  // 1 (see quarantine_without_suffix_keeps_flag).
  EXPECT_EQ(config.skipVirusQuarantine, 0);
  EXPECT_EQ(config.quarantineDays, 30);
  EXPECT_EQ(config.quarantinePath, "/var/q");
  EXPECT_EQ(config.smtpServer, "smtp.example.org");
  EXPECT_EQ(config.authenticate, 1);
  EXPECT_EQ(config.authLogin, "relay");
  // The reader unscrambles AuthPasswd, so the field holds the plain password, not the stored
  // bytes.
  EXPECT_EQ(config.authPasswd, "s3cret");
  EXPECT_EQ(config.autoDelete, 1);
  EXPECT_EQ(config.showTextOnly, 1);

  // The character right after the tab is the zone's flag: here "+" reads as enabled and "-" as
  // disabled, and the name follows it.
  ASSERT_EQ(lists.dnsblServers.size(), 2u);
  EXPECT_EQ(lists.dnsblServers[0].zone, "zen.example.net");
  EXPECT_TRUE(lists.dnsblServers[0].enabled);
  EXPECT_EQ(lists.dnsblServers[1].zone, "slow.example.net");
  EXPECT_FALSE(lists.dnsblServers[1].enabled);
  EXPECT_EQ(lists.inactiveDictionaries, std::vector<std::string>{"Gambling"});

  // Each account went to the head of the list: Home (read last) is first.
  ASSERT_EQ(lists.accounts.size(), 2u);
  const model::MailAccount& home = lists.accounts[0];
  EXPECT_EQ(home.name, "Home");
  EXPECT_EQ(home.address, "joe@home.example");
  EXPECT_EQ(home.server, "pop.home.example");
  EXPECT_EQ(home.user, "joe");
  EXPECT_EQ(home.password, "pw2");
  EXPECT_FALSE(home.disabled);
  const model::MailAccount& work = lists.accounts[1];
  EXPECT_EQ(work.name, "Work");
  EXPECT_EQ(work.address, "");  // no "@" on the second line: it is the server
  EXPECT_EQ(work.server, "pop.work.example");
  EXPECT_EQ(work.user, "joe@work.example");
  EXPECT_EQ(work.password, "pw1");
  EXPECT_TRUE(work.disabled);
}

// Reading puts each account at the head of the list, and writing keeps list order, so one cycle
// flips Work and Home and the text differs. A second cycle flips them back and must give FullFile
// byte for byte, which also shows every other section is written exactly as FullFile has it.
TEST(ConfigFile, SavingReversesTheAccountsAndTwoCyclesGiveTheFileBack) {
  AppConfig config;
  ConfigFileLists lists;
  ReadConfigFile(FullFile(), config, lists);
  const std::string once = FormatConfigFile(config, lists);
  EXPECT_NE(once, FullFile());
  // Home, read last and so first in the list, is now written before Work.
  EXPECT_LT(once.find("+\tHome\r\n"), once.find("-\tWork\r\n"));

  AppConfig again;
  ConfigFileLists relisted;
  ReadConfigFile(once, again, relisted);
  EXPECT_EQ(FormatConfigFile(again, relisted), FullFile());
}

// A fresh AppConfig renders as CheckMail 0, Quarantine 1 with no "-" suffix, 7 days and path
// Quarantine, with empty strings left after "=". Empty sections keep their header line, and only
// the disabled zone with a name reaches the file.
TEST(ConfigFile, WritesDefaultsAndEmptySectionsExactly) {
  AppConfig config;
  ConfigFileLists lists;
  lists.dnsblServers = {{"", true}, {"bl.example", false}};  // a zone without a name is not written
  EXPECT_EQ(FormatConfigFile(config, lists),
            "+\r\nCheckMail=0\r\nQuarantine=1\r\nQuarantineDays=7\r\nQuarantinePath=Quarantine\r\n"
            "SMTPServer=\r\nAuthenticate=0\r\nAuthLogin=\r\nAuthPasswd=\r\nAutoDelete=0\r\nShowTextOnly=0\r\n"
            "BlackList_DNS_Servers:\r\n\t-bl.example\r\nExclusions:\r\nInactive Dictionaries:\r\nAccounts:\r\n");
}

// The learning filter's switch is written only when it is off, where the
// reader looks for it after ShowTextOnly; the sections after it stay whole.
TEST(ConfigFile, TheLearningFilterSwitchComesBackAndLeavesTheSectionsAfterIt) {
  // Turning learningFilter off makes the writer put its line between ShowTextOnly and the
  // blacklist header. The find checks both neighbours, so a line in any other place fails.
  AppConfig off;
  off.learningFilter = 0;
  ConfigFileLists lists;
  lists.dnsblServers = {{"zen.example.net", true}};
  const std::string file = FormatConfigFile(off, lists);
  EXPECT_NE(file.find("ShowTextOnly=0\r\nLearningFilter=0\r\nBlackList_DNS_Servers:\r\n"), std::string::npos);

  AppConfig read;
  ConfigFileLists readLists;
  // Reading back must restore the 0 and still find the zone under the following header, showing
  // the extra line did not shift the section parse.
  ReadConfigFile(file, read, readLists);
  EXPECT_EQ(read.learningFilter, 0);
  ASSERT_EQ(readLists.dnsblServers.size(), 1u);
  EXPECT_EQ(readLists.dnsblServers[0].zone, "zen.example.net");

  // A file without the line (every file older versions wrote) leaves it on.
  AppConfig old;
  ConfigFileLists oldLists;
  ReadConfigFile(FullFile(), old, oldLists);
  EXPECT_EQ(old.learningFilter, 1);
}

// One table row: name becomes the generated test's suffix, file is given to ReadConfigFile, and
// check asserts on what it filled.
struct ReaderCase {
  const char* name;
  std::string file;
  std::function<void(const AppConfig&, const ConfigFileLists&)> check;
};

class ConfigReaderCases : public ::testing::TestWithParam<ReaderCase> {};

// Each row reads into fresh default objects, so checks on untouched fields compare against
// defaults.
TEST_P(ConfigReaderCases, Reads) {
  AppConfig config;
  ConfigFileLists lists;
  ReadConfigFile(GetParam().file, config, lists);
  GetParam().check(config, lists);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ConfigReaderCases,
    ::testing::Values(
        ReaderCase{"without_marker_line", "CheckMail=5\r\nQuarantine=0\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) {
                     // Without the leading "+" line the keys are still read.
                     EXPECT_EQ(c.checkMail, 5);
                     EXPECT_EQ(c.quarantine, 0);
                   }},
        ReaderCase{"quarantine_without_suffix_keeps_flag", "+\r\nCheckMail=0\r\nQuarantine=1\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) {
                     // Quarantine=1 without the "-" suffix leaves skipVirusQuarantine at 1.
                     EXPECT_EQ(c.quarantine, 1);
                     EXPECT_EQ(c.skipVirusQuarantine, 1);
                   }},
        ReaderCase{"quarantine_off_with_suffix", "+\r\nCheckMail=0\r\nQuarantine=0-\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) {
                     // With the suffix, skipVirusQuarantine is 0 even when quarantine itself is
                     // off.
                     EXPECT_EQ(c.quarantine, 0);
                     EXPECT_EQ(c.skipVirusQuarantine, 0);
                   }},
        ReaderCase{"missing_key_keeps_default_and_later_keys_read",
                   "+\r\nCheckMail=1\r\nQuarantine=1\r\nQuarantinePath=Q2\r\nSMTPServer=mx\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) {
                     // QuarantineDays is absent, so it keeps the default 7, and the keys after it
                     // are still read.
                     EXPECT_EQ(c.quarantineDays, 7);
                     EXPECT_EQ(c.quarantinePath, "Q2");
                     EXPECT_EQ(c.smtpServer, "mx");
                   }},
        ReaderCase{"keys_out_of_order_are_not_recognised",
                   "+\r\nCheckMail=1\r\nQuarantinePath=Q2\r\nQuarantine=0\r\nAutoDelete=1\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) {
                     // Once QuarantinePath is taken, the earlier key Quarantine is not matched and
                     // keeps its default of 1. AutoDelete after it is not read either, leaving 0.
                     EXPECT_EQ(c.quarantinePath, "Q2");
                     EXPECT_EQ(c.quarantine, 1);
                     EXPECT_EQ(c.autoDelete, 0);
                   }},
        ReaderCase{"numbers_that_are_not_numbers_read_zero", "+\r\nCheckMail=abc\r\nQuarantine=x\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) {
                     // Values that are not digits read as 0, so Quarantine=x switches quarantine
                     // off rather than keeping the default 1.
                     EXPECT_EQ(c.checkMail, 0);
                     EXPECT_EQ(c.quarantine, 0);
                   }},
        ReaderCase{"huge_number_saturates", "+\r\nCheckMail=99999999999\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) { EXPECT_EQ(c.checkMail, 2147483647); }},
        ReaderCase{"bare_key_without_value", "+\r\nCheckMail\r\n",
                   [](const AppConfig& c, const ConfigFileLists&) { EXPECT_EQ(c.checkMail, 0); }},
        ReaderCase{"lf_only_line_ends", "+\nCheckMail=4\nQuarantine=1-\nX:\n\t+z.example\nExclusions:\n",
                   [](const AppConfig& c, const ConfigFileLists& l) {
                     // Bare LF line ends parse the same way. The zone section's header text is not
                     // compared, since "X:" opens it as "BlackList_DNS_Servers:" does.
                     EXPECT_EQ(c.checkMail, 4);
                     EXPECT_EQ(c.skipVirusQuarantine, 0);
                     ASSERT_EQ(l.dnsblServers.size(), 1u);
                   }},
        ReaderCase{"zone_flag_is_any_first_character",
                   "+\r\nX:\r\n\t-off.example\r\n\r\n\t*on.example\r\nExclusions:\r\n",
                   [](const AppConfig&, const ConfigFileLists& l) {
                     // Only "-" disables a zone: "*" counts as enabled, and the blank line between
                     // the two zones is skipped.
                     ASSERT_EQ(l.dnsblServers.size(), 2u);
                     EXPECT_EQ(l.dnsblServers[0].zone, "off.example");
                     EXPECT_FALSE(l.dnsblServers[0].enabled);
                     EXPECT_EQ(l.dnsblServers[1].zone, "on.example");
                     EXPECT_TRUE(l.dnsblServers[1].enabled);
                   }},
        ReaderCase{"line_after_exclusions_other_than_dictionaries_is_dropped",
                   "+\r\nX:\r\nExclusions:\r\nsomething\r\n+\tA\r\n\t\tpop.a\r\n\t\tu\r\n\t\t\r\n",
                   [](const AppConfig&, const ConfigFileLists& l) {
                     // After Exclusions:, a line other than the dictionaries header is dropped.
                     // The reader then takes the account blocks even without an Accounts: header.
                     ASSERT_EQ(l.accounts.size(), 1u);
                     EXPECT_EQ(l.accounts[0].name, "A");
                   }},
        ReaderCase{"account_block_by_position_with_blank_values",
                   "+\r\nX:\r\nExclusions:\r\nInactive Dictionaries:\r\nAccounts:\r\n+\tA\r\n\r\n\t\tu\r\n\t\t\r\n",
                   [](const AppConfig&, const ConfigFileLists& l) {
                     // Account fields are filled by position. The empty first value line has no
                     // "@", so it becomes the empty server; then come the user and an empty
                     // password.
                     ASSERT_EQ(l.accounts.size(), 1u);
                     EXPECT_EQ(l.accounts[0].server, "");
                     EXPECT_EQ(l.accounts[0].user, "u");
                     EXPECT_EQ(l.accounts[0].password, "");
                   }},
        ReaderCase{"file_ending_inside_an_account", "+\r\nX:\r\nExclusions:\r\n\r\n-\tCut\r\n\t\ta@b.example\r\n",
                   [](const AppConfig&, const ConfigFileLists& l) {
                     // A file that ends after the address line still yields the partial account:
                     // its flag and address are read and the server is left empty.
                     ASSERT_EQ(l.accounts.size(), 1u);
                     EXPECT_TRUE(l.accounts[0].disabled);
                     EXPECT_EQ(l.accounts[0].address, "a@b.example");
                     EXPECT_EQ(l.accounts[0].server, "");
                   }}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// Byte i is raised by kScrambleOffset + i in char arithmetic, and UnscramblePassword subtracts the
// same. For example, "c" at index 2 is stored as "c" + kScrambleOffset + 2.
TEST(ScramblePassword, RaisesByteIByOffsetPlusIAndReadsBack) {
  const std::string stored = ScramblePassword("abc");
  ASSERT_EQ(stored.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stored[i], static_cast<char>("abc"[i] + kScrambleOffset + i));
  EXPECT_EQ(UnscramblePassword(stored), "abc");
  EXPECT_EQ(UnscramblePassword(stored + std::string(1, '\0') + "zz"), "abc");  // stops at a zero byte
}

// A password fails when it starts or ends with a space, or when any scrambled byte wraps round to
// LF or zero. LF would split the line, and a zero byte is where unscrambling stops.
TEST(ScramblePassword, KnowsWhichPasswordsTheFileCannotCarry) {
  EXPECT_TRUE(PasswordSurvivesFile("correct horse battery staple"));
  EXPECT_FALSE(PasswordSurvivesFile(" leading"));
  EXPECT_FALSE(PasswordSurvivesFile("trailing "));
  // High bytes that wrap round to LF (at position 6) or zero (at 1) once scrambled.
  const char wrapsToLf = static_cast<char>(256 + '\n' - kScrambleOffset - 6);
  const char wrapsToZero = static_cast<char>(256 - kScrambleOffset - 1);
  EXPECT_FALSE(PasswordSurvivesFile(std::string("123456") + wrapsToLf));
  EXPECT_FALSE(PasswordSurvivesFile(std::string("x") + wrapsToZero));
  EXPECT_TRUE(PasswordSurvivesFile("p\xC3\xA4ss"));  // UTF-8 text well below the wrap
}

}  // namespace
}  // namespace sorvane::store
