// The desktop program's hand-over at exit: marker found, message, the
// process becomes the updater, which installs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/UpdateHandOver.h"
#include "support/ScratchFolder.h"
#include "updater/Listing.h"
#include "updater/ProgramRun.h"
#include "updater/SigningKey.h"
#include "updater/UpdateServer.h"
#include "updater/UpdaterFiles.h"

namespace sorvane::updater::test {
namespace {

using ::sorvane::test::ScratchFolder;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A pending update is a file named updatefiles in any letter case; a folder of that name does not
// count.
TEST(HandOver, MarkerInAnyLetterCase) {
  ScratchFolder folder;
  EXPECT_FALSE(app::UpdatePending(folder.path()));
  std::filesystem::create_directory(folder / "updatefiles");
  EXPECT_FALSE(app::UpdatePending(folder.path())) << "a folder is no marker";
  std::filesystem::remove(folder / "updatefiles");
  for (const char* name : {"updatefiles", "UpdateFiles", "UPDATEFILES"}) {
    WriteFile(folder / name, "Update");
    EXPECT_TRUE(app::UpdatePending(folder.path())) << name;
    std::filesystem::remove(folder / name);
  }
}

TEST(HandOver, TheMainProgramBecomesTheUpdater) {
  UpdateServer server;
  ASSERT_TRUE(server.Start());
  ScratchFolder folder;
  const std::time_t date = LocalTime(2026, 7, 8, 9, 10, 11);
  // Updater.cfg holds the server address and the listing path on CRLF lines.
  WriteFile(folder / "Updater.cfg", "127.0.0.1:" + std::to_string(server.port()) + "\r\n/list.txt\r\n");
  SigningKey key;
  // The listing is signed with the key whose public half sits in Updater.key, and the server
  // offers both listing and signature.
  WriteFile(folder / "Updater.key", key.PublicPem());
  std::string listing = FileLine("rules.dat", "new rules", date, "/rules.dat") + "<END>\r\n";
  server.Serve("/list.txt", listing);
  server.Serve("/list.txt.sig", key.Sign(listing));

  // Nothing pending: the program goes on to its own end.
  ProgramRun idle = RunProgram(HANDOVER_PROBE_PATH, {UPDATER_PATH}, folder.path(), 60s);
  // Exit code 3 means the probe saw no marker and carried on.
  EXPECT_EQ(idle.exitCode, 3);
  EXPECT_EQ(idle.output, "still the main program\n");

  WriteFile(folder / "rules.dat", "old rules");
  // The download waits in holding/ under .bin with the listing's date; the marker file requests
  // the install.
  WriteFile(folder / "holding" / "rules.dat.bin", "new rules", date);
  WriteFile(folder / "updatefiles", "Update");

  ProgramRun handOver = RunProgram(HANDOVER_PROBE_PATH, {UPDATER_PATH}, folder.path(), 60s);

  ASSERT_TRUE(handOver.finished);
  EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;
  // Only the box text appears: the probe's own later line never ran because the process became the
  // updater. The text left unflushed was still written out.
  EXPECT_EQ(handOver.output, "Message: Updating Files\n");
  EXPECT_EQ(ReadFile(folder / "rules.dat"), "new rules");
  // The replaced file is kept under its backup name rules.old.
  EXPECT_EQ(ReadFile(folder / "rules.old"), "old rules");
  EXPECT_EQ(LogMessages(folder / "Updater.log").back(), "Program Update Complete.");
  EXPECT_FALSE(std::filesystem::exists(folder / "updatefiles"));

  // An updater that is not there: the error is told and the program goes on.
  WriteFile(folder / "updatefiles", "Update");
  ProgramRun missing = RunProgram(HANDOVER_PROBE_PATH, {(folder / "no-such-updater").string()}, folder.path(), 60s);
  // Exit code 4 means a marker was found, yet control came back because the updater could not
  // start.
  EXPECT_EQ(missing.exitCode, 4);
  EXPECT_THAT(missing.output, HasSubstr("Unable to start '"));
  EXPECT_THAT(missing.output, HasSubstr("still the main program"));
}

}  // namespace
}  // namespace sorvane::updater::test
