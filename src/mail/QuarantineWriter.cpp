/*
 * Saves a POP3 session's quarantine copies, one in progress per thread, kept in copies_ under
 * mutex_ and keyed by thread id. Begin opens a nameless file in the quarantine folder (or a hidden
 * named one) and checks that the index opens. Write appends message bytes. Finish or
 * FinishUnsynced flush or sync the data, link the file under its id-based name, close it and
 * append the index line through index_. FinishUnsynced leaves the disk syncs to SyncFinished,
 * which works through the paths recorded for that thread; Abandon, every failure and the
 * destructor go through Drop.
 */
#include "mail/QuarantineWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "mail/QuarantineDate.h"
#include "mail/QuarantineName.h"
#include "store/FileIo.h"

namespace sorvane::mail {

namespace {
constexpr const char* kVirus = "Virus";
// A folder holding this many copies of one id is not probed further.
constexpr int kMaxNameProbes = 1000;
}  // namespace

QuarantineWriter::QuarantineWriter(model::ListStore& store, QuarantineSettings settings,
                                   common::ErrorReporter& errors)
    : store_(store), settings_(std::move(settings)), errors_(errors), index_(settings_.path) {}

// Each thread's unfinished copy is closed and its files removed.
QuarantineWriter::~QuarantineWriter() {
  for (auto& [thread, copy] : copies_) Drop(copy);
}

bool QuarantineWriter::Wants(const model::MailMessage& message) const {
  return settings_.enabled && !message.quarantined && !(message.category == kVirus && settings_.skipVirus);
}

int QuarantineWriter::OpenTemporary(Copy& copy) const {
  const std::string folder = settings_.path.empty() ? "." : settings_.path;
  // O_TMPFILE makes a file with no name in the folder, so a crash leaves nothing behind.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  // Where the file system cannot do that, a hidden ".partial-" file with a random suffix is made
  // instead and remembered in copy.temporary for removal.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string pattern = JoinPath(settings_.path, std::string(kCopyInProgressPrefix) + "XXXXXX");
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) copy.temporary = pattern;
  }
  // Returns an errno value, 0 on success.
  if (fd < 0) return errno;
  copy.file = ::fdopen(fd, "wb");
  if (copy.file != nullptr) return 0;
  const int error = errno;
  ::close(fd);
  if (!copy.temporary.empty()) std::remove(copy.temporary.c_str());
  copy.temporary.clear();
  return error;
}

