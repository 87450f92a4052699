// The real updater program against a real update server on loopback, in a
// temporary program folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include <cerrno>
#include <functional>
#include <ostream>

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

// Limits each program run and the wait for the self-update copy. A run still going then counts as
// unfinished and fails Run's check.
constexpr auto kRunDeadline = 60s;
const std::time_t kDate = LocalTime(2026, 5, 6, 7, 8, 9);
constexpr const char* kSeparator = "=================";

class UpdateFlow : public ::testing::Test {
 public:
  void SetUp() override {
    // The server starts first, so its port is known when the config is written.
    ASSERT_TRUE(server.Start());
    std::filesystem::create_directory(program);
    Configure(server.port());
    WriteFile(program / "Updater.key", key.PublicPem());
  }

  void Configure(int port) {
    // Config lines are CRLF: host:port first, then the listing path.
    WriteFile(program / "Updater.cfg", "127.0.0.1:" + std::to_string(port) + "\r\n/list.txt\r\n");
  }
  // The listing and, at its path + ".sig", its signature.
  void ServeListing(const std::string& listing) {
    server.Serve("/list.txt", listing);
    // The signature covers exactly these bytes, so serving another /list.txt afterwards leaves a
    // signature that no longer matches.
    server.Serve("/list.txt.sig", key.Sign(listing));
  }
  // Serves a file at /files/<name> and returns its listing lines.
  std::string Offer(const std::string& name, const std::string& bytes) {
    server.Serve("/files/" + name, bytes);
    // The listing lines point at the same /files/ path that is served, dated kDate.
    return FileLine(name, bytes, kDate, "/files/" + name);
  }
  ProgramRun Run(const std::vector<std::string>& arguments = {}, const std::string& program = UPDATER_PATH) {
    // The parameter `program` is the executable, so the folder must be reached as this->program.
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

// Bytes and date match the listing, so only the listing and its signature are asked for, and no
// holding folder is made.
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
  // 31 is odd, so i * 31 taken as a byte runs through all 256 values, zeros included, across 70000
  // bytes. The transfer must therefore be binary-exact.
  for (size_t i = 0; i < filter.size(); ++i) filter[i] = static_cast<char>(i * 31);
  WriteFile(program / "filter.so", "old filter");
  // Mode 0755 on the old file is checked below on its replacement.
  std::filesystem::permissions(program / "filter.so", std::filesystem::perms(0755));
  std::string listing = Offer("filter.so", filter) + Offer("words.txt", "new words\r\n") +
                        Offer("../escaped.txt", "outside") + "<END>\r\n";
  ServeListing(listing);

  ProgramRun first = Run();

  EXPECT_EQ(first.exitCode, 0) << first.errors;
  // Files are fetched in reverse listing order. The refused name is never requested.
  EXPECT_THAT(server.Paths(), ElementsAre("/list.txt", "/list.txt.sig", "/files/words.txt", "/files/filter.so"));
  EXPECT_EQ(ReadFile(Held("filter.so")), filter);
  EXPECT_EQ(ModifiedAt(Held("filter.so")), kDate);
  EXPECT_EQ(ReadFile(Held("words.txt")), "new words\r\n");
  EXPECT_EQ(ReadFile(program / "updatefiles"), "Update");
  // The first run without -loadinstall only downloads and leaves the live file alone.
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
  // Installing empties holding/ but keeps the folder itself.
  EXPECT_TRUE(std::filesystem::is_empty(program / "holding"));
  EXPECT_FALSE(std::filesystem::exists(temp / "escaped.txt"));
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(log.end() - 5, log.end()),
              ElementsAre(kSeparator, "Starting Update Check.",
                          "Refused listed file '../escaped.txt': not a plain file name of the program folder.",
                          "Updating program files.", "Program Update Complete."));
}

