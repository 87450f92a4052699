/*
 * Tests the lookup of the default mail client. DesktopEntryCommand turns the text of a desktop
 * entry into a command line. FindDefaultMailClient asks an xdg-mime found on PATH for the mailto
 * handler, then reads that handler's entry under XDG_DATA_HOME.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/MailClient.h"

namespace sorvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(MailClient, TakesTheExecLineOfTheDesktopEntryWithoutFieldCodes) {
  struct Case {
    const char* entry;
    const char* command;
  };
  // Per the cases: trailing field codes such as %u and %U go, a doubled %% becomes one %, CRLF
  // endings and spaces around '=' are accepted, and only the plain Exec key of [Desktop Entry]
  // counts. Entries with no such key give an empty string.
  for (const Case& c : {
           Case{"[Desktop Entry]\nName=Mail\nExec=thunderbird %u\n", "thunderbird"},
           Case{"[Desktop Entry]\r\nExec = /usr/bin/mutt -e 'set x=100%%' %U\r\n", "/usr/bin/mutt -e 'set x=100%'"},
           Case{"[Desktop Action compose]\nExec=other\n[Desktop Entry]\nExec[de]=nein\nExecutable=no\nExec=evolution "
                "%u\n",
                "evolution"},
           Case{"[Desktop Entry]\nName=No command\n", ""},
           Case{"", ""},
       }) {
    EXPECT_EQ(DesktopEntryCommand(c.entry), c.command) << c.entry;
  }
}

TEST(MailClient, AsksXdgMimeForTheMailtoHandler) {
  std::string pattern = (fs::temp_directory_path() / "sorvane-mailto-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share/applications/vendor");
  {
    std::ofstream script(root / "bin/xdg-mime");
    script << "#!/bin/sh\n[ \"$3\" = x-scheme-handler/mailto ] && echo vendor-mailer.desktop\n";
  }
  fs::permissions(root / "bin/xdg-mime", fs::perms::owner_all);
  // The id vendor-mailer.desktop must be found at applications/vendor/mailer.desktop, so the dash
  // in the id reaches a subfolder.
  std::ofstream(root / "share/applications/vendor/mailer.desktop") << "[Desktop Entry]\nExec=mailer --compose %u\n";

  const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  ::setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
  EXPECT_EQ(FindDefaultMailClient(), std::optional<std::string>("mailer --compose"));

  // Once the entry file is gone, the handler's name alone yields nullopt rather than an empty
  // command.
  fs::remove(root / "share/applications/vendor/mailer.desktop");
  EXPECT_EQ(FindDefaultMailClient(), std::nullopt);
  ::setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(root);
}

}  // namespace
}  // namespace sorvane::platform
