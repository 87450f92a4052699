// The real updater program keeps its files private whatever the user's umask.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "updater/ProgramRun.h"

namespace sorvane::updater::test {
namespace {

using namespace std::chrono_literals;

TEST(UpdaterFiles, TheLogIsPrivate) {
  sorvane::test::ScratchFolder temp;
  const std::filesystem::path program = temp / "program";
  std::filesystem::create_directory(program);
  const int closedPort = sorvane::test::FreeLoopbackPort();
  ASSERT_NE(closedPort, 0);
  std::ofstream(program / "Updater.cfg") << "127.0.0.1:" << closedPort << "\r\n/list.txt\r\n";

  const mode_t previousMask = ::umask(022);
  const ProgramRun run = RunProgram(UPDATER_PATH, {}, program, 60s);
  ::umask(previousMask);

  ASSERT_TRUE(run.finished);
  struct stat info {};
  ASSERT_EQ(::stat((program / "Updater.log").c_str(), &info), 0) << run.errors;
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace sorvane::updater::test
