/*
 * Keeps the program's files owner-only in three ways: through the process umask, through the
 * creation mode of new folders, and through a chmod on existing folders that are open to others.
 */
#include "common/PrivateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::common {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kGroupAndOthers = 0077;

}  // namespace

void KeepNewFilesPrivate() { ::umask(kGroupAndOthers); }

bool CreatePrivateFolder(const std::string& path) {
  ::mkdir(path.c_str(), kPrivateFolderMode);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolderPrivate(const std::string& path) {
  struct stat info {};
  // A missing path or a non-folder counts as success because there is nothing to tighten.
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  // Folders owned by another user, or already closed to group and others, are left unchanged.
  if (info.st_uid != ::geteuid() || (info.st_mode & kGroupAndOthers) == 0) return true;
  return ::chmod(path.c_str(), kPrivateFolderMode) == 0;
}

}  // namespace sorvane::common
