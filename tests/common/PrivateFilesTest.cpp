#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/PrivateFiles.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace sorvane::common {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFiles, FoldersAreCreatedPrivateWhateverTheUmask) {
  test::ScratchFolder scratch;
  {
    test::ScopedUmask openUmask(0);
    EXPECT_TRUE(CreatePrivateFolder((scratch / "new").string()));
    EXPECT_FALSE(CreatePrivateFolder((scratch / "missing/new").string()));  // one level only
  }
  EXPECT_EQ(test::ModeOf(scratch / "new"), 0700u);
}

// Only the user's own folder is closed; a shared one of another owner (which
// root could change) and files are left as they are.
TEST(PrivateFiles, OnlyTheUsersOwnOpenFolderIsClosed) {
  test::ScratchFolder scratch;
  const fs::path own = scratch / "own";
  const fs::path file = scratch / "file";
  fs::create_directory(own);
  fs::permissions(own, fs::perms(0755));
  ::close(::creat(file.c_str(), 0644));
  EXPECT_TRUE(MakeFolderPrivate(own.string()));
  EXPECT_TRUE(MakeFolderPrivate(file.string()));
  EXPECT_EQ(test::ModeOf(own), 0700u);
  EXPECT_EQ(test::ModeOf(file), 0644u);

  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another owner needs root to make";
  const fs::path shared = scratch / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(0755));
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  EXPECT_TRUE(MakeFolderPrivate(shared.string()));
  EXPECT_EQ(test::ModeOf(shared), 0755u);
}

}  // namespace
}  // namespace sorvane::common
