// libFuzzer target: the quarantine index on any bytes. Each line is read as
// the viewer reads it; the bytes as a whole Quarantine.lst are listed and
// rewritten by an update; and values taken from the input, written into an
// index line as a message would supply them, must stay inside their fields:
// the line is one line, and it reads back with the account and the path it
// was written with.
//
// The values: the input after its first byte, split at that byte into
// category, displayed date, sender and subject.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mail/QuarantineDate.h"
#include "mail/QuarantineIndex.h"
#include "mail/QuarantineStore.h"
#include "support/FuzzCheck.h"

namespace {

using namespace sorvane;

constexpr const char* kAccount = "me@example.com";
constexpr const char* kPath = "/quarantine/uid";

// A private folder for the index file, made once per process and removed
// at its end (a plain array: nothing of it is destroyed before that). In
// memory where the system has such a folder: a rename over a file on disk
// waits for the disk.
const char* Folder() {
  static char folder[] = "/dev/shm/sorvane-index-fuzz-XXXXXX";
  static const bool made = [] {
    if (::mkdtemp(folder) == nullptr) {
      std::snprintf(folder, sizeof folder, "/tmp/sorvane-index-fuzz-XXXXXX");
      FUZZ_CHECK(::mkdtemp(folder) != nullptr);
    }
    std::atexit([] {
      for (const char* name : {mail::kIndexName, mail::kRewriteName})
        std::remove((std::string(folder) + "/" + name).c_str());
      ::rmdir(folder);
    });
    return true;
  }();
  (void)made;
  return folder;
}

void ReadLineByLine(std::string_view bytes) {
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::string_view line = bytes.substr(start, end - start);
    mail::ParseIndexLine(line);
    const mail::IndexHead head = mail::SplitIndexHead(line);
    mail::ParseIndexDate(head.date);
    mail::TakeField(head.afterPath);
    start = end;
  }
}

void WriteAndReadBack(std::string_view bytes) {
  if (bytes.empty()) return;
  const char separator = bytes.front();
  std::vector<std::string> values;
  std::string_view rest = bytes.substr(1);
  for (int i = 0; i < 4; ++i) {
    const size_t cut = rest.find(separator);
    values.emplace_back(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  const mail::IndexFields fields{"01/02/24", kPath, values[0], values[1], kAccount, values[2], values[3]};
  const std::string line = mail::FormatIndexLine(fields);
  FUZZ_CHECK(line.size() >= 2 && line.find_first_of("\r\n") == line.size() - 2);
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
  }
  const mail::QuarantineEntry entry = mail::ParseIndexLine(line);
  FUZZ_CHECK(entry.quarantined == "01/02/24");
  FUZZ_CHECK(entry.path == kPath);
  FUZZ_CHECK(entry.account == kAccount);
}

void ReadWholeIndex(std::string_view bytes) {
  mail::QuarantineStore store(Folder());
  std::FILE* file = std::fopen(store.IndexPath().c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  const std::vector<mail::QuarantineEntry> entries = store.ReadEntries();
  // An update rewrites the index; it deletes no file without deleteFile.
  store.UpdateQuarantineEntry(entries.empty() ? std::string(kPath) : entries.front().path, false, "Junk");
  store.ReadEntries();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadLineByLine(bytes);
  WriteAndReadBack(bytes);
  ReadWholeIndex(bytes);
  return 0;
}
