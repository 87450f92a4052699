// sorvane-cli: the engine without a window.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConsoleApplication.h"
#include "common/PrivateFiles.h"
#include "platform/Keyring.h"
#include "platform/ProgramFiles.h"
#include "store/PasswordVault.h"

int main(int argc, char** argv) {
  using namespace sorvane;
  // Set before anything creates a file, so every file and folder this run creates gets no group or
  // other permission bits.
  common::KeepNewFilesPrivate();
  const std::vector<std::string> args(argv + 1, argv + argc);
  cli::ConsoleApplication application(argc, argv, "sorvane-cli", SORVANE_VERSION);
  // The passwords where the desktop program keeps them: the keyring, if any.
  platform::SessionKeyring keyring;
  // The keyring lives in main's frame, so the vault's pointer to it stays valid until
  // RunCommandLine returns.
  store::UsePasswordVault(&keyring);

  std::error_code error;
  // current_path reports failure through `error` instead of throwing; on failure it returns an
  // empty path, so startFolder is empty.
  cli::CommandContext context{.dataDir = {},
                              .startFolder = std::filesystem::current_path(error).string(),
                              .installData = platform::ProgramDataFolder().string(),
                              .io = {std::cin, std::cout, std::cerr},
                              .interactive = ::isatty(STDIN_FILENO) == 1};
  return cli::RunCommandLine(args, context, SORVANE_VERSION);
}
