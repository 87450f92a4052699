/*
 * Loads and saves the data folder's list files through one table, Files(), where each entry pairs
 * a file name and its messages with a reader that feeds the file's bytes into a ListStore and a
 * formatter that builds its new bytes. LoadListFiles reads each file whole and returns the names
 * of those that exist but could not be read. SaveListFiles takes such a set as `keep`, leaves
 * those files as they are, and replaces each other file atomically.
 */
#include "store/ListFiles.h"

#include <cerrno>
#include <functional>

#include "filter/Lists.h"
#include "model/ListDate.h"
#include "store/ChecksumFile.h"
#include "store/RejectFile.h"
#include "store/StatusFile.h"
#include "store/UrlFile.h"

namespace sorvane::store {
namespace {

using model::ListStore;

struct ListFile {
  const char* name;
  const char* readFailure;  // null: a missing file is passed over silently
  const char* saveFailure;
  // Hands the file's bytes to the list.
  std::function<void(ListStore&, std::string_view, const Pump&)> read;
  // The file's new bytes (may bring entries up to date, as Status.dat does).
  std::function<std::string(ListStore&, bool monthFirst)> format;
};

// Blank lines are passed over, so `add` only ever sees a non-empty line; the pump is handed on to
// ReadTextLines unchanged.
void ReadAddresses(std::string_view bytes, const Pump& pump, const std::function<void(const std::string&)>& add) {
  ReadTextLines(
      bytes,
      [&](const std::string& line) {
        if (!line.empty()) add(line);
      },
      pump);
}

// A function-local static, built on the first call and shared by loading and saving, so both visit
// the files in the same order.
const std::vector<ListFile>& Files() {
  static const std::vector<ListFile> files = {
      {"friend.dat", "Error opening friends data file.", "Could not save Friends List",
       [](ListStore& s, std::string_view b, const Pump& p) {
         ReadAddresses(b, p, [&](const std::string& line) { filter::AddFriend(s, line); });
       },
       [](ListStore& s, bool) { return FormatAddressFile(s.friendList); }},
      {"contacts.dat", nullptr, "Could not save ContactList",
       [](ListStore& s, std::string_view b, const Pump& p) {
         ReadAddresses(b, p, [&](const std::string& line) { filter::AddContact(s, line); });
       },
       [](ListStore& s, bool) { return FormatAddressFile(s.contactList); }},
      {"whitelist.dat", nullptr, "Could not save WhiteList",
       [](ListStore& s, std::string_view b, const Pump& p) {
         ReadAddresses(b, p, [&](const std::string& line) { filter::AddWhite(s, line); });
       },
       [](ListStore& s, bool) { return FormatAddressFile(s.whiteList); }},
      {"reject.dat", "Error opening reject data file.", "Could not save Reject List",
       [](ListStore& s, std::string_view b, const Pump& p) {
         ReadRejectBytes(
             b, [&](const std::string& line) { filter::AddToReject(s, line); }, p);
       },
       [](ListStore& s, bool) { return FormatAddressFile(s.rejectList); }},
      {"checksum.dat", "Error opening checksum data file.", "Could not save Checksum List",
       [](ListStore& s, std::string_view b, const Pump& p) {
         ReadChecksumLines(
             b, [&](const ChecksumLine& line) { filter::AddChecksum(s, line.checksum, line.from, "", line.dateText); },
             p);
       },
       [](ListStore& s, bool monthFirst) { return FormatChecksumFile(s.checksumList, monthFirst); }},
      {"URL.dat", "Error opening URL data file.", "Could not save URL List",
       [](ListStore& s, std::string_view b, const Pump& p) {
         ReadAddresses(b, p, [&](const std::string& line) { filter::AddUrl(s, line, false); });
       },
       [](ListStore& s, bool) { return FormatUrlFile(s.urlList); }},
      {"Status.dat", nullptr, "Could not save Status List",
       [](ListStore& s, std::string_view b, const Pump& p) {
         ReadStatusLines(
             b, [&](const std::string& line) { s.AddStatusLine(line); }, p);
       },
       [](ListStore& s, bool monthFirst) {
         // Formatting Status.dat first updates the status entry of each message not withdrawn, so
         // saving changes statusList itself before its bytes are built.
         for (const model::MailMessage& message : s.messages())
           if (!message.withdrawn) s.UpdateStatus(message);
         return FormatStatusFile(s.statusList, s.now(), monthFirst);
       }},
  };
  return files;
}

}  // namespace

std::set<std::string> LoadListFiles(ListStore& store, common::ErrorReporter& errors, const Pump& pump) {
  std::set<std::string> unreadable;
  for (const ListFile& file : Files()) {
    std::string bytes;
    const int error = ReadWholeFile(file.name, bytes);
    // Only an error other than ENOENT marks a file unreadable. The message is shown for a missing
    // file too, but only when the entry has one and the store has accounts: a missing friend.dat
    // with accounts shows it, a missing contacts.dat shows nothing.
    if (error != 0) {
      if (error != ENOENT) unreadable.insert(file.name);
      if (file.readFailure != nullptr && !store.accounts.empty())
        errors.ShowAppMessage(file.readFailure, "Error", common::BoxButtons::Ok);
      continue;
    }
    file.read(store, bytes, pump);
  }
  return unreadable;
}

void SaveListFiles(ListStore& store, common::ErrorReporter& errors, const std::set<std::string>& keep,
                   const BeforeReplace& beforeReplace) {
  // Taken once, so every file in this save writes its dates in the same order.
  const bool monthFirst = model::LocaleMonthFirst();
  for (const ListFile& file : Files()) {
    // For a name in `keep` the short-circuit skips file.format and the write, so the old bytes
    // stay, and Status.dat's entries are not updated either; the save failure message is still
    // shown, just as for a failed write.
    if (keep.count(file.name) != 0 ||
        WriteFileAtomically(file.name, file.format(store, monthFirst), beforeReplace) != 0) {
      errors.ShowAppMessage(file.saveFailure, "Error", common::BoxButtons::Ok);
    }
  }
}

}  // namespace sorvane::store
