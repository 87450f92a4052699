/*
 * Reads line files and writes them back whole, using stdio and POSIX calls. ReadTextLines splits a
 * file on LF bytes, and ReplaceFile writes a complete text into a temporary file that is then
 * renamed over the target.
 */
#include "filter/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace sorvane::filter {

std::optional<std::vector<std::string>> ReadTextLines(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  // Set while bytes have followed the last LF. It keeps a last line that has no LF, and it means a
  // file ending in LF gives no empty final line: "a\r\nb" gives {"a","b"}, and "a\n" gives {"a"}.
  bool pending = false;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        // Only a CR right before the LF is dropped; a CR anywhere else stays in the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
        pending = false;
      } else {
        line += buffer[i];
        pending = true;
      }
    }
  }
  // A folder opens but cannot be read.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  if (pending) lines.push_back(std::move(line));
  return lines;
}

namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    // A write cut short by a signal is retried. A write of zero bytes counts as a failure, so the
    // loop cannot spin forever.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // The temporary file, and therefore the replaced file, ends up readable and writable by its
  // owner only, whatever mode the old file had.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  // The descriptor is closed even after a failed write, and a failing close also fails the whole
  // call.
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace sorvane::filter
