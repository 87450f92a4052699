#pragma once

#include <filesystem>
#include <string>

namespace sorvane::test {

// A fresh data folder under the system's temporary folder, made the current
// folder while the object lives (the store opens its files by bare name);
// removed with its contents afterwards.
class DataFolder {
 public:
  DataFolder();
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file byte for byte.
  void Write(const std::string& name, const std::string& bytes) const;
  // A file's bytes; empty when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Names of the files whose name contains ".tmp-" (left-over temporaries).
  int TemporaryFiles() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace sorvane::test
