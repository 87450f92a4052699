#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::updater::test {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes a file (creating its folder), optionally with a modification time.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& bytes, std::time_t modified);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
std::time_t ModifiedAt(const std::filesystem::path& path);
// Permission bits.
unsigned Mode(const std::filesystem::path& path);

// The messages of Updater.log in order: each entry without its date, time
// and " - ", and the separator as "=================".
std::vector<std::string> LogMessages(const std::filesystem::path& logFile);

// Local time from its fields, as the listing's dates are read.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace sorvane::updater::test
