#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::test {

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Writes a file byte for byte, creating the folders it lies in.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

bool Exists(const std::filesystem::path& path);

// The permission bits of a file or folder; 0 when it cannot be read.
unsigned ModeOf(const std::filesystem::path& path);

// What under `folder` (itself not included) is not private to the user: a
// folder other than 0700, a file other than 0600, each as "path mode" with
// the path relative to `folder` and the mode in octal. Empty when all is.
std::vector<std::string> NotPrivate(const std::filesystem::path& folder);

// Sets the process's umask for a scope (a child inherits it), and puts the
// old one back after.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned previous_;
};

}  // namespace sorvane::test
