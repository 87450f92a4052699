// The update check against a server played in memory: requests, downloads,
// verification, outcomes and the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "common/TextUtil.h"
#include "support/ScratchFolder.h"
#include "updater/Listing.h"
#include "updater/ScriptedUpdaterHost.h"
#include "updater/SigningKey.h"
#include "updater/UpdateLimits.h"
#include "updater/UpdaterApp.h"
#include "updater/UpdaterFiles.h"

namespace sorvane::updater::test {
namespace {

using ::sorvane::test::ScratchFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Files written with this date and the bytes FileLine lists count as current, so only differing
// files get fetched.
const std::time_t kDate = LocalTime(2026, 3, 14, 9, 26, 53);
constexpr const char* kSeparator = "=================";
constexpr const char* kListing = "/list.txt";
constexpr const char* kSignature = "/list.txt.sig";

// The listing line for a file with these bytes, fetched from /f/<name>.
std::string FileLine(const std::string& name, const std::string& bytes, std::time_t date = kDate) {
  // Points each listed file at /f/<name>, the same path that Serve below answers.
  return test::FileLine(name, bytes, date, "/f/" + name);
}

// Records every call of the dialog in order, so a test can compare the whole sequence of statuses,
// percentages and captions.
class RecordingView : public ProgressView {
 public:
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void SetButtonCaption(const std::string& caption) override { captions.push_back(caption); }
  std::vector<std::string> statuses;
  std::vector<int> progress;
  std::vector<std::string> captions;
};

// Each test gets a fresh scratch folder holding a program folder, a config naming host:port and
// the listing path on CRLF lines, and the public half of `key` as the trusted key.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(program);
    WriteFile(program / "Updater.cfg", "updates.example:8080\r\n/list.txt\r\n");
    WriteFile(program / "Updater.key", key.PublicPem());
  }

  // With no view the app runs without a dialog. `host` belongs to the fixture, so its records stay
  // readable after the app ends.
  std::unique_ptr<UpdaterApp> MakeApp(UpdaterFlags flags = {}, ProgressView* view = nullptr) {
    UpdaterSettings settings;
    settings.folder = program;
    settings.flags = flags;
    settings.executable = program / "updater";
    return std::make_unique<UpdaterApp>(settings, host, view);
  }
  std::unique_ptr<UpdaterApp> Run(UpdaterFlags flags = {}) {
    auto app = MakeApp(flags);
    app->Run();
    return app;
  }
  // Replies with the body and then closes, since Reply's close defaults to true.
  void Serve(const std::string& name, const std::string& bytes) { host.replies["/f/" + name] = {bytes}; }
  // The listing and its signature.
  void ServeListing(const std::string& listing) {
    host.replies[kListing] = {listing};
    // The signature covers exactly these listing bytes, so any later change to replies[kListing]
    // needs another ServeListing, or the check refuses the listing.
    host.replies[kSignature] = {key.Sign(listing)};
  }
  std::vector<std::string> Log() const { return LogMessages(program / "Updater.log"); }
  // Downloads are held under holding/ with ".bin" appended, apart from the live files.
  std::filesystem::path Held(const std::string& name) const { return program / "holding" / (name + ".bin"); }

  ScratchFolder temp;
  std::filesystem::path program = temp / "program";
  ScriptedUpdaterHost host;
  SigningKey key;
};

class UpdateCheckReads : public UpdateCheck, public ::testing::WithParamInterface<size_t> {};