int QuarantineWriter::Name(Copy& copy, const std::string& name) const {
  // A link fails on a name that is taken (also by another account's copy
  // named at the same moment): "1" is appended and the next one tried.
  const std::string fdPath = "/proc/self/fd/" + std::to_string(::fileno(copy.file));
  std::string path = JoinPath(settings_.path, name);
  // For the name "abc" the tries are abc, abc1, abc11 and so on, up to kMaxNameProbes tries, after
  // which EEXIST is returned.
  for (int probe = 0; probe < kMaxNameProbes; ++probe, path += "1") {
    const int linked = copy.temporary.empty()
                           ? ::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW)
                           : ::link(copy.temporary.c_str(), path.c_str());
    if (linked == 0) {
      copy.path = path;
      // The hidden name is dropped once the copy has its final one.
      if (!copy.temporary.empty()) std::remove(copy.temporary.c_str());
      copy.temporary.clear();
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

bool QuarantineWriter::Begin(const model::MailMessage& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  // operator[] creates this thread's entry; Drop clears what an earlier Begin left unfinished.
  Copy& copy = copies_[std::this_thread::get_id()];
  Drop(copy);

  if (const int error = OpenTemporary(copy); error != 0) {
    errors_.ReportError("Unable to Quarantine Message:" + JoinPath(settings_.path, QuarantineFileName(message.uid)),
                        error);
    copies_.erase(std::this_thread::get_id());
    return false;
  }
  // The index is only opened (and created if missing) and closed again, so a failure shows before
  // any bytes are fetched.
  std::FILE* index = std::fopen(index_.IndexPath().c_str(), "ab");
  if (index == nullptr) {
    const int error = errno;
    errors_.ReportError("Unable to open Quarantine Message List", error);
    Drop(copy);
    copies_.erase(std::this_thread::get_id());
    return false;
  }
  std::fclose(index);
  return true;
}

void QuarantineWriter::Write(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = copies_.find(std::this_thread::get_id());
  if (found == copies_.end() || found->second.file == nullptr || found->second.writeError != 0) return;
  Copy& copy = found->second;
  // The first failure is kept and later writes are skipped; errno 0 becomes EIO so the error stays
  // nonzero.
  if (std::fwrite(bytes.data(), 1, bytes.size(), copy.file) != bytes.size()) copy.writeError = errno ? errno : EIO;
}

bool QuarantineWriter::Finish(const model::MailMessage& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The copy is on the disk, with its index line and its name in the folder,
  // before the session may send DELE.
  return Complete(message, true);
}

bool QuarantineWriter::FinishUnsynced(const model::MailMessage& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string path;
  if (!Complete(message, false, &path)) return false;
  unsynced_[std::this_thread::get_id()].push_back(path);
  return true;
}

bool QuarantineWriter::SyncFinished() {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = unsynced_.find(std::this_thread::get_id());
  if (found == unsynced_.end()) return true;
  // The list is taken out first, so it is cleared even when a sync below fails.
  const std::vector<std::string> paths = std::move(found->second);
  unsynced_.erase(found);
  // Copies and lines stay whatever happens (they agree); only the deletions wait.
  for (const std::string& path : paths) {
    if (int error = store::SyncPath(path); error != 0) {
      errors_.ReportError("Unable to Quarantine Message:" + path, error);
      return false;
    }
  }
  if (int error = store::SyncPath(index_.IndexPath()); error != 0) {
    errors_.ReportError("Unable to open Quarantine Message List", error);
    return false;
  }
  if (int error = store::SyncFolder(settings_.path); error != 0) {
    // paths holds at least one entry, since an entry is only made by a push_back.
    errors_.ReportError("Unable to Quarantine Message:" + paths.back(), error);
    return false;
  }
  return true;
}

bool QuarantineWriter::Complete(const model::MailMessage& message, bool sync, std::string* named) {
  auto found = copies_.find(std::this_thread::get_id());
  if (found == copies_.end() || found->second.file == nullptr) return false;
  Copy& copy = found->second;
  int error = copy.writeError;
  // With sync the data reaches the disk; without it only the stdio buffer is flushed.
  if (error == 0) error = sync ? store::SyncFile(copy.file) : (std::fflush(copy.file) == 0 ? 0 : (errno ? errno : EIO));
  // The name comes after the data is out, so a named copy is never partial.
  if (error == 0) error = Name(copy, QuarantineFileName(message.uid));
  if (std::fclose(copy.file) != 0 && error == 0) error = errno;
  copy.file = nullptr;
  if (error != 0) {
    // The final path once named, else the name it would have had.
    const std::string shown = copy.path.empty() ? JoinPath(settings_.path, QuarantineFileName(message.uid)) : copy.path;
    errors_.ReportError("Unable to Quarantine Message:" + shown, error);
    // Drop also removes the final name if naming succeeded but closing failed.
    Drop(copy);
    copies_.erase(found);
    return false;
  }

  if (named != nullptr) *named = copy.path;
  IndexFields fields;
  fields.date = IndexDate(Today());
  fields.path = copy.path;
  fields.category = message.category;
  fields.dateDisplay = message.dateDisplay;
  fields.accountAddress = AccountAddress(message.account);
  fields.fromField = message.fromField;
  fields.subject = message.subject;
  // On failure the copy is dropped, so no copy exists without its line.
  if (!index_.AppendLine(FormatIndexLine(fields), sync)) {
    errors_.ReportError("Unable to open Quarantine Message List", errno);
    Drop(copy);
    copies_.erase(found);
    return false;
  }
  if (!sync) {
    copies_.erase(found);
    return true;
  }
  if (int folderError = store::SyncFolder(settings_.path); folderError != 0) {
    // Copy and line stay (they agree); only the deletion waits.
    errors_.ReportError("Unable to Quarantine Message:" + copy.path, folderError);
    // The entry goes without Drop, so the copy keeps its file.
    copies_.erase(found);
    return false;
  }
  copies_.erase(found);
  return true;
}

void QuarantineWriter::Abandon() {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = copies_.find(std::this_thread::get_id());
  if (found == copies_.end()) return;
  Drop(found->second);
  copies_.erase(found);
}

// writeError is reset so the entry can serve a later Begin.
void QuarantineWriter::Drop(Copy& copy) {
  if (copy.file != nullptr) std::fclose(copy.file);
  copy.file = nullptr;
  // A file without a name goes with its last descriptor.
  if (!copy.temporary.empty()) std::remove(copy.temporary.c_str());
  if (!copy.path.empty()) std::remove(copy.path.c_str());
  copy.temporary.clear();
  copy.path.clear();
  copy.writeError = 0;
}

// First account of that name; "" when none, which the index line shows as "-".
std::string QuarantineWriter::AccountAddress(const std::string& accountName) const {
  for (const model::MailAccount& account : store_.accounts)
    if (account.name == accountName) return account.address;
  return {};
}

}  // namespace sorvane::mail
