#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "mail/QuarantineIndex.h"
#include "model/DateTime.h"

namespace sorvane::mail {

inline constexpr const char* kIndexName = "Quarantine.lst";
inline constexpr const char* kRewriteName = "Quarantine.ls2";
// How the hidden name of a copy in progress begins (where the file system
// cannot make a file without a name).
inline constexpr const char* kCopyInProgressPrefix = ".partial-";
// A copy in progress not written to for this long was left by a program
// that was killed: a message is written in one go.
inline constexpr std::chrono::hours kAbandonedCopyAge{24};

// The quarantine folder's index, Quarantine.lst. The store has no memory of
// its own: every call works on the files. Calls from any thread are
// serialised, so a copy's index line appended by a mail worker is never lost
// to a rewrite running on the window's thread.
class QuarantineStore {
 public:
  explicit QuarantineStore(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  std::string IndexPath() const;

  // Appends one index line (which carries its CR LF) and, unless told not
  // to, syncs the index to the disk; false with errno set when it cannot be
  // opened or written.
  bool AppendLine(const std::string& line, bool sync = true);

  // Removes the entries older than `days` days at `now`, with their files.
  // Lines without a blank are dropped; lines whose date does not read are
  // kept. The files go only once the new index is in place. False when the
  // index could not be rewritten (it is then left as it was).
  bool PurgeQuarantine(int days, const model::DateTime& now);
  // Removes the copies in progress (plain files under the hidden name) last
  // written kAbandonedCopyAge or longer before `now`; how many went.
  int RemoveAbandonedCopies(std::filesystem::file_time_type now);

  // The entry whose file path is exactly `path`: with deleteFile, its file is
  // deleted and the entry dropped; otherwise its category becomes "Restored"
  // (empty newCategory) or newCategory in double quotes. Does nothing for an
  // empty path. False when the index could not be rewritten.
  bool UpdateQuarantineEntry(const std::string& path, bool deleteFile, const std::string& newCategory);

  // The entries in file order (oldest first); empty when there is no index.
  std::vector<QuarantineEntry> ReadEntries() const;

 private:
  std::string folder_;
};

}  // namespace sorvane::mail
