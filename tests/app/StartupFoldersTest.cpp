/*
 * Runs PrepareFolders against a scratch data folder with a scripted user interface. It checks
 * which boxes appear, when the options dialog is offered, and whether the quarantine and attach
 * folders end up as directories. The quarantine folder is checked first; when a check fails the
 * options dialog is shown, and after the dialog changes something the checks run again. The last
 * test checks the folders' permission bits under a usual umask.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/StartupFolders.h"
#include "common/BoxKind.h"
#include "support/DataFolder.h"
#include "support/Files.h"

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;

// Answers every question with `answer`, remembers the boxes, and lets the
// options dialog change the configuration once when `fix` is given.
class ScriptedUi : public UserInterface {
 public:
  void ShowAccountStatus(const std::string&, const std::string&, model::AccountState) override {}
  void SetProgress(int) override {}
  void SetStatusLine(const std::string&) override {}
  void SetListChanged() override {}
  // Gives the message back as the formatted text.
  std::string ReportError(const std::string& message, int, const std::string&) override { return message; }
  common::BoxAnswer ShowAppMessage(const std::string& text, const std::string&, common::BoxKind kind) override {
    boxes.push_back(text);
    // Only yes/no questions take the scripted answer; any other box answers Ok.
    return kind.buttons == common::BoxButtons::YesNo ? answer : common::BoxAnswer::Ok;
  }
  // Applies the fix only once and then clears it, so a second failure gets false and
  // PrepareFolders stops asking.
  bool EditOptions() override {
    ++optionsShown;
    if (!fix) return false;
    fix();
    fix = nullptr;
    return true;
  }

  common::BoxAnswer answer = common::BoxAnswer::No;
  std::function<void()> fix;
  std::vector<std::string> boxes;
  int optionsShown = 0;
};

// These texts are compared exactly with what PrepareFolders shows, down to spaces and newlines.
const char* const kNotSpecified = "Quarantine Path not specified";
const char* const kIsAFile =
    "Quarantine Path is not a valid directory.\nPlease specify a valid folder, or turn off quarantine.";
const char* const kCreate = "Quarantine Directory does not exist.\nCreate?";
const char* const kRefused =
    "Quarantine Path is not a valid directory. \nPlease specify a valid folder, or turn off quarantine.";
const char* const kCreateFailed = "Error Creating Quarantine Directory";

TEST(StartupFoldersTest, QuarantineFolderChecks) {
  struct Case {
    const char* name;
    bool on;
    std::string path;
    common::BoxAnswer answer;
    bool ready;
    std::vector<std::string> boxes;
    bool created;
  } cases[] = {
      {"off: nothing checked", false, "", common::BoxAnswer::No, true, {}, false},
      {"empty path", true, "", common::BoxAnswer::No, false, {kNotSpecified}, false},
      {"a file", true, "file", common::BoxAnswer::Yes, false, {kIsAFile}, false},
      {"the default folder is made unasked", true, "Quarantine", common::BoxAnswer::No, true, {}, true},
      {"another folder: Yes creates it", true, "Kept", common::BoxAnswer::Yes, true, {kCreate}, true},
      {"another folder: No", true, "Kept", common::BoxAnswer::No, false, {kCreate, kRefused}, false},
      {"one level only", true, "a/b", common::BoxAnswer::Yes, false, {kCreate, kCreateFailed}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::DataFolder folder;
    test::WriteFile(folder / "file", "x");
    store::AppConfig config;
    config.quarantine = c.on;
    config.quarantinePath = c.path;
    ScriptedUi ui;
    ui.answer = c.answer;
    EXPECT_EQ(PrepareFolders(config, ui), c.ready);
    EXPECT_EQ(ui.boxes, c.boxes);
    // Each failing case offers the options dialog exactly once, and since there is no fix, its
    // false ends the run.
    EXPECT_EQ(ui.optionsShown, c.ready ? 0 : 1);
    if (!c.path.empty() && c.path != "file") {
      EXPECT_EQ(fs::is_directory(c.path), c.created);
    }
    // The attachment folder is checked once the quarantine folder passed.
    EXPECT_EQ(fs::is_directory("attach"), c.ready);
  }
}

TEST(StartupFoldersTest, TheOptionsDialogIsShownUntilTheFoldersPass) {
  test::DataFolder folder;
  test::WriteFile(folder / "attach", "not a folder");
  store::AppConfig config;
  config.quarantinePath = "";
  ScriptedUi ui;
  // The fix sets a path that passes and removes the file that blocks "attach", so the second pass
  // succeeds.
  ui.fix = [&] {
    config.quarantinePath = "Quarantine";
    fs::remove("attach");
  };
  EXPECT_TRUE(PrepareFolders(config, ui));
  EXPECT_EQ(ui.boxes, (std::vector<std::string>{kNotSpecified}));
  EXPECT_EQ(ui.optionsShown, 1);
  EXPECT_TRUE(fs::is_directory("Quarantine"));
  EXPECT_TRUE(fs::is_directory("attach"));

  // An attachment path that is a file, with the dialog left unchanged.
  fs::remove("attach");
  // This time "attach" is a file and there is no fix to remove it.
  test::WriteFile(folder / "attach", "not a folder");
  ScriptedUi unchanged;
  // Only the attachment box appears, and the result is still true.
  EXPECT_TRUE(PrepareFolders(config, unchanged));  // the quarantine folder itself is fine
  EXPECT_EQ(unchanged.boxes, (std::vector<std::string>{"Attachment Path is not a valid directory"}));
}

// Mail is kept in both: a folder an older version left open to others is
// closed, a new one is made closed.
TEST(StartupFoldersTest, TheFoldersArePrivate) {
  // Under umask 022 a new folder would get 0755, so 0700 shows that the permissions are set on
  // purpose.
  test::ScopedUmask usualUmask(022);
  test::DataFolder folder;
  fs::create_directory("Kept");
  // An existing folder left at 0755 must be narrowed to 0700 as well.
  fs::permissions("Kept", fs::perms(0755));
  store::AppConfig config;
  config.quarantinePath = "Kept";
  ScriptedUi ui;
  EXPECT_TRUE(PrepareFolders(config, ui));
  EXPECT_EQ(test::ModeOf("Kept"), 0700u);
  EXPECT_EQ(test::ModeOf("attach"), 0700u);
}

}  // namespace
}  // namespace sorvane::app
