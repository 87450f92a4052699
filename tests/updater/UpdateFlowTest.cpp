// The real updater program against a real update server on loopback, in a
// temporary program folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include <cerrno>

#include "common/TextUtil.h"
#include "integration/EventLoop.h"
#include "support/ScratchFolder.h"
#include "updater/Listing.h"
#include "updater/ProgramRun.h"
#include "updater/SigningKey.h"
#include "updater/UpdateServer.h"
#include "updater/UpdaterFiles.h"

namespace sorvane::updater::test {
namespace {

using ::sorvane::test::ScratchFolder;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace std::chrono_literals;

constexpr auto kRunDeadline = 60s;
const std::time_t kDate = LocalTime(2026, 5, 6, 7, 8, 9);
constexpr const char* kSeparator = "=================";

class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    std::filesystem::create_directory(program);
    Configure(server.port());
    WriteFile(program / "Updater.key", key.PublicPem());
  }

  void Configure(int port) {
    WriteFile(program / "Updater.cfg", "127.0.0.1:" + std::to_string(port) + "\r\n/list.txt\r\n");
  }
  // The listing and, at its path + ".sig", its signature.
  void ServeListing(const std::string& listing) {
    server.Serve("/list.txt", listing);
    server.Serve("/list.txt.sig", key.Sign(listing));
  }
  // Serves a file at /files/<name> and returns its listing lines.
  std::string Offer(const std::string& name, const std::string& bytes) {
    server.Serve("/files/" + name, bytes);
    return FileLine(name, bytes, kDate, "/files/" + name);
  }
  ProgramRun Run(const std::vector<std::string>& arguments = {}, const std::string& program = UPDATER_PATH) {
    ProgramRun run = RunProgram(program, arguments, this->program, kRunDeadline);
    EXPECT_TRUE(run.finished) << "the updater did not end";
    return run;
  }
  std::vector<std::string> Log() const { return LogMessages(program / "Updater.log"); }
  std::filesystem::path Held(const std::string& name) const { return program / "holding" / (name + ".bin"); }

  UpdateServer server;
  SigningKey key;
  ScratchFolder temp;
  std::filesystem::path program = temp / "program";
};

TEST_F(UpdateFlow, NothingToDo) {
  WriteFile(program / "filter.dat", "current words", kDate);
  ServeListing(Offer("filter.dat", "current words") + "<END>\r\n");

  ProgramRun run = Run();

  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", "No Update Necessary at this time."));
  EXPECT_THAT(server.Paths(), ElementsAre("/list.txt", "/list.txt.sig"));
  EXPECT_FALSE(std::filesystem::exists(program / "holding"));
}

// The first run downloads and verifies, the next one installs. A hostile
// name in the listing never leaves the program folder.
TEST_F(UpdateFlow, DownloadsThenInstallsOnTheNextRun) {
  std::string filter(70000, '\0');
  for (size_t i = 0; i < filter.size(); ++i) filter[i] = static_cast<char>(i * 31);
  WriteFile(program / "filter.so", "old filter");
  std::filesystem::permissions(program / "filter.so", std::filesystem::perms(0755));
  std::string listing = Offer("filter.so", filter) + Offer("words.txt", "new words\r\n") +
                        Offer("../escaped.txt", "outside") + "<END>\r\n";
  ServeListing(listing);

  ProgramRun first = Run();

  EXPECT_EQ(first.exitCode, 0) << first.errors;
  EXPECT_THAT(server.Paths(), ElementsAre("/list.txt", "/list.txt.sig", "/files/words.txt", "/files/filter.so"));
  EXPECT_EQ(ReadFile(Held("filter.so")), filter);
  EXPECT_EQ(ModifiedAt(Held("filter.so")), kDate);
  EXPECT_EQ(ReadFile(Held("words.txt")), "new words\r\n");
  EXPECT_EQ(ReadFile(program / "updatefiles"), "Update");
  EXPECT_EQ(ReadFile(program / "filter.so"), "old filter");
  EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.",
                                 "Refused listed file '../escaped.txt': not a plain file name of the program folder.",
                                 "Creating 'holding' Folder", "New files have been downloaded. Ready to update program."));

  ProgramRun second = Run();

  EXPECT_EQ(second.exitCode, 0) << second.errors;
  EXPECT_EQ(ReadFile(program / "filter.so"), filter);
  EXPECT_EQ(Mode(program / "filter.so"), 0755u);
  // words.txt came first and used up ".old"; it had nothing to back up.
  EXPECT_EQ(ReadFile(program / "filter.ol1"), "old filter");
  EXPECT_EQ(ReadFile(program / "words.txt"), "new words\r\n");
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
  EXPECT_TRUE(std::filesystem::is_empty(program / "holding"));
  EXPECT_FALSE(std::filesystem::exists(temp / "escaped.txt"));
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(log.end() - 5, log.end()),
              ElementsAre(kSeparator, "Starting Update Check.",
                          "Refused listed file '../escaped.txt': not a plain file name of the program folder.",
                          "Updating program files.", "Program Update Complete."));
}

