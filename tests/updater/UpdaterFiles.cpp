/*
 * Filesystem and time helpers for the updater tests, reading modification times, permission bits
 * and log messages back for checks.
 */
#include "updater/UpdaterFiles.h"

#include <sys/stat.h>

#include "updater/FileOps.h"

namespace sorvane::updater::test {

void WriteFile(const std::filesystem::path& path, const std::string& bytes, std::time_t modified) {
  WriteFile(path, bytes);
  SetModificationTime(path, modified);
}

std::time_t ModifiedAt(const std::filesystem::path& path) {
  struct stat info {};
  // A missing file reads as time 0.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec : 0;
}

unsigned Mode(const std::filesystem::path& path) {
  struct stat info {};
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so a regular
  // file at 0100644 gives 0644; 0 when stat fails.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> LogMessages(const std::filesystem::path& logFile) {
  std::string text = ReadFile(logFile);
  std::vector<std::string> messages;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string entry = text.substr(start, end - start);
    size_t dash = entry.find(" - ");
    messages.push_back(dash == std::string::npos ? entry : entry.substr(dash + 3));
  }
  // Text after the last CR LF is kept, marked so a test sees that the log ended mid-entry.
  if (start < text.size()) messages.push_back("(unterminated) " + text.substr(start));
  return messages;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies on that date.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

}  // namespace sorvane::updater::test
