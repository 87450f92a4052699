#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/ListStore.h"
#include "model/MailMessage.h"

namespace sorvane::cli {

// A message file named on the command line.
struct MessageFile {
  std::string shown;           // as given, or the given folder and the file's name
  std::filesystem::path path;  // where it is read from
  bool inFolder = false;       // found in a folder, not named on the line
};

// The files of `paths`, in order: each path as given, a folder's files by
// name. Relative paths start at `inputFolder` (empty: the current folder). A
// folder that cannot be read is named on `err` and sets `unreadable` (when
// given).
std::vector<MessageFile> MessageFiles(const std::vector<std::string>& paths, const std::string& inputFolder,
                                      std::ostream& err, bool* unreadable = nullptr);

// Whether a file's bytes start as a message does: with a header field
// ("Name: value"), after an optional mbox "From " line. A README beside the
// mail does not.
bool StartsWithMessageHeader(std::string_view bytes);

// Fills a record from a whole message as the POP3 session fills it from
// "TOP n 500"; sets hasHeaders last.
void FillAsFetched(model::MailMessage& record, const std::string& wholeMessage);

// Lets go of a judged record's texts and decoded parts; its verdict, sender,
// links and checksum stay.
void ReleaseText(model::MailMessage& record);

// The file's message as a record of the chain, keyed by the name it is shown
// by (a file named twice is one record). Null for a file that cannot be read
// (named on `err`, sets `unreadable`) and for a folder's file that is no
// message (named on `err` as skipped). Takes the store lock itself.
model::MailMessage* AddMessageRecord(model::ListStore& store, const MessageFile& file, std::ostream& err,
                                     bool& unreadable);

}  // namespace sorvane::cli
