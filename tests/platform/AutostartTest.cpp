/*
 * Tests the desktop autostart entry against a scratch XDG_CONFIG_HOME. Switching
 * start-with-desktop on must write an entry whose Exec value, split the way a desktop splits it,
 * gives back exactly the program path and "-minimized", and which desktop-file-validate accepts;
 * switching off removes it. Paths that cannot be written into an entry are refused, and
 * StartsWithDesktop reports off for a hidden entry or an empty command. DesktopArguments and
 * ExecValue read the written file back without using the code under test.
 */
#include "platform/Autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/ProgramOutput.h"
#include "support/ScratchFolder.h"

namespace sorvane::platform {
namespace {

// The arguments of an Exec value as the desktop reads them: the value's own
// escapes first ("\\" is a backslash, "\s" a blank), then double quotes
// group an argument and, inside them, a backslash escapes `"`, `` ` ``, `$`
// and `\`; "%%" is "%".
std::vector<std::string> DesktopArguments(const std::string& value) {
  // First pass undoes the value-level escapes, so "a\sb" becomes "a b"; a backslash before any
  // other character yields that character, and a backslash that ends the value is kept.
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else {
      text += value[i];
    }
  }
  std::vector<std::string> arguments;
  std::string current;
  // started marks that an argument has begun even when it is still empty, so a quoted "" still
  // yields an empty argument.
  bool started = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes only these four characters can be escaped; any other backslash stays as it
      // is, so "a\b" in quotes gives a\b.
      if (c == '\\' && i + 1 < text.size() && std::string("\"`$\\").find(text[i + 1]) != std::string::npos) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == ' ') {
      if (started) arguments.push_back(current);
      current.clear();
      started = false;
    } else {
      started = true;
      if (c == '"') {
        quoted = true;
      } else {
        current += c;
      }
    }
  }
  // The last argument has no space after it, so it is added here.
  if (started) arguments.push_back(current);
  // "%%" becomes "%" after splitting; the search resumes one past the kept "%", so "%%%%" becomes
  // "%%".
  for (std::string& argument : arguments)
    for (size_t at = argument.find("%%"); at != std::string::npos; at = argument.find("%%", at + 1))
      argument.erase(at, 1);
  return arguments;
}

// Returns the value of the first Exec key that follows a newline, up to the next newline or the
// end; empty when there is none.
std::string ExecValue(const std::string& entry) {
  const size_t at = entry.find("\nExec=");
  if (at == std::string::npos) return {};
  const size_t start = at + 6;
  return entry.substr(start, entry.find('\n', start) - start);
}

class AutostartTest : public ::testing::Test {
 protected:
  // config is built before this body runs, so its path exists when the entry location is pointed
  // at it.
  AutostartTest() { ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
  ~AutostartTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

  test::ScratchFolder config;
  std::string error;
};

// "Start with the desktop" writes an entry that the desktop runs at log-in:
// the program's path as one argument whatever it holds, then "-minimized".
TEST_F(AutostartTest, OnWritesAValidEntryThatStartsTheProgramMinimizedOffRemovesIt) {
  // The entry lives in autostart/ under XDG_CONFIG_HOME with a fixed file name.
  EXPECT_EQ(AutostartEntryPath(), config.path() / "autostart/org.sorvane.Voravovi.desktop");
  EXPECT_FALSE(StartsWithDesktop());
  // The second path mixes spaces, double quotes, $, backtick, %, backslash, # and single quotes,
  // each of which must survive both parsing passes.
  for (const std::string program : {"/usr/bin/SorvaneVoravovi",
                                    "/home/ann/My Programs/Sorvane \"new\" $HOME `id` 100% back\\slash #1 (x) 'q'"}) {
    ASSERT_TRUE(SetStartWithDesktop(true, program, error)) << error;
    EXPECT_TRUE(StartsWithDesktop());
    const std::string entry = test::ReadFile(AutostartEntryPath());
    EXPECT_EQ(DesktopArguments(ExecValue(entry)), (std::vector<std::string>{program, "-minimized"})) << entry;
    // DESKTOP_FILE_VALIDATE names the validator program; its exit code 0 means the entry is valid.
    const test::ProgramOutput check = test::RunCommand({DESKTOP_FILE_VALIDATE, AutostartEntryPath().string()});
    EXPECT_EQ(check.code, 0) << "desktop-file-validate (scripts/deps.sh installs it):\n" << check.out << check.err;
  }

  ASSERT_TRUE(SetStartWithDesktop(false, "", error)) << error;
  EXPECT_FALSE(test::Exists(AutostartEntryPath()));
  EXPECT_FALSE(StartsWithDesktop());
  // Switching off when no entry exists must still report success.
  EXPECT_TRUE(SetStartWithDesktop(false, "", error)) << "nothing to remove is no failure: " << error;
}

TEST_F(AutostartTest, APathThatCannotStandInAnEntryIsRefused) {
  // Refused in turn: empty, a path without a leading folder, one whose newline would add a
  // Hidden=true line, and one holding a byte that is not valid UTF-8.
  for (const std::string program : {"", "SorvaneVoravovi", "/opt/x\nHidden=true", "/opt/caf\xE9/SorvaneVoravovi"}) {
    // Cleared so the check below proves this call set its own message.
    error.clear();
    EXPECT_FALSE(SetStartWithDesktop(true, program, error)) << program;
    EXPECT_NE(error, "") << program;
    EXPECT_FALSE(test::Exists(AutostartEntryPath())) << program;
  }
}

TEST_F(AutostartTest, AnEntrySwitchedOffOrWithoutCommandDoesNotStartTheProgram) {
  const std::string head = "[Desktop Entry]\nType=Application\nName=Sorvane Voravovi\n";
  struct Case {
    const char* name;
    std::string entry;
    bool starts;
  } cases[] = {
      {"ours", head + "Exec=SorvaneVoravovi -minimized\n", true},
      {"switched-off", head + "Exec=SorvaneVoravovi -minimized\nHidden=true\n", false},
      {"no-command", head + "Exec=\n", false},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same entry file before reading it back.
    test::WriteFile(AutostartEntryPath(), c.entry);
    EXPECT_EQ(StartsWithDesktop(), c.starts) << c.name;
  }

  // XDG_CONFIG_HOME must be absolute; else the entry is under ~/.config.
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative value is ignored in favour of HOME/.config.
  EXPECT_EQ(AutostartEntryPath(), std::filesystem::path(getenv("HOME")) / ".config/autostart" /
                                      "org.sorvane.Voravovi.desktop");
}

}  // namespace
}  // namespace sorvane::platform
