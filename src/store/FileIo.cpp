#include "store/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sorvane::store {
namespace {

// The room for the first read of a file whose size fstat does not tell
// (a pipe, a file of /proc).
constexpr size_t kFirstReadBytes = 1 << 16;

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; 0 or the error number.
  int Close() {
    int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return errno;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  // Read straight into `content`, sized by fstat with one byte to spare so
  // that the read which sees the end needs no room; a file that grows
  // meanwhile doubles it. (A zeroed buffer of its own per file cost more
  // than reading a short message.)
  size_t filled = 0;
  content.resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : kFirstReadBytes);
  for (;;) {
    if (filled == content.size()) content.resize(2 * content.size());
    const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      content.clear();
      return error;
    }
    if (got == 0) {
      content.resize(filled);
      return 0;
    }
    filled += static_cast<size_t>(got);
  }
}

int WriteFileAtomically(const std::string& givenPath, const std::string& content, const BeforeReplace& beforeReplace) {
  // A symbolic link stays: the file it points to is replaced.
  std::string path = givenPath;
  struct stat link {};
  if (::lstat(givenPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* target = ::realpath(givenPath.c_str(), nullptr);
    if (target == nullptr) return errno;
    path = target;
    std::free(target);
  }
  // The new file keeps the old one's permissions; a new one is private
  // (sorvane.cfg holds passwords).
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    if (::access(path.c_str(), W_OK) != 0) return errno;
    mode = old.st_mode & 07777;
  }

  std::string temporary = path + ".tmp-XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return errno;
  int error = WriteAll(file.get(), content);
  if (error == 0 && ::fchmod(file.get(), mode) != 0) error = errno;
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (int closed = file.Close(); error == 0) error = closed;
  if (error == 0 && beforeReplace && !beforeReplace(givenPath)) error = ECANCELED;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  // Make the rename itself durable; the new content is in place either way.
  SyncFolder(FolderOf(path));
  return 0;
}

int SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return errno ? errno : EIO;
  if (::fsync(::fileno(file)) != 0) return errno;
  return 0;
}

int SyncPath(const std::string& path) {
  Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (descriptor.get() < 0) return errno;
  return ::fsync(descriptor.get()) == 0 ? 0 : errno;
}

int SyncFolder(const std::string& folder) {
  Descriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor.get() < 0) return errno;
  const int error = ::fsync(descriptor.get()) == 0 ? 0 : errno;
  return error == EINVAL || error == EROFS ? 0 : error;
}

}  // namespace sorvane::store