TEST_P(UpdateCheckReads, FetchesWhatDiffersInReverseListingOrder) {
  // Parameter 0 hands over as many bytes as asked, while 1 and 5 split every reply at every or
  // every fifth byte, so parsing and downloading must not depend on where reads end.
  host.readChunk = GetParam();
  // current.txt matches in bytes and date, so it is skipped. redated.txt has the same bytes a
  // minute later, so it is fetched. resized.txt differs in size, so it is fetched. ready.txt is
  // already held with the listed bytes and date, so it is skipped. missing.txt does not exist, so
  // it is fetched.
  WriteFile(program / "current.txt", "same", kDate);
  WriteFile(program / "redated.txt", "same bytes", kDate + 60);
  WriteFile(program / "resized.txt", "old", kDate);
  WriteFile(Held("ready.txt"), "held already", kDate);
  ServeListing(FileLine("current.txt", "same") + FileLine("redated.txt", "same bytes") +
               FileLine("resized.txt", "new content") + FileLine("ready.txt", "held already") +
               FileLine("missing.txt", std::string(3000, '\xE9')) + "<END>\r\n");
  Serve("redated.txt", "same bytes");
  Serve("resized.txt", "new content");
  Serve("missing.txt", std::string(3000, '\xE9'));

  auto app = Run();

  EXPECT_EQ(app->outcome(), UpdateOutcome::kFilesReady);
  ASSERT_FALSE(host.requests.empty());
  EXPECT_EQ(host.requests[0], "GET http://updates.example:8080/list.txt\r\n\r\n");
  // Listing, then signature, then the needed files from the last listed to the first.
  EXPECT_THAT(host.paths, ElementsAre(kListing, kSignature, "/f/missing.txt", "/f/resized.txt", "/f/redated.txt"));
  EXPECT_EQ(ReadFile(Held("missing.txt")), std::string(3000, '\xE9'));
  EXPECT_EQ(ReadFile(Held("resized.txt")), "new content");
  // Every held file carries the listed date, even redated.txt, whose bytes did not change.
  for (const char* name : {"missing.txt", "resized.txt", "redated.txt"}) EXPECT_EQ(ModifiedAt(Held(name)), kDate);
  EXPECT_EQ(ReadFile(program / "resized.txt"), "old");  // nothing installed without -loadinstall
  // The marker that a later check reads to install the held files.
  EXPECT_EQ(ReadFile(program / "updatefiles"), "Update");
  EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.",
                                 "New files have been downloaded. Ready to update program."));
}

// 0 means whole reads; 1 and 5 mean byte-by-byte and five-byte reads.
INSTANTIATE_TEST_SUITE_P(ReadSizes, UpdateCheckReads, ::testing::Values(0, 1, 5));

TEST_F(UpdateCheck, NothingToDoAfterTheSelfUpdatePause) {
  WriteFile(program / "a.dll", "same", kDate);
  ServeListing(FileLine("a.dll", "same") + "<END>\r\n");
  UpdaterFlags flags;
  // The self-update run first pauses 500 ms. The host records the pause instead of sleeping.
  flags.selfUpdate = true;

  auto app = Run(flags);

  EXPECT_EQ(app->outcome(), UpdateOutcome::kNoUpdate);
  EXPECT_THAT(host.pauses, ElementsAre(std::chrono::milliseconds(500)));
  EXPECT_THAT(host.paths, ElementsAre(kListing, kSignature));
  EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", "No Update Necessary at this time."));
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
}

TEST_F(UpdateCheck, VerificationNamesTheFaultyDownload) {
  struct Case {
    const char* name;
    std::string served;
    const char* logged;
  };
  // Both served bodies fail against these ten listed bytes: "short" has only five, and "corrupt"
  // keeps the size but changes the last byte.
  const std::string listed = "0123456789";
  for (const Case& c : {Case{"short", "01234", "a.dll downloaded file size does not match."},
                        Case{"corrupt", "0123456780", "a.dll downloaded file checksum does not match."}}) {
    SCOPED_TRACE(c.name);
    // Holding and log are cleared so each case starts from nothing and its log is compared from
    // the separator on.
    std::filesystem::remove_all(program / "holding");
    std::filesystem::remove(program / "Updater.log");
    ServeListing(FileLine("a.dll", listed) + "<END>\r\n");
    Serve("a.dll", c.served);

    auto app = Run();

    EXPECT_EQ(app->outcome(), UpdateOutcome::kFailed);
    EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", "Creating 'holding' Folder", c.logged,
                                   "Update Failed. Files not downloaded properly."));
    EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
  }
}

