// The real updater program keeps its files private whatever the user's umask.

#include <gtest/gtest.h>

#include <fstream>

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"
#include "updater/ProgramRun.h"

namespace sorvane::updater::test {
namespace {

using namespace std::chrono_literals;

// The updater is pointed at a loopback port with nothing listening on it, so its check cannot
// reach a server, but it still writes its log.
TEST(UpdaterFiles, TheLogIsPrivate) {
  sorvane::test::ScratchFolder temp;
  const std::filesystem::path program = temp / "program";
  std::filesystem::create_directory(program);
  const int closedPort = sorvane::test::FreeLoopbackPort();
  ASSERT_NE(closedPort, 0);
  std::ofstream(program / "Updater.cfg") << "127.0.0.1:" << closedPort << "\r\n/list.txt\r\n";

  // Under umask 022 a new file would normally get 0644; the log must still come out as 0600.
  sorvane::test::ScopedUmask usualUmask(022);
  const ProgramRun run = RunProgram(UPDATER_PATH, {}, program, 60s);

  ASSERT_TRUE(run.finished);
  // On failure the updater's stderr is shown to explain why no log was written.
  ASSERT_TRUE(sorvane::test::Exists(program / "Updater.log")) << run.errors;
  EXPECT_EQ(sorvane::test::ModeOf(program / "Updater.log"), 0600u);
}

}  // namespace
}  // namespace sorvane::updater::test
