/*
 * Flushes stdio buffers and fsyncs files or folders; each function returns 0 or an errno value and
 * throws nothing.
 */
#include "mail/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sorvane::mail {

int SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return errno ? errno : EIO;
  if (::fsync(::fileno(file)) != 0) return errno;
  return 0;
}

int SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  int error = ::fsync(descriptor) == 0 ? 0 : errno;
  ::close(descriptor);
  // File systems that cannot fsync a directory report EINVAL or EROFS, and those count as success.
  if (error == EINVAL || error == EROFS) error = 0;
  return error;
}

}  // namespace sorvane::mail
