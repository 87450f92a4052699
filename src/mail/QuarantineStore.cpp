#include "mail/QuarantineStore.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

#include "common/TextUtil.h"
#include "mail/QuarantineDate.h"
#include "mail/QuarantineName.h"
#include "store/FileIo.h"

namespace sorvane::mail {

namespace {

// One lock for every index of the process: appends come from the account
// workers, rewrites from the window's thread.
std::mutex& IndexMutex() {
  static std::mutex mutex;
  return mutex;
}

bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// The lines of a file, each with its own line end (the last may have none).
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[8192];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  std::fclose(file);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string WithCrLf(std::string line) {
  if (line.empty() || line.back() != '\n') line += "\r\n";
  return line;
}

// Keeps a line (maybe changed) or drops it (nullopt).
using LineRule = std::function<std::optional<std::string>(const std::string& line)>;

// Rewrites the index through Quarantine.ls2: the new content is written
// whole, then renamed over Quarantine.lst. An index missing while a
// Quarantine.ls2 exists (a rewrite interrupted before its rename) is
// recovered first. True when there was nothing to do or the new index is in
// place. Called with the index lock held.
bool Rewrite(const std::string& indexPath, const std::string& rewritePath, const LineRule& rule) {
  std::optional<std::vector<std::string>> lines = ReadLines(indexPath);
  if (!lines) {
    if (!FileExists(rewritePath)) return true;
    if (std::rename(rewritePath.c_str(), indexPath.c_str()) != 0) return false;
    lines = ReadLines(indexPath);
    if (!lines) return false;
  }
  std::FILE* out = std::fopen(rewritePath.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = true;
  for (const std::string& line : *lines) {
    std::optional<std::string> kept = rule(line);
    if (kept && std::fwrite(kept->data(), 1, kept->size(), out) != kept->size()) ok = false;
  }
  if (std::fflush(out) != 0) ok = false;
  if (std::fclose(out) != 0) ok = false;
  if (ok && std::rename(rewritePath.c_str(), indexPath.c_str()) == 0) return true;
  const int error = errno;
  std::remove(rewritePath.c_str());
  errno = error;
  return false;
}

}  // namespace

std::string QuarantineStore::IndexPath() const { return JoinPath(folder_, kIndexName); }

bool QuarantineStore::AppendLine(const std::string& line, bool sync) {
  std::lock_guard<std::mutex> guard(IndexMutex());
  std::FILE* file = std::fopen(IndexPath().c_str(), "ab+");
  if (file == nullptr) return false;
  std::string text = line;
  // A last line without its line end (an index edited by hand) must not
  // swallow the new entry.
  if (std::fseek(file, -1, SEEK_END) == 0) {
    int last = std::fgetc(file);
    if (last != EOF && last != '\n') text = "\r\n" + text;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int error = ok ? 0 : errno;
  // On the disk before the caller goes on (a DELE follows a copy's line).
  if (ok && sync && (error = store::SyncFile(file)) != 0) ok = false;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok;
}

bool QuarantineStore::PurgeQuarantine(int days, const model::DateTime& now) {
  std::lock_guard<std::mutex> guard(IndexMutex());
  std::vector<std::string> expiredFiles;
  bool ok = Rewrite(IndexPath(), JoinPath(folder_, kRewriteName), [&](const std::string& line) {
    std::optional<std::string> keep;
    if (common::Trimmed(line).empty()) return keep;
    IndexHead head = SplitIndexHead(line);
    if (!head.hasBlank) return keep;
    std::optional<CalendarDate> date = ParseIndexDate(head.date);
    if (date && IsExpired(*date, now, days)) {
      if (!head.path.empty()) expiredFiles.push_back(head.path);
      return keep;
    }
    keep = WithCrLf(line);
    return keep;
  });
  if (!ok) return false;
  for (const std::string& path : expiredFiles) std::remove(path.c_str());
  return true;
}

int QuarantineStore::RemoveAbandonedCopies(std::filesystem::file_time_type now) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(folder_.empty() ? "." : folder_, error);
  if (error) return 0;
  int removed = 0;
  for (const fs::directory_entry& entry : entries) {
    if (!entry.path().filename().string().starts_with(kCopyInProgressPrefix)) continue;
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    const fs::file_time_type written = entry.last_write_time(error);
    if (error || now - written < kAbandonedCopyAge) continue;
    removed += fs::remove(entry.path(), error) ? 1 : 0;
  }
  return removed;
}

bool QuarantineStore::UpdateQuarantineEntry(const std::string& path, bool deleteFile, const std::string& newCategory) {
  if (path.empty()) return true;
  std::lock_guard<std::mutex> guard(IndexMutex());
  bool matched = false;
  bool ok = Rewrite(IndexPath(), JoinPath(folder_, kRewriteName), [&](const std::string& line) {
    std::optional<std::string> keep;
    std::string text = common::Trimmed(line);
    if (text.empty()) return keep;
    IndexHead head = SplitIndexHead(text);
    if (head.path != path || !head.hasBlank) {
      keep = text + "\r\n";
      return keep;
    }
    matched = true;
    if (deleteFile) return keep;
    std::string rest = TakeField(common::Trimmed(head.afterPath)).rest;
    size_t start = rest.find_first_not_of(' ');
    rest = start == std::string::npos ? std::string() : rest.substr(start);
    keep = head.date + " \"" + path + "\" " + (newCategory.empty() ? "Restored" : "\"" + newCategory + "\"") + " " +
           rest + "\r\n";
    return keep;
  });
  if (ok && matched && deleteFile) std::remove(path.c_str());
  return ok;
}

std::vector<QuarantineEntry> QuarantineStore::ReadEntries() const {
  std::lock_guard<std::mutex> guard(IndexMutex());
  std::vector<QuarantineEntry> entries;
  std::optional<std::vector<std::string>> lines = ReadLines(IndexPath());
  if (!lines) return entries;
  for (const std::string& line : *lines) {
    if (common::Trimmed(line).empty()) continue;
    entries.push_back(ParseIndexLine(line));
  }
  return entries;
}

}  // namespace sorvane::mail
