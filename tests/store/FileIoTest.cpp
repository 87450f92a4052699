/*
 * Tests the whole-file read and atomic replace helpers against a fresh data folder, reaching files
 * by relative names that resolve inside that folder. WriteFileAtomically and ReadWholeFile report
 * success as 0 and failure as an errno value. The checks cover permissions kept across a replace,
 * no temporary file left behind on success or failure, writes that go through a symbolic link to
 * its target, and reads of files of any size, including one whose size the system reports as zero.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "store/FileIo.h"
#include "store/TemporaryFiles.h"
#include "support/DataFolder.h"
#include "support/Files.h"

namespace sorvane::store {
namespace {

namespace fs = std::filesystem;

TEST(FileIo, ReplacesWholeKeepsPermissionsAndLeavesNoTemporary) {
  test::DataFolder folder;
  test::WriteFile(folder / "list.dat", "old");
  fs::permissions(folder.path() / "list.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The relative name reaches the same file as folder / "list.dat", so the data folder must be the
  // working directory while it lives.
  ASSERT_EQ(WriteFileAtomically("list.dat", "new content"), 0);
  EXPECT_EQ(test::ReadFile(folder / "list.dat"), "new content");
  // Masking with perms::all leaves only the permission bits, so the comparison holds the exact
  // mode the old file had.
  EXPECT_EQ(fs::status(folder.path() / "list.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(test::TemporaryFiles(folder.path()), 0);

  // Read the same file back through the library reader after it was replaced.
  std::string read;
  EXPECT_EQ(ReadWholeFile("list.dat", read), 0);
  EXPECT_EQ(read, "new content");
  // A missing file gives ENOENT, and the next check shows the output string is emptied rather than
  // left holding the earlier content.
  EXPECT_EQ(ReadWholeFile("missing.dat", read), ENOENT);
  EXPECT_EQ(read, "");
}

TEST(FileIo, ReadsFilesOfEverySizeWhole) {
  test::DataFolder folder;
  std::string large;
  // Builds just over 300000 bytes of numbered lines as the large case, beside the empty and
  // one-byte files.
  for (int i = 0; large.size() < 300000; ++i) large += "line " + std::to_string(i) + "\n";
  for (const std::string& content : {std::string(), std::string("x"), large}) {
    test::WriteFile(folder / "message.txt", content);
    // Prefilled so that each case shows the result replaces the string's old content, even for the
    // empty file.
    std::string read = "stale";
    EXPECT_EQ(ReadWholeFile("message.txt", read), 0);
    EXPECT_EQ(read, content) << content.size() << " bytes";
  }
  // A file whose size the system does not tell is read to its end too.
  std::string status;
  EXPECT_EQ(ReadWholeFile("/proc/self/status", status), 0);
  EXPECT_EQ(status.rfind("Name:", 0), 0u);
  EXPECT_EQ(status.back(), '\n');
}

TEST(FileIo, ALinkedFileIsReplacedThroughItsLink) {
  test::DataFolder folder;
  fs::create_directory(folder.path() / "shared");
  test::WriteFile(folder / "shared/reject.dat", "old");
  // The link target is relative, so it resolves from the link's own folder to shared/reject.dat.
  fs::create_symlink("shared/reject.dat", folder.path() / "reject.dat");
  ASSERT_EQ(WriteFileAtomically("reject.dat", "new"), 0);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.path() / "reject.dat")));
  EXPECT_EQ(test::ReadFile(folder / "shared/reject.dat"), "new");
}

TEST(FileIo, AFailureLeavesTheOldFile) {
  test::DataFolder folder;
  test::WriteFile(folder / "a.dat", "old");
  // A third argument returning false turns the write into ECANCELED, and the old content stays in
  // place.
  EXPECT_EQ(WriteFileAtomically("a.dat", "new", [](const std::string&) { return false; }), ECANCELED);
  EXPECT_EQ(test::ReadFile(folder / "a.dat"), "old");
  EXPECT_EQ(WriteFileAtomically("no-such-folder/a.dat", "new"), ENOENT);
  fs::create_directory(folder.path() / "dir.dat");
  EXPECT_EQ(WriteFileAtomically("dir.dat", "new"), EISDIR);
  // None of the three failures above leaves a temporary file in the folder.
  EXPECT_EQ(test::TemporaryFiles(folder.path()), 0);
}

}  // namespace
}  // namespace sorvane::store
