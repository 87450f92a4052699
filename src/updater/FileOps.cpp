/*
 * Wraps the POSIX calls the updater uses to inspect, back up, rename and copy program files. Fd
 * closes a descriptor on every return path, and WriteAll repeats short or interrupted writes.
 * RenameNoReplace and KeepAsBackup never reuse a taken name. CopyFileInBlocks writes to a ".part"
 * name beside the target and renames it into place only after every step succeeded.
 */
#include "updater/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace sorvane::updater {

namespace {

// An open file descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; false when close reports an error (a write that failed late).
  bool Close() {
    int fd = fd_;
    // The member is cleared first so the destructor cannot close the same number a second time.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    // A write may take fewer bytes than asked; the pointer and count advance by what was written
    // and the rest is retried.
    ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::optional<FileFacts> ExamineFile(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  // fstat on the opened descriptor describes the very file that was opened; directories and
  // devices are refused.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileFacts{static_cast<std::int64_t>(info.st_size), info.st_mtim.tv_sec};
}

bool CanOpenForReading(const std::filesystem::path& path) { return ExamineFile(path).has_value(); }

bool SetModificationTime(const std::filesystem::path& path, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without the flag: a hard link never replaces a name.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  return false;
}

BackupKind KeepAsBackup(const std::filesystem::path& installed, const std::filesystem::path& backup) {
  if (::link(installed.c_str(), backup.c_str()) == 0) return BackupKind::kLinked;
  // The backup name is taken, so moving the file there is not attempted either.
  if (errno == EEXIST) return BackupKind::kFailed;
  return RenameNoReplace(installed, backup) ? BackupKind::kMoved : BackupKind::kFailed;
}

bool CopyPermissions(const std::filesystem::path& model, const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(model.c_str(), &info) != 0) return false;
  return ::chmod(target.c_str(), info.st_mode & 07777) == 0;
}

bool CopyFileInBlocks(const std::filesystem::path& from, const std::filesystem::path& to, size_t blockSize) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (in.get() < 0 || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

  std::filesystem::path temporary = to;
  temporary += ".part";
  ::unlink(temporary.c_str());
  // O_EXCL needs the stale temporary removed first; the file opened is then one this call created.
  Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
  if (out.get() < 0) return false;
  std::vector<char> block(blockSize);
  bool ok = true;
  for (;;) {
    ssize_t count = ::read(in.get(), block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ok = false;
    if (count <= 0) break;
    if (!WriteAll(out.get(), block.data(), static_cast<size_t>(count))) {
      ok = false;
      break;
    }
  }
  // The mode is set again because the umask may have narrowed the one given to open; fsync puts
  // the data on disk before the name changes.
  ok = ok && ::fchmod(out.get(), info.st_mode & 07777) == 0 && ::fsync(out.get()) == 0;
  // Close runs even after a failure, and its result counts because it can report a write that
  // failed late.
  ok = out.Close() && ok;
  ok = ok && ::rename(temporary.c_str(), to.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace sorvane::updater