TEST_F(UpdateFlow, FaultyDownloadsFailVerification) {
  struct Case {
    const char* name;
    std::string served;
    const char* logged;
  };
  const std::string listed(5000, 'a');
  std::string wrong = listed;
  wrong[2500] = 'b';
  for (const Case& c : {Case{"short", listed.substr(0, 4000), "lib.so downloaded file size does not match."},
                        Case{"wrong checksum", wrong, "lib.so downloaded file checksum does not match."}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(program / "holding");
    std::filesystem::remove(program / "Updater.log");
    ServeListing(FileLine("lib.so", listed, kDate, "/files/lib.so") + "<END>\r\n");
    server.Serve("/files/lib.so", c.served);

    ProgramRun run = Run({"-loadinstall"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", "Creating 'holding' Folder", c.logged,
                                   "Update Failed. Files not downloaded properly."));
    EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
    EXPECT_FALSE(std::filesystem::exists(program / "lib.so"));
  }
}

TEST_F(UpdateFlow, ListingWithoutEnd) {
  ServeListing(Offer("lib.so", "library"));

  ProgramRun run = Run();

  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Log().back(), "Unable to read all commands from the server. Update aborting.");
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
}

TEST_F(UpdateFlow, ConnectionRefused) {
  int closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  Configure(closedPort);

  ProgramRun run = Run();

  std::string text = common::Format("Error %d Connecting to Server", ECONNREFUSED);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", text));
  // Without "-verbose" the message box is a line on stderr.
  EXPECT_THAT(run.errors, HasSubstr("Message: " + text));
}

// The listing names the updater itself: the running updater copies itself
// to updater2, starts the copy with -SelfUpdate and ends; the copy installs
// everything, the updater included.
TEST_F(UpdateFlow, UpdaterReplacesItselfThroughItsCopy) {
  std::filesystem::copy_file(UPDATER_PATH, program / "updater");
  std::filesystem::path installed = std::filesystem::canonical(program / "updater");
  std::string current = ReadFile(installed);
  std::string next = current + "\n# the next build\n";
  ServeListing(Offer("words.txt", "new words") + Offer("updater", next) + "<END>\r\n");

  ProgramRun first = Run({"-loadinstall"}, installed.string());

  EXPECT_EQ(first.exitCode, 0) << first.errors;
  std::filesystem::path copy = installed.parent_path() / "updater2";
  auto completed = [&] {
    std::vector<std::string> log = Log();
    return std::count(log.begin(), log.end(), "Program Update Complete.") == 1 && !ProgramRunning(copy);
  };
  ASSERT_TRUE(integration::WaitUntil(completed, kRunDeadline)) << ::testing::PrintToString(Log());

  EXPECT_EQ(ReadFile(program / "updater"), next);
  EXPECT_EQ(ReadFile(program / "updater.old"), current);
  EXPECT_EQ(ReadFile(program / "updater2"), current);
  EXPECT_EQ(ReadFile(program / "words.txt"), "new words");
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
  EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", "Creating 'holding' Folder",
                                 "New files have been downloaded. Ready to update program.",
                                 "Updating program files.",  // the first process stops here
                                 kSeparator, "Starting Update Check.", "Updating program files.",
                                 "Program Update Complete."));

  // The installed updater is whole and runs: it finds itself current.
  ProgramRun again = Run({}, installed.string());
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(Log().back(), "No Update Necessary at this time.");
}

}  // namespace
}  // namespace sorvane::updater::test
