// Installing the downloads: backup names, renames, failures and the
// self-update hand-over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "support/ScratchFolder.h"
#include "updater/BackupName.h"
#include "updater/FileChecksum.h"
#include "updater/InstallUpdate.h"
#include "updater/ScriptedUpdaterHost.h"
#include "updater/Sha256.h"
#include "updater/UpdaterFiles.h"

namespace sorvane::updater::test {
namespace {

using ::sorvane::test::ScratchFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct BackupCase {
  const char* name;
  std::set<std::string> taken;
  std::vector<std::string> files;    // in installation order
  std::vector<std::string> backups;  // the name each one gets
};

class BackupNames : public ::testing::TestWithParam<BackupCase> {};

// One namer serves all files of a case, so its counter carries from file to file.
TEST_P(BackupNames, CounterRunsOnAcrossFiles) {
  const BackupCase& c = GetParam();
  BackupNamer namer([&c](const std::string& name) { return c.taken.count(name) > 0; });
  std::vector<std::string> backups;
  for (const std::string& file : c.files) backups.push_back(namer.Next(file));
  EXPECT_EQ(backups, c.backups);
}

// Backups take .old, then .ol1 to .ol9, then .o10 onwards. The counter moves on even past names
// already taken: in o10-after-ol9, a gets a.o10 and then b gets b.o11. The base is the name before
// its last dot, or the whole name if there is none.
INSTANTIATE_TEST_SUITE_P(
    Table, BackupNames,
    ::testing::Values(
        BackupCase{"first-old-then-ol1", {}, {"a.dll", "b.dat"}, {"a.old", "b.ol1"}},
        BackupCase{"old-taken", {"a.old"}, {"a.dll"}, {"a.ol1"}},
        BackupCase{"o10-after-ol9",
                   {"a.old", "a.ol1", "a.ol2", "a.ol3", "a.ol4", "a.ol5", "a.ol6", "a.ol7", "a.ol8", "a.ol9"},
                   {"a.dll", "b.dll"},
                   {"a.o10", "b.o11"}},
        BackupCase{"taken-names-still-move-the-counter", {"a.old", "a.ol1"}, {"a.dll", "b.dat"}, {"a.ol2", "b.ol3"}},
        BackupCase{"no-dot-is-its-own-base", {}, {"README"}, {"README.old"}},
        BackupCase{"last-dot-only", {}, {"lib.so.2"}, {"lib.so.old"}}),
    [](const auto& info) {
      // Parameter names in googletest may hold only letters, digits and underscores, so '-'
      // becomes '_'.
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

const std::time_t kDate = LocalTime(2026, 4, 5, 6, 7, 8);

// A listed file of which nothing was downloaded.
UpdateFileRecord Record(const std::string& name) {
  UpdateFileRecord record;
  record.name = name;
  return record;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(program); }

  bool RunInstall(const UpdateFileList& records, bool selfUpdate = false) {
    // The updater's own file is named "updater", and the scripted host records pauses and started
    // programs instead of acting.
    InstallSettings settings{program, selfUpdate, "updater", program / "updater"};
    UpdateLog log(program / "Updater.log", {});
    return InstallUpdate(records, settings, log, host);
  }
  std::filesystem::path Held(const std::string& name) const { return program / "holding" / (name + ".bin"); }
  // A verified download waiting in holding/, and its record.
  UpdateFileRecord Hold(const std::string& name, const std::string& bytes) {
    // The record's size, byte checksum, SHA-256 and date all match the held file, so the install
    // accepts it.
    WriteFile(Held(name), bytes, kDate);
    UpdateFileRecord record = Record(name);
    record.size = static_cast<std::int32_t>(bytes.size());
    record.checksum = FileChecksum(bytes);
    record.sha256 = Sha256Hex(bytes);
    record.date = kDate;
    return record;
  }
  std::vector<std::string> Log() const { return LogMessages(program / "Updater.log"); }

  ScratchFolder temp;
  std::filesystem::path program = temp / "program";
  ScriptedUpdaterHost host;
};

TEST_F(Install, NothingWithoutTheMarker) {
  // Without the updatefiles marker the install returns false, installs nothing and writes no log.
  EXPECT_FALSE(RunInstall({Hold("a.dll", "new")}));
  EXPECT_FALSE(std::filesystem::exists(program / "a.dll"));
  EXPECT_FALSE(std::filesystem::exists(program / "Updater.log"));
}

TEST_F(Install, ReplacesFilesAndKeepsTheOldOnes) {
  WriteFile(program / "updatefiles", "Update");
  WriteFile(program / "a.dll", "old a");
  std::filesystem::permissions(program / "a.dll", std::filesystem::perms(0755));
  WriteFile(program / "b.dat", "old b");
  // Head first: no download for "skipped", which still uses up ".old".
  UpdateFileList records{Record("skipped.txt"), Hold("b.dat", "new b"), Hold("a.dll", "new a"), Hold("c.txt", "new c")};

  EXPECT_TRUE(RunInstall(records));

  EXPECT_EQ(ReadFile(program / "b.dat"), "new b");
  // Backup names go by list order: skipped.txt used up .old, so b.dat gets .ol1 and a.dll gets
  // .ol2. c.txt had no earlier file, so it gets no backup.
  EXPECT_EQ(ReadFile(program / "b.ol1"), "old b");
  EXPECT_EQ(ReadFile(program / "a.dll"), "new a");
  EXPECT_EQ(ReadFile(program / "a.ol2"), "old a");
  EXPECT_EQ(Mode(program / "a.dll"), 0755u);  // a program stays executable
  EXPECT_EQ(ReadFile(program / "c.txt"), "new c");
  EXPECT_FALSE(std::filesystem::exists(program / "skipped.old"));
  EXPECT_TRUE(std::filesystem::is_empty(program / "holding"));
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
  EXPECT_THAT(Log(), ElementsAre("Updating program files.", "Program Update Complete."));
  // The host was asked for exactly one 500 ms pause.
  EXPECT_THAT(host.pauses, ElementsAre(std::chrono::milliseconds(500)));
}

// A file that cannot be kept under its backup name is never overwritten, and
// a name taken by something else is never replaced; the rest goes on.
TEST_F(Install, FailedRenamesAreLoggedAndPassedOver) {
  WriteFile(program / "updatefiles", "Update");
  WriteFile(program / "a.dll", "old a");
  std::filesystem::create_directory(program / "a.old");  // the free-looking backup name is taken
  std::filesystem::create_directory(program / "b.dat");  // not a file: cannot be replaced

  EXPECT_TRUE(RunInstall({Hold("a.dll", "new a"), Hold("b.dat", "new b"), Hold("c.txt", "new c")}));

  // The rename to the backup name failed, so a.dll keeps its old content and the download stays in
  // holding/.
  EXPECT_EQ(ReadFile(program / "a.dll"), "old a");
  EXPECT_EQ(ReadFile(Held("a.dll")), "new a");
  EXPECT_TRUE(std::filesystem::is_directory(program / "b.dat"));
  EXPECT_EQ(ReadFile(program / "c.txt"), "new c");
  // Even after failures the marker is removed, "Complete" is logged and the install reports true.
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
  EXPECT_THAT(Log(), ElementsAre("Updating program files.", "Rename of existing file 'a.dll' failed.",
                                 "Replacement of 'a.dll' failed.", "Replacement of 'b.dat' failed.",
                                 "Program Update Complete."));
}

// Only what the verified listing vouches for goes in: a copy that a cut or
// tampered download left in holding/ stays out, and the old file stays.
TEST_F(Install, DownloadsThatDoNotMatchTheirRecordStayOut) {
  WriteFile(program / "updatefiles", "Update");
  WriteFile(program / "cut.dll", "old cut");
  WriteFile(program / "swapped.dll", "old swapped");
  UpdateFileRecord cut = Hold("cut.dll", "0123456789");
  // The record expects 10 bytes but the held copy has 5, so the size no longer matches.
  WriteFile(Held("cut.dll"), "01234", kDate);
  // Same size, byte sum and date: only the SHA-256 tells them apart.
  UpdateFileRecord swapped = Hold("swapped.dll", "ab");
  WriteFile(Held("swapped.dll"), "ba", kDate);

  EXPECT_TRUE(RunInstall({cut, swapped, Hold("good.dll", "good")}));

  EXPECT_EQ(ReadFile(program / "cut.dll"), "old cut");
  EXPECT_EQ(ReadFile(program / "swapped.dll"), "old swapped");
  EXPECT_EQ(ReadFile(program / "good.dll"), "good");
  EXPECT_THAT(Log(), ElementsAre("Updating program files.",
                                 "'cut.dll' was not installed: its download does not match the listing.",
                                 "'swapped.dll' was not installed: its download does not match the listing.",
                                 "Program Update Complete."));
}

// Listing the updater, even in other letter case, makes a normal run copy the running updater to
// updater2 with its mode. It starts that copy with -SelfUpdate and leaves everything else, marker
// included, for the copy.
TEST_F(Install, ListedUpdaterIsLeftToItsCopy) {
  WriteFile(program / "updatefiles", "Update");
  WriteFile(program / "updater", "running updater");
  std::filesystem::permissions(program / "updater", std::filesystem::perms(0755));
  UpdateFileRecord updater = Hold("updater", "new updater");
  UpdateFileRecord listedInCapitals = updater;
  listedInCapitals.name = "UPDATER";
  UpdateFileRecord library = Hold("a.dll", "new a");

  EXPECT_TRUE(RunInstall({listedInCapitals, library}));

  EXPECT_EQ(ReadFile(program / "updater2"), "running updater");
  EXPECT_EQ(Mode(program / "updater2"), 0755u);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].first, (program / "updater2").string());
  EXPECT_THAT(host.started[0].second, ElementsAre("-SelfUpdate"));
  EXPECT_TRUE(std::filesystem::exists(program / "updatefiles"));
  EXPECT_FALSE(std::filesystem::exists(program / "a.dll"));
  EXPECT_THAT(Log(), ElementsAre("Updating program files."));

  // The copy's run installs everything, the updater included.
  host.started.clear();
  // With selfUpdate set, everything installs, the updater too with backup updater.old. Nothing is
  // started and the marker goes.
  EXPECT_TRUE(RunInstall({updater, library}, true));
  EXPECT_THAT(host.started, IsEmpty());
  EXPECT_EQ(ReadFile(program / "updater"), "new updater");
  EXPECT_EQ(ReadFile(program / "updater.old"), "running updater");
  EXPECT_EQ(ReadFile(program / "a.dll"), "new a");
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
}

TEST(SelfUpdateCopy, TwoGoesBeforeTheSuffix) {
  // Appends 2 to the name before its suffix, or at the end when there is none.
  EXPECT_EQ(SelfUpdateCopyName("Updater.exe"), "Updater2.exe");
  EXPECT_EQ(SelfUpdateCopyName("updater"), "updater2");
}

}  // namespace
}  // namespace sorvane::updater::test
