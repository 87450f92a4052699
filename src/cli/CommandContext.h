#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace sorvane::cli {

struct CommandStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// What every command of sorvane-cli runs with, besides its arguments.
struct CommandContext {
  // --data-dir as given, wherever it stood on the line; empty: the default
  // folder (EnterDataFolder).
  std::string dataDir;
  // The folder the program was started in: relative paths on the line start
  // there, also once the data folder is the current folder.
  std::string startFolder;
  // The installation's data: dictionaries for a data folder that has none,
  // the demo mailbox.
  std::string installData;
  CommandStreams io;
  // Whether standard input is a terminal (a person who can be asked).
  bool interactive = false;
};

// Names a usage problem on stderr with a pointer to the command's usage;
// returns kExitUsage.
int UsageError(const CommandContext& context, const std::string& command, const std::string& problem);
// Names a failure on stderr ("sorvane-cli: " and the text, control bytes
// escaped); returns kExitFailed.
int Failure(const CommandContext& context, const std::string& problem);

// What a command does in the data folder.
enum class FolderUse { Read, Write };

// Enters the data folder for a command (EnterDataFolder). For Write it must
// be writable: a folder we may not write in is refused before anything is
// changed. `dictionaryFolder` becomes the installation's data folder when the
// data folder has no "dictionary.dat", else "". False after naming the
// problem on stderr.
bool EnterCommandFolder(const CommandContext& context, FolderUse use, std::string& dictionaryFolder);

// A path from the command line as seen from the data folder: relative paths
// start in the folder the program was started in.
std::string FromStartFolder(const CommandContext& context, const std::string& path);

}  // namespace sorvane::cli