// Each case serves a different body for the same 5000 listed bytes and expects a particular
// verification failure in the log.
TEST_F(UpdateFlow, FaultyDownloadsFailVerification) {
  struct Case {
    const char* name;
    std::string served;
    bool endless;  // `served` over and over
    const char* logged;
  };
  const std::string listed(5000, 'a');
  std::string wrong = listed;
  // One byte changed in the middle keeps the size but changes the byte sum.
  wrong[2500] = 'b';
  // The same size and byte sum: only the SHA-256 tells it from the listed file.
  std::string swapped = listed;
  swapped[0] = 'b';
  // 'b' is one above 'a' and '`' one below, so the two changes cancel in the sum.
  swapped[1] = '`';
  const Case cases[] = {
      {"short", listed.substr(0, 4000), false, "lib.so downloaded file size does not match."},
      {"wrong checksum", wrong, false, "lib.so downloaded file checksum does not match."},
      {"wrong SHA-256", swapped, false, "lib.so downloaded file SHA-256 does not match."},
      {"endless body", "b", true, "lib.so downloaded file checksum does not match."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(program / "holding");
    std::filesystem::remove(program / "Updater.log");
    ServeListing(FileLine("lib.so", listed, kDate, "/files/lib.so") + "<END>\r\n");
    // The endless case repeats "b" with no end, so only the listed size can stop the download, and
    // 5000 'b's fail the sum.
    if (c.endless) {
      server.ServeEndless("/files/lib.so", c.served);
    } else {
      server.Serve("/files/lib.so", c.served);
    }

    // -loadinstall asks for installing too, so the absence of lib.so below shows that failed
    // verification stops the install.
    ProgramRun run = Run({"-loadinstall"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", "Creating 'holding' Folder", c.logged,
                                   "Update Failed. Files not downloaded properly."));
    // Even the endless body is cut at the listed 5000 bytes.
    EXPECT_LE(std::filesystem::file_size(Held("lib.so")), listed.size()) << "never more than the listed size";
    EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
    EXPECT_FALSE(std::filesystem::exists(program / "lib.so"));
  }
}

// A listing that cannot be trusted, or that asks for too much: the check
// ends with the reason in the log, before anything is downloaded.
class RefusedListing;

// One row of the table. `arrange` runs inside the test, after the old lib.so is written, and
// `logged` is the only log line after the check starts.
struct Refusal {
  const char* name;
  std::function<void(RefusedListing& flow)> arrange;  // what the program folder and the server hold
  std::string logged;
};

// gtest prints a failing parameter with this, so only the row's name appears.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// Listing() serves lib.so and signs nothing. Each row decides whether and how the listing is
// signed.
class RefusedListing : public UpdateFlow, public ::testing::WithParamInterface<Refusal> {
 public:
  // A listing that would replace lib.so, its file served.
  std::string Listing() { return Offer("lib.so", "new library") + "<END>\r\n"; }
};

TEST_P(RefusedListing, NothingIsDownloadedOrInstalled) {
  WriteFile(program / "lib.so", "old library");
  // The row sets up the key, the listing and its signature.
  GetParam().arrange(*this);

  ProgramRun run = Run({"-loadinstall"});

  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", GetParam().logged));
  EXPECT_THAT(server.Paths(), Not(Contains("/files/lib.so")));
  EXPECT_FALSE(std::filesystem::exists(program / "holding"));
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
  EXPECT_EQ(ReadFile(program / "lib.so"), "old library");
}

// Shared by the rows with a wrong key, a wrong listing and an overlong signature.
const std::string kNoMatch = "The listing's signature does not match the listing and the trusted key. Update aborting.";

// A listed size the updater never accepts; the file itself has no end.
void ServeListedSize(RefusedListing& flow, const char* size) {
  // The size goes in as text, so values no integer check would pass reach the parser. The SHA-256
  // line is for empty bytes, and the file never ends. As the huge-size row shows, 99999999999 is
  // logged as 2147483647, the largest 32-bit int.
  flow.ServeListing(common::Format("<FILE: \"lib.so\" %s 0 %s /files/lib.so>\r\n", size, ListingDate(kDate).c_str()) +
                    Sha256Line("lib.so", "") + "<END>\r\n");
  flow.server.ServeEndless("/files/lib.so", "x");
}

// The endless listing repeats a 4096-byte line, so it passes the 1048576-byte cap after 256 of
// them. The million empty lines stay under that cap but pass the 10000-line limit.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedListing,
    ::testing::Values(
        Refusal{"no-trusted-key",
                [](RefusedListing& f) {
                  f.ServeListing(f.Listing());
                  // The listing is validly signed, but there is no key to check it against.
                  std::filesystem::remove(f.program / "Updater.key");
                },
                "The trusted key 'Updater.key' is missing, so no listing can be verified. Update aborting."},
        Refusal{"unusable-trusted-key",
                [](RefusedListing& f) {
                  f.ServeListing(f.Listing());
                  // PEM armor around a body too short to be any key.
                  WriteFile(f.program / "Updater.key", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
                },
                "The trusted key 'Updater.key' is not an Ed25519 public key in PEM form. Update aborting."},
        Refusal{"no-signature", [](RefusedListing& f) { f.server.Serve("/list.txt", f.Listing()); },
                "The listing's signature '/list.txt.sig' is missing. Update aborting."},
        Refusal{"signature-by-another-key",
                [](RefusedListing& f) {
                  std::string listing = f.Listing();
                  f.server.Serve("/list.txt", listing);
                  // A fresh key pair, so the signature is well formed but made by a key the
                  // program folder does not trust.
                  f.server.Serve("/list.txt.sig", SigningKey().Sign(listing));
                },
                kNoMatch},
        Refusal{"signature-of-another-listing",
                [](RefusedListing& f) {
                  f.ServeListing(f.Offer("lib.so", "the library signed for") + "<END>\r\n");
                  // The signature stays the one for the first listing, while /list.txt now serves
                  // another.
                  f.server.Serve("/list.txt", f.Listing());
                },
                kNoMatch},
        // Its first 64 bytes are the right signature: only the whole reply counts.
        Refusal{"endless-signature",
                [](RefusedListing& f) {
                  std::string listing = f.Listing();
                  f.server.Serve("/list.txt", listing);
                  // The correct signature repeated with no end.
                  f.server.ServeEndless("/list.txt.sig", f.key.Sign(listing));
                },
                kNoMatch},
        Refusal{"no-sha256-line",
                [](RefusedListing& f) {
                  f.server.Serve("/files/lib.so", "new library");
                  // The file line is served without any SHA256 line for lib.so.
                  f.ServeListing(BareFileLine("lib.so", "new library", kDate, "/files/lib.so") + "<END>\r\n");
                },
                "Listed file 'lib.so' has no valid SHA256 line. Update aborting."},
        Refusal{"negative-size", [](RefusedListing& f) { ServeListedSize(f, "-5"); },
                "Listed file 'lib.so' has the size -5, outside 0 to 268435456 bytes. Update aborting."},
        Refusal{"huge-size", [](RefusedListing& f) { ServeListedSize(f, "99999999999"); },
                "Listed file 'lib.so' has the size 2147483647, outside 0 to 268435456 bytes. Update aborting."},
        Refusal{"endless-listing",
                [](RefusedListing& f) { f.server.ServeEndless("/list.txt", std::string(4095, 'x') + "\n"); },
                "The listing is longer than 1048576 bytes. Update aborting."},
        // Empty lines: a million of them fit under the byte cap.
        Refusal{"million-line-listing", [](RefusedListing& f) { f.ServeListing(std::string(1000000, '\n')); },
                "The listing has more than 10000 lines. Update aborting."}),
    [](const auto& info) {
      // gtest test names allow only letters, digits and underscores, so each '-' in a row name
      // becomes '_'.
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

// The listing is signed but has no "<END>", so the check aborts and leaves no marker.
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
    // Listening on port 0 picks a free port. Closing the probe at the end of this scope leaves
    // that port with no listener, so the connect is refused.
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
  // The updater runs from inside the program folder, and the listing names it as "updater", so it
  // has to replace itself.
  std::filesystem::copy_file(UPDATER_PATH, program / "updater");
  std::filesystem::path installed = std::filesystem::canonical(program / "updater");
  std::string current = ReadFile(installed);
  // The trailing text makes the served updater differ from the installed one, so it is fetched.
  std::string next = current + "\n# the next build\n";
  ServeListing(Offer("words.txt", "new words") + Offer("updater", next) + "<END>\r\n");

  // The first process downloads, starts updater2 detached and ends with 0, so the rest of the
  // update happens after Run returns.
  ProgramRun first = Run({"-loadinstall"}, installed.string());

  EXPECT_EQ(first.exitCode, 0) << first.errors;
  std::filesystem::path copy = installed.parent_path() / "updater2";
  // Done when exactly one completion is logged and the detached copy has exited.
  auto completed = [&] {
    std::vector<std::string> log = Log();
    return std::count(log.begin(), log.end(), "Program Update Complete.") == 1 && !ProgramRunning(copy);
  };
  ASSERT_TRUE(integration::WaitUntil(completed, kRunDeadline)) << ::testing::PrintToString(Log());

  EXPECT_EQ(ReadFile(program / "updater"), next);
  // The replaced updater was backed up as updater.old, and updater2 is left as the copy of the old
  // build.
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
  // A third run from the replaced file finds every listed file current.
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(Log().back(), "No Update Necessary at this time.");
}

}  // namespace
}  // namespace sorvane::updater::test
