/*
 * Tests LoadAll and SaveAll over a whole data folder. A fixture shaped like a previous run's files
 * is loaded and checked value by value, then saved and reloaded to compare snapshots. Further
 * tests cover a first run, a vanished configuration, missing or unreadable files, a refused
 * replacement and saves killed part way, checking the messages raised and the bytes left behind.
 * Each test runs in its own DataFolder, and App ties one store, config, dictionary set and
 * recording error sink into a Persistence whose clock is pinned to kNow.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "filter/Dnsbl.h"
#include "filter/Lists.h"
#include "model/ListDate.h"
#include "store/Persistence.h"
#include "store/Scramble.h"
#include "store/TemporaryFiles.h"
#include "store/UrlFile.h"
#include "support/DataFolder.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"

namespace sorvane::store {
namespace {

namespace fs = std::filesystem;

// The fixed clock every App uses, so file dates written relative to it expire or survive the same
// way on every run.
const model::DateTime kNow = model::MakeDateTime({2024, 3, 20, 10, 30, 0});

// Formats the day count kNow.days - days as a short date; DaysAgo(3) is the date three days before
// kNow.
std::string DaysAgo(int days) { return model::FormatShortDate({kNow.days - days, model::DateTime::Status::Valid}); }

// Every file the application keeps, in the order SaveAll writes them.
const std::vector<std::string> kSavedFiles = {"settings.cfg", "sorvane.cfg",   "friend.dat",
                                              "contacts.dat", "whitelist.dat", "reject.dat",
                                              "checksum.dat", "URL.dat",       "Status.dat"};

// A data folder as a previous run left it.
void WriteFixture(const test::DataFolder& folder) {
  // Each line pairs a dictionary name with its word file; both word files are written so the
  // dictionaries load.
  test::WriteFile(folder / "dictionary.dat", "Gambling gambling.dic\r\nPharmacy pharmacy.dic\r\n");
  test::WriteFile(folder / "gambling.dic", "casino\r\n");
  test::WriteFile(folder / "pharmacy.dic", "50 cheap pills\r\n");
  // Zone lines carry + or - for enabled or disabled, Gambling is listed as inactive, and the one
  // account's password is stored scrambled, so loading must unscramble it to "pw".
  test::WriteFile(folder / "sorvane.cfg",
                  "+\r\nCheckMail=10\r\nQuarantine=1-\r\nQuarantineDays=14\r\nQuarantinePath=Quarantine\r\n"
                  "SMTPServer=smtp.example\r\nAuthenticate=0\r\nAuthLogin=\r\nAuthPasswd=\r\nAutoDelete=0\r\n"
                  "ShowTextOnly=0\r\nBlackList_DNS_Servers:\r\n\t+zen.example\r\n\t-old.example\r\nExclusions:\r\n"
                  "Inactive Dictionaries:\r\n\t-Gambling\r\nAccounts:\r\n"
                  "+\tHome\r\n\t\tme@home.example\r\n\t\tpop.home.example\r\n\t\tme\r\n\t\t" +
                      ScramblePassword("pw") + "\r\n");
  // The fixture keeps fromName and showSimple here, apart from sorvane.cfg.
  test::WriteFile(folder / "settings.cfg", "FromName=\"Me\"\r\nShowSimple=hex:00000000\r\n");
  test::WriteFile(folder / "friend.dat", "pal@friend.example\r\n*@family.example\r\n");
  test::WriteFile(folder / "contacts.dat", "shop@store.example\r\n");
  // The leading blank line must be skipped, leaving one whitelist entry.
  test::WriteFile(folder / "whitelist.dat", "\r\nlist@news.example\r\n");
  // LF-only endings and a blank line test lenient reading; the last entry is the account's own
  // address, which loading must not keep.
  test::WriteFile(folder / "reject.dat", "spam@junk.example\n\n*@junk2.example\nme@home.example\n");
  // Of the four checksums, the negative one and the one 61 days old are dropped at load, and the
  // undated one is given today's date.
  test::WriteFile(folder / "checksum.dat",
                  "0000001111 a@junk.example " + DaysAgo(3) + "\r\n" + "-000000001 b@junk.example " + DaysAgo(3) +
                      "\r\n" + "0000002222 c@junk.example " + DaysAgo(61) + "\r\n" + "0000003333 d@junk.example\r\n");
  test::WriteFile(folder / "URL.dat", "D:45000.500000000 D:45001.250000000 http://spam.example/buy/\r\n");
  // uid-old, 16 days old, is still loaded but gone after a save; the "-" date is replaced with
  // today.
  test::WriteFile(folder / "Status.dat", "Ver:1.00\r\n" + DaysAgo(1) + " JB uid-1\r\n" + DaysAgo(16) +
                                             " A uid-old\r\n" + "- F uid-undated\r\n");
}

// The application's state as the files hold it, in a form that ignores
// list order (every save reverses it).
std::string Snapshot(model::ListStore& store, AppConfig& config, filter::DictionarySet& dictionaries) {
  // Rows are tagged with their list name and sorted, so two states compare equal however each load
  // or save has ordered the lists.
  std::vector<std::string> rows;
  auto add = [&](const std::string& list, const std::string& row) { rows.push_back(list + ": " + row); };
  for (const model::AddressEntry& e : store.friendList) add("friend", e.text);
  for (const model::AddressEntry& e : store.contactList) add("contact", e.text);
  for (const model::AddressEntry& e : store.whiteList) add("white", e.text);
  for (const model::AddressEntry& e : store.rejectList) add("reject", e.text);
  for (const model::ChecksumEntry& e : store.checksumList)
    add("checksum", std::to_string(e.checksum) + " " + e.from + " " + model::FormatShortDate(e.last));
  for (const model::AddressEntry& e : store.urlList)
    add("url", FormatDayField(e.added.days) + " " + FormatDayField(e.last.days) + " " + e.text);
  for (const model::StatusEntry& e : store.statusList) add("status", e.date + "|" + e.flags + "|" + e.key);
  for (const model::DnsblServer& s : store.dnsblServers) add("zone", s.zone + (s.enabled ? " on" : " off"));
  for (const model::Dictionary& d : dictionaries.dictionaries()) add("dictionary", d.name + (d.active ? "" : " off"));
  for (const model::MailAccount& a : store.accounts)
    add("account",
        a.name + "|" + a.address + "|" + a.server + "|" + a.user + "|" + a.password + (a.disabled ? "|off" : "|on"));
  std::sort(rows.begin(), rows.end());
  // The formatted configuration covers the sorvane.cfg keys; fromName and showSimple are added by
  // hand because they come from settings.cfg.
  std::string out = FormatConfigFile(config, {});
  out += "fromName=" + config.fromName + " showSimple=" + std::to_string(config.showSimple) + "\n";
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

struct App {
  model::ListStore store;
  AppConfig config;
  filter::DictionarySet dictionaries;
  test::RecordingErrors errors;
  Persistence persistence{store, config, dictionaries, errors};
  App() {
    // Every date the store stamps, such as on undated entries, becomes kNow.
    store.now = [] { return kNow; };
  }
  std::string Snapshot() { return store::Snapshot(store, config, dictionaries); }
};

TEST(Persistence, LoadAllReadsEveryFileInItsPlace) {
  test::DataFolder folder;
  WriteFixture(folder);
  App app;
  // LoadAll returns 1 when loading succeeds; the fixture must load with no error and no message
  // box.
  ASSERT_EQ(LoadAll(app.persistence), 1);
  EXPECT_FALSE(app.store.isLoading);
  EXPECT_TRUE(app.errors.errors().empty()) << app.errors.Transcript();
  EXPECT_TRUE(app.errors.messageBoxes().empty()) << app.errors.Transcript();

  EXPECT_EQ(app.config.checkMail, 10);
  EXPECT_EQ(app.config.skipVirusQuarantine, 0);
  EXPECT_EQ(app.config.fromName, "Me");
  EXPECT_EQ(app.config.showSimple, 0);
  ASSERT_EQ(app.store.accounts.size(), 1u);
  EXPECT_EQ(app.store.accounts[0].password, "pw");
  // Zones go to the front as they are read: the list is the file reversed.
  ASSERT_EQ(app.store.dnsblServers.size(), 2u);
  // old.example is the file's last zone, so it ends up first, and its - marks it disabled.
  EXPECT_EQ(app.store.dnsblServers[0].zone, "old.example");
  EXPECT_EQ(app.store.dnsblServers[0].enabled, 0);
  ASSERT_EQ(app.dictionaries.size(), 2u);
  // Only Gambling was listed as inactive.
  for (const model::Dictionary& d : app.dictionaries.dictionaries()) EXPECT_EQ(d.active, d.name == "Gambling" ? 0 : 1);

  EXPECT_EQ(app.store.friendList.size(), 2u);
  EXPECT_EQ(app.store.friendList.front().text, "*@family.example");
  EXPECT_EQ(app.store.whiteList.size(), 1u);
  // The user's own address is never rejected.
  EXPECT_EQ(app.store.rejectList.size(), 2u);
  // A sender is matched by the wildcard reject entry even though no exact address is listed.
  EXPECT_EQ(app.store.LookupSender("joe@junk2.example"), 2);
  // -1 and the checksum of 61 days ago are dropped; the undated one is dated today.
  EXPECT_EQ(app.store.checksumList.size(), 2u);
  ASSERT_NE(app.store.checksumList.Find(3333), nullptr);
  EXPECT_EQ(app.store.checksumList.Find(3333)->last.days, kNow.days);
  ASSERT_EQ(app.store.urlList.size(), 1u);
  // The D: field keeps its fraction of a day.
  EXPECT_EQ(app.store.urlList.front().added.days, 45000.5);
  EXPECT_EQ(app.store.FindStatus("uid-1"), "JB");
  // All three status lines are kept at load; expiry happens only when saving.
  EXPECT_EQ(app.store.statusList.size(), 3u);
}

TEST(Persistence, SaveWritesTheFormatsAndLoadingItAgainGivesTheSameState) {
  test::DataFolder folder;
  WriteFixture(folder);
  App first;
  ASSERT_EQ(LoadAll(first.persistence), 1);
  SaveAll(first.persistence);
  EXPECT_TRUE(first.errors.messageBoxes().empty()) << first.errors.Transcript();
  // Every file is written through a temporary that must be gone once the save finishes.
  EXPECT_EQ(test::TemporaryFiles(folder.path()), 0);

  // Loading reverses each list and saving writes it front first, so the file comes out in the
  // reverse of the fixture's order.
  EXPECT_EQ(test::ReadFile(folder / "friend.dat"), "*@family.example\r\npal@friend.example\r\n");
  EXPECT_EQ(test::ReadFile(folder / "whitelist.dat"), "list@news.example\r\n");
  EXPECT_EQ(test::ReadFile(folder / "URL.dat"), "D:45000.500000000 D:45001.250000000 http://spam.example/buy/\r\n");
  // Only the two surviving checksums are written, the one dated at load coming first.
  EXPECT_EQ(test::ReadFile(folder / "checksum.dat"), "0000003333 d@junk.example " + model::FormatShortDate(kNow) +
                                                         "\r\n" + "0000001111 a@junk.example " + DaysAgo(3) + "\r\n");
  // The entry of 16 days ago has expired; the undated one is dated today.
  EXPECT_EQ(test::ReadFile(folder / "Status.dat"), "Ver:1.00\r\n" + model::FormatShortDate(kNow) +
                                                       " F uid-undated\r\n" + common::Trimmed(DaysAgo(1)) +
                                                       " JB uid-1\r\n");
  const std::string config = test::ReadFile(folder / "sorvane.cfg");
  // Zones come out in list order, the reverse of the fixture, and the password line follows the
  // account name.
  EXPECT_NE(config.find("BlackList_DNS_Servers:\r\n\t-old.example\r\n\t+zen.example\r\nExclusions:\r\n"
                        "Inactive Dictionaries:\r\n\t-Gambling\r\nAccounts:\r\n+\tHome\r\n"),
            std::string::npos);

  // A second load of the saved files, saved again and loaded a third time, must give the same
  // state.
  App second;
  ASSERT_EQ(LoadAll(second.persistence), 1);
  const std::string state = second.Snapshot();
  SaveAll(second.persistence);
  App third;
  ASSERT_EQ(LoadAll(third.persistence), 1);
  EXPECT_EQ(third.Snapshot(), state);
  // Two save cycles give the same order back.
  EXPECT_EQ(test::ReadFile(folder / "friend.dat"), "pal@friend.example\r\n*@family.example\r\n");
}

TEST(Persistence, FirstRunStartsFromDefaultsAndWritesEveryFile) {
  test::DataFolder folder;
  App app;
  ASSERT_EQ(LoadAll(app.persistence), 1);
  // A new folder: the defaults are written at once, without a word.
  EXPECT_TRUE(app.errors.errors().empty()) << app.errors.Transcript();
  // The first 25 characters are enough to show that the default configuration was written.
  EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg").substr(0, 25), "+\r\nCheckMail=0\r\nQuarantin");
  // Without an account the missing list files are not mentioned.
  EXPECT_EQ(app.errors.messageBoxes(), std::vector<std::string>{"Error: Unable to open Dictionary.dat file."});

  SaveAll(app.persistence);
  for (const char* name : {"friend.dat", "contacts.dat", "whitelist.dat", "reject.dat", "checksum.dat", "URL.dat"})
    EXPECT_EQ(test::ReadFile(folder / name), " ") << name;
  EXPECT_EQ(test::ReadFile(folder / "Status.dat"), "Ver:1.00\r\n");
  EXPECT_EQ(test::ReadFile(folder / "sorvane.cfg").substr(0, 25), "+\r\nCheckMail=0\r\nQuarantin");
  EXPECT_TRUE(test::Exists(folder / "settings.cfg"));
  // The configuration holds account passwords, so other users must not be able to read it.
  EXPECT_EQ(fs::status(folder.path() / "sorvane.cfg").permissions() & fs::perms::others_read, fs::perms::none);

  App again;
  ASSERT_EQ(LoadAll(again.persistence), 1);
  EXPECT_TRUE(again.errors.errors().empty()) << again.errors.Transcript();
  EXPECT_TRUE(again.store.friendList.empty());
}

TEST(Persistence, AConfigurationThatExistedAndIsGoneIsReported) {
  test::DataFolder folder;
  {
    App first;
    ASSERT_EQ(LoadAll(first.persistence), 1);
    SaveAll(first.persistence);
  }
  // A configuration that disappears after a save must be reported, unlike a folder that never had
  // one.
  std::filesystem::remove(folder.path() / "sorvane.cfg");
  App app;
  ASSERT_EQ(LoadAll(app.persistence), 1);
  EXPECT_EQ(app.errors.errors(), std::vector<std::string>{"Error: Configuration File Not Found. Using Defaults. "
                                                          "Filtering will not be enabled."});
}

TEST(Persistence, WithAnAccountTheMissingListFilesAreNamed) {
  test::DataFolder folder;
  test::WriteFile(folder / "dictionary.dat", "");
  // One account named A and no list files: friends, reject, checksum and URL files are named,
  // while contacts and whitelist are not.
  test::WriteFile(folder / "sorvane.cfg",
                  "+\r\nX:\r\nExclusions:\r\nInactive Dictionaries:\r\nAccounts:\r\n+\tA\r\n\t\tpop\r\n");
  App app;
  ASSERT_EQ(LoadAll(app.persistence), 1);
  EXPECT_EQ(
      app.errors.messageBoxes(),
      (std::vector<std::string>{"Error: Error opening friends data file.", "Error: Error opening reject data file.",
                                "Error: Error opening checksum data file.", "Error: Error opening URL data file."}));
}

TEST(Persistence, AFileThatExistsButCannotBeReadIsNeverReplaced) {
  test::DataFolder folder;
  WriteFixture(folder);
  // A link to itself exists but cannot be opened (ELOOP), whoever we are.
  fs::remove(folder.path() / "reject.dat");
  // A link pointing at itself exists but fails to open with ELOOP, even for root.
  fs::create_symlink("reject.dat", folder.path() / "reject.dat");
  fs::remove(folder.path() / "sorvane.cfg");
  fs::create_symlink("sorvane.cfg", folder.path() / "sorvane.cfg");
  App app;
  ASSERT_EQ(LoadAll(app.persistence), 1);
  // Only the configuration's failure goes to errors(); the unreadable reject file is not among
  // them.
  EXPECT_EQ(app.errors.errors().size(), 1u);  // the configuration could not be read
  SaveAll(app.persistence);
  // Both links survive the save, which reports each failure instead of writing over them.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.path() / "reject.dat")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.path() / "sorvane.cfg")));
  const std::vector<std::string> boxes = app.errors.messageBoxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Error: Error Saving Configuration"), boxes.end());
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Error: Could not save Reject List"), boxes.end());
  EXPECT_EQ(test::ReadFile(folder / "friend.dat"),
            "*@family.example\r\npal@friend.example\r\n");  // the others were saved
}

TEST(Persistence, AFailedReplacementKeepsTheOldFileAndTheNextFileIsStillSaved) {
  test::DataFolder folder;
  WriteFixture(folder);
  const std::string oldReject = test::ReadFile(folder / "reject.dat");
  App app;
  ASSERT_EQ(LoadAll(app.persistence), 1);
  filter::AddToReject(app.store, "new@junk.example");
  // beforeReplace gets the bare file name; returning false refuses that one replacement.
  app.persistence.beforeReplace = [](const std::string& path) { return path != "reject.dat"; };
  SaveAll(app.persistence);
  EXPECT_EQ(test::ReadFile(folder / "reject.dat"), oldReject);
  EXPECT_EQ(app.errors.messageBoxes(), std::vector<std::string>{"Error: Could not save Reject List"});
  // The checksum file is still written after the reject file is refused, beginning with the entry
  // dated at load.
  EXPECT_EQ(test::ReadFile(folder / "checksum.dat").substr(0, 10), "0000003333");
  EXPECT_EQ(test::TemporaryFiles(folder.path()), 0);
}

TEST(Persistence, ASaveKilledBeforeAnyReplacementLeavesEveryFileOldOrNew) {
  test::DataFolder folder;
  WriteFixture(folder);
  std::map<std::string, std::string> before;
  for (const std::string& name : kSavedFiles) before[name] = test::ReadFile(folder / name);

  App app;
  ASSERT_EQ(LoadAll(app.persistence), 1);
  // Each change touches a different file, so every saved file must differ from its old bytes, as
  // the loop below asserts.
  filter::AddFriend(app.store, "new@friend.example");
  filter::AddToReject(app.store, "new@junk.example");
  filter::AddChecksum(app.store, 4444, "e@junk.example", "", "");
  filter::AddContact(app.store, "new@shop.example");
  filter::AddUrl(app.store, "http://new.example/offer/page.html", true);
  filter::AddDnsblServer(app.store, "new.example", 1);
  app.config.fromName = "Changed";
  SaveAll(app.persistence);
  std::map<std::string, std::string> after;
  for (const std::string& name : kSavedFiles) {
    after[name] = test::ReadFile(folder / name);
    ASSERT_NE(after[name], before[name]) << name;
  }

  // For each position the old files are restored and a forked child saves until it kills itself
  // just before the killAt-th replacement; with nine files, killAt runs 0 to 8.
  for (size_t killAt = 0; killAt < kSavedFiles.size(); ++killAt) {
    for (const std::string& name : kSavedFiles) test::WriteFile(folder / name, before[name]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      size_t replaced = 0;
      app.persistence.beforeReplace = [&](const std::string&) {
        // With killAt 0 the child dies before its first replacement, so no file may have changed.
        if (replaced++ == killAt) ::raise(SIGKILL);
        return true;
      };
      SaveAll(app.persistence);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit would mean the hook never reached killAt.
    ASSERT_TRUE(WIFSIGNALED(status)) << "killAt " << killAt;
    for (size_t i = 0; i < kSavedFiles.size(); ++i) {
      const std::string& name = kSavedFiles[i];
      // Files SaveAll writes before the kill point must hold the new bytes and the rest the old
      // ones, never a mix within a file.
      EXPECT_EQ(test::ReadFile(folder / name), i < killAt ? after[name] : before[name])
          << name << ", killed at " << killAt;
    }
    App reloaded;
    // A folder of some new and some old files must still load.
    EXPECT_EQ(LoadAll(reloaded.persistence), 1);
  }
}

}  // namespace
}  // namespace sorvane::store