TEST_F(UpdateCheck, DownloadThatCannotBeCreatedFailsVerification) {
  // A plain file takes the folder's path, so creating holding/ fails. The check still goes on to
  // verification, which reports the file it could not create.
  WriteFile(program / "holding", "a file where the folder should be");
  ServeListing(FileLine("a.dll", "bytes") + "<END>\r\n");
  Serve("a.dll", "bytes");

  auto app = Run();

  EXPECT_EQ(app->outcome(), UpdateOutcome::kFailed);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[2], "Creating 'holding' Folder");
  EXPECT_THAT(log[3], StartsWith("Unable to create 'holding' Folder "));
  EXPECT_EQ(log[4], "Could not create 'holding/a.dll.bin'");
  EXPECT_EQ(log[5], "Update Failed. Files not downloaded properly.");
  EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
}

TEST_F(UpdateCheck, ConnectionFailures) {
  const std::string unable = "Unable to Connect to Update Server\nCheck your settings and your internet connection.";
  struct Case {
    const char* name;
    const char* config;  // nullptr: no Updater.cfg
    int atOnce;
    int later;
    std::string text;
    const char* caption;
    UpdateOutcome outcome;
  };
  // A missing config, or a port above 65535, fails before any connect. EINVAL at once gets the
  // generic text. ECONNREFUSED at once names the "Update Server". The same error reported later
  // through OnConnect says "Server", uses the caption "Message" and ends as cancelled.
  const Case cases[] = {
      {"no-config", nullptr, 0, 0, unable, "Error", UpdateOutcome::kConnectFailed},
      {"bad-port", "updates.example:99999\r\n/list.txt\r\n", 0, 0, unable, "Error", UpdateOutcome::kConnectFailed},
      {"invalid-at-once", "h\r\n/l\r\n", EINVAL, 0, unable, "Error", UpdateOutcome::kConnectFailed},
      {"refused-at-once", "h\r\n/l\r\n", ECONNREFUSED, 0,
       common::Format("Error %d Connecting to Update Server", ECONNREFUSED), "Error", UpdateOutcome::kConnectFailed},
      {"refused-later", "h\r\n/l\r\n", 0, ECONNREFUSED, common::Format("Error %d Connecting to Server", ECONNREFUSED),
       "Message", UpdateOutcome::kCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(program / "Updater.log");
    std::filesystem::remove(program / "Updater.cfg");
    if (c.config) WriteFile(program / "Updater.cfg", c.config);
    // A fresh host per case, so failure settings, messages and requests from the previous case
    // cannot leak into this one.
    host = ScriptedUpdaterHost{};
    host.connectFailsAtOnce = c.atOnce;
    host.connectFailsLater = c.later;

    auto app = Run();

    EXPECT_EQ(app->outcome(), c.outcome);
    EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", c.text));
    EXPECT_THAT(host.messages, ElementsAre(std::make_pair(std::string(c.caption), c.text)));
    EXPECT_THAT(host.requests, IsEmpty());
  }
}

TEST_F(UpdateCheck, CancelWhileTheListingIsRead) {
  ServeListing(FileLine("a.dll", "bytes") + "<END>\r\n");
  auto app = MakeApp();
  // onRequest fires once the listing request is recorded, so the cancel lands before any reply is
  // read.
  host.onRequest = [&app](const std::string&) { app->Cancel(); };

  app->Run();

  EXPECT_EQ(app->outcome(), UpdateOutcome::kCancelled);
  EXPECT_THAT(host.messages, ElementsAre(std::make_pair(std::string("Message"), std::string("Update Cancelled"))));
  // Cancelled before the reply, the check never asks for the signature or the file.
  EXPECT_THAT(host.paths, ElementsAre(kListing));
  EXPECT_FALSE(std::filesystem::exists(Held("a.dll")));
}

// Without "<END>" the listing may be cut anywhere: the check never reports
// success, not even "No Update Necessary".
TEST_F(UpdateCheck, ListingWithoutEndAborts) {
  for (bool fileNeeded : {true, false}) {
    SCOPED_TRACE(fileNeeded ? "a file is needed" : "every listed file is current");
    // The whole folder is rebuilt so that a.dll from the current-file case cannot be left over for
    // the next.
    std::filesystem::remove_all(program);
    // No port in the config, so the request line carries none either.
    WriteFile(program / "Updater.cfg", "updates.example\r\n/list.txt\r\n");
    WriteFile(program / "Updater.key", key.PublicPem());
    if (!fileNeeded) WriteFile(program / "a.dll", "bytes", kDate);
    host = ScriptedUpdaterHost{};
    // The listing stops inside a second file line and has no "<END>".
    ServeListing(FileLine("a.dll", "bytes") + "<FILE: \"b.dll\" 12");
    Serve("a.dll", "bytes");

    auto app = Run();

    EXPECT_EQ(app->outcome(), UpdateOutcome::kAborted);
    EXPECT_EQ(Log().back(), "Unable to read all commands from the server. Update aborting.");
    EXPECT_EQ(host.requests[0], "GET http://updates.example/list.txt\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(program / "updatefiles"));
  }
}

TEST_F(UpdateCheck, NamesOutsideTheProgramFolderAreRefused) {
  // A parent path, an absolute path, a subfolder, ".." alone, and a backslash: each is logged as
  // refused and never fetched.
  const char* hostile[] = {"../escape.txt", "/tmp/absolute.txt", "sub/file.txt", "..", "back\\slash.txt"};
  std::string listing;
  for (const char* name : hostile) listing += FileLine(name, "evil");
  ServeListing(listing + FileLine("ok.txt", "fine") + "<END>\r\n");
  for (const char* name : hostile) Serve(name, "evil");
  Serve("ok.txt", "fine");

  auto app = Run();

  EXPECT_EQ(app->outcome(), UpdateOutcome::kFilesReady);
  EXPECT_THAT(host.paths, ElementsAre(kListing, kSignature, "/f/ok.txt"));
  std::vector<std::string> log = Log();
  for (const char* name : hostile) {
    std::string refused = "Refused listed file '" + std::string(name) + "': not a plain file name of the program folder.";
    EXPECT_NE(std::find(log.begin(), log.end(), refused), log.end()) << refused;
  }
  // escape.txt would land beside the program folder if "../escape.txt" had been followed.
  EXPECT_FALSE(std::filesystem::exists(temp / "escape.txt"));
  std::vector<std::string> held;
  for (const auto& entry : std::filesystem::directory_iterator(program / "holding"))
    held.push_back(entry.path().filename().string());
  EXPECT_THAT(held, ElementsAre("ok.txt.bin"));
}

// A server that keeps the connection open and sends on: the download ends
// by itself once the listed size has arrived, and keeps no byte more.
TEST_F(UpdateCheck, DownloadEndsAtTheListedSize) {
  ServeListing(FileLine("a.dll", "0123456789") + "<END>\r\n");
  // close = false: the reply is 19 bytes and the connection stays open, so the download has to
  // stop itself at the 10 listed bytes rather than wait for a close that never comes.
  host.replies["/f/a.dll"] = {"0123456789 and more", false};

  auto app = Run();

  EXPECT_EQ(app->outcome(), UpdateOutcome::kFilesReady);
  EXPECT_EQ(ReadFile(Held("a.dll")), "0123456789");
  EXPECT_EQ(ModifiedAt(Held("a.dll")), kDate);
}

// The listing's bounds hold at their exact values, however the bytes arrive.
TEST_F(UpdateCheck, ListingBoundsHoldExactly) {
  const std::string end = "<END>\r\n";
  const std::string noUpdate = "No Update Necessary at this time.";
  struct Case {
    const char* name;
    std::string listing;
    std::string logged;
  };
  // "<END>\r\n" is 7 bytes, so the first listing is (cap - 8) x's + "\n" + 7 = exactly the
  // 1048576-byte cap the log names, and one more x exceeds it by one. kMaxListingLines - 1 empty
  // lines plus the "<END>" line make exactly 10000 lines, and one more makes 10001.
  const Case cases[] = {
      {"bytes-at-the-cap", std::string(kMaxListingBytes - end.size() - 1, 'x') + "\n" + end, noUpdate},
      {"one-byte-over", std::string(kMaxListingBytes - end.size(), 'x') + "\n" + end,
       "The listing is longer than 1048576 bytes. Update aborting."},
      {"lines-at-the-cap", std::string(kMaxListingLines - 1, '\n') + end, noUpdate},
      {"one-line-over", std::string(kMaxListingLines, '\n') + end,
       "The listing has more than 10000 lines. Update aborting."},
  };
  // 0 reads each reply whole, while 1000 splits it so the cap is crossed in the middle of a read.
  for (size_t chunk : {size_t{0}, size_t{1000}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " read in pieces of " + std::to_string(chunk));
      std::filesystem::remove(program / "Updater.log");
      host = ScriptedUpdaterHost{};
      host.readChunk = chunk;
      ServeListing(c.listing);

      auto app = Run();

      EXPECT_THAT(Log(), ElementsAre(kSeparator, "Starting Update Check.", c.logged));
    }
  }
}

// A listed empty file arrives as no bytes at all; it is still written, or the
// update could never verify.
TEST_F(UpdateCheck, ListedEmptyFileIsWritten) {
  // A zero-length file: its held copy must still exist with size 0 and the listed date.
  ServeListing(FileLine("empty.cfg", "") + "<END>\r\n");
  Serve("empty.cfg", "");

  auto app = Run();

  EXPECT_EQ(app->outcome(), UpdateOutcome::kFilesReady);
  ASSERT_TRUE(std::filesystem::exists(Held("empty.cfg")));
  EXPECT_EQ(std::filesystem::file_size(Held("empty.cfg")), 0u);
  EXPECT_EQ(ModifiedAt(Held("empty.cfg")), kDate);
}

TEST_F(UpdateCheck, VerboseDialogFollowsTheCheckAndEnterRunsItAgain) {
  // 64-byte reads deliver the 200-byte file as 64, 128, 192 and 200 bytes, which is 32, 64, 96 and
  // 100 percent.
  host.readChunk = 64;
  std::string bytes(200, 'x');
  ServeListing(FileLine("a.dll", bytes) + "<END>\r\n");
  Serve("a.dll", bytes);
  RecordingView view;
  UpdaterFlags flags;
  flags.verbose = true;
  auto app = MakeApp(flags, &view);
  int idle = 0;
  // The first idle wait plays the Enter key and starts a second check. The next idle wait cancels,
  // which ends Run.
  host.whenIdle = [&] { ++idle == 1 ? app->RequestCheck() : app->Cancel(); };

  app->Run();

  EXPECT_THAT(view.statuses, ElementsAre("Starting Update Check.", "Creating 'holding' Folder", "Downloading a.dll",
                                         "New files have been downloaded. Ready to update program.",
                                         // Enter: the second check finds the marker and installs
                                         "Starting Update Check.", "Updating program files.",
                                         "Program Update Complete."));
  // Every request (listing, signature, file) starts at 0.
  EXPECT_THAT(view.progress, ElementsAre(0, 0, 0, 32, 64, 96, 100, 100, 0, 0, 100));
  // Each finished check sets the button to "Close".
  EXPECT_THAT(view.captions, ElementsAre("Close", "Close"));
  // The second check installed the held file over the live one.
  EXPECT_EQ(ReadFile(program / "a.dll"), bytes);
}

}  // namespace
}  // namespace sorvane::updater::test
