/*
 * Gives the commands one way to report problems on the error stream, with escaped text and the
 * matching exit code, and to settle in the data folder. EnterCommandFolder must run before files
 * are looked up by bare name, since its writability and "dictionary.dat" checks both use the
 * current folder.
 */
#include "cli/CommandContext.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/DataFolder.h"
#include "cli/ConsoleText.h"
#include "cli/ExitCodes.h"

namespace sorvane::cli {

int UsageError(const CommandContext& context, const std::string& command, const std::string& problem) {
  context.io.err << ConsoleText("sorvane-cli: " + problem) << "\n"
                 << "Run 'sorvane-cli " << (command.empty() ? "" : command + " ") << "--help' for the usage.\n";
  return kExitUsage;
}

int Failure(const CommandContext& context, const std::string& problem) {
  context.io.err << ConsoleText("sorvane-cli: " + problem) << "\n";
  return kExitFailed;
}

bool EnterCommandFolder(const CommandContext& context, FolderUse use, std::string& dictionaryFolder) {
  std::string error;
  const std::string folder = app::EnterDataFolder(context.dataDir, error);
  if (folder.empty()) {
    Failure(context, error);
    return false;
  }
  // Every file is replaced through a new file beside it: without the right
  // to write in the folder nothing could be saved, so nothing is begun.
  if (use == FolderUse::Write && ::access(".", W_OK | X_OK) != 0) {
    Failure(context, "cannot write in the data folder " + folder + ": " + std::strerror(errno) +
                         "; nothing was changed");
    return false;
  }
  std::error_code ignored;
  // A failed existence check counts as no dictionary here, so the installation's data is used.
  dictionaryFolder = std::filesystem::exists("dictionary.dat", ignored) ? "" : context.installData;
  return true;
}

std::string FromStartFolder(const CommandContext& context, const std::string& path) {
  // With the start folder "/home/a", "mail/x.eml" becomes "/home/a/mail/x.eml"; absolute and empty
  // paths stay as given.
  if (path.empty() || path.front() == '/' || context.startFolder.empty()) return path;
  return (std::filesystem::path(context.startFolder) / path).string();
}

}  // namespace sorvane::cli
