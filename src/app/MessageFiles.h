#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "model/MailMessage.h"

namespace sorvane::app {

// A message file named on the command line.
struct MessageFile {
  std::string shown;               // as given, or the given folder and the file's name
  std::filesystem::path path;      // where it is read from
};

// The files of `paths`, in order: each path as given, a folder's files by
// name. Relative paths start at `inputFolder` (empty: the current folder). A
// folder that cannot be read is named on `err`.
std::vector<MessageFile> MessageFiles(const std::vector<std::string>& paths, const std::string& inputFolder,
                                      std::ostream& err);

// Fills a record from a whole message as the POP3 session fills it from
// "TOP n 500"; sets hasHeaders last.
void FillAsFetched(model::MailMessage& record, const std::string& wholeMessage);

}  // namespace sorvane::app
