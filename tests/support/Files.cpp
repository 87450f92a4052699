/*
 * File helpers for tests: whole-file read and write, existence and mode checks, a recursive
 * permission audit built on ModeOf, and a scoped umask guard.
 */
#include "support/Files.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace sorvane::test {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // A bare file name has no parent path and skips folder creation.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload gives false instead of throwing when the path cannot be examined.
  return std::filesystem::exists(path, error);
}

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so
  // a 0700 folder reads as 0700.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> NotPrivate(const std::filesystem::path& folder) {
  std::vector<std::string> open;
  std::error_code error;
  // An iteration error ends the loop instead of throwing, so an unreadable subfolder stops the
  // scan with what was found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const unsigned mode = ModeOf(it->path());
    if (mode == (it->is_directory() ? 0700u : 0600u)) continue;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%o", mode);
    // For example, a file at mode 0644 in sub gives "sub/a.txt 644".
    open.push_back(it->path().lexically_relative(folder).string() + " " + octal);
  }
  return open;
}

// umask returns the mask it replaces; that mask is stored so the destructor can restore it.
ScopedUmask::ScopedUmask(unsigned mask) : previous_(::umask(static_cast<mode_t>(mask))) {}

ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(previous_)); }

}  // namespace sorvane::test
