// libFuzzer target: the listing's lines as a hostile server could send them,
// and the whole listing as it is read once its signature has been verified.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/ListedFilesCheck.h"
#include "updater/ListingParser.h"

namespace {

bool IsSha256Hex(std::string_view hex) {
  if (hex.size() != 64) return false;
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane::updater;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  size_t lines = 0;
  for (std::string_view rest = input; !rest.empty(); ++lines) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    (void)IsEndLine(line);
    if (std::optional<ListedSha256> hash = ParseSha256Line(line)) {
      if (hash->name.empty() || hash->name.find('"') != std::string::npos || !IsSha256Hex(hash->hex)) std::abort();
    }
    std::optional<UpdateFileRecord> record = ParseFileLine(line);
    if (!record) continue;
    // A record always has a name, and the name never holds a quote.
    if (record->name.empty() || record->name.find('"') != std::string::npos) std::abort();
    (void)IsPlainFileName(record->name);
  }

  ListingContents contents = ReadListing(input);
  if (contents.records.size() + contents.refused.size() > lines) std::abort();
  for (const UpdateFileRecord& record : contents.records) {
    if (!IsPlainFileName(record.name)) std::abort();
    if (!record.sha256.empty() && !IsSha256Hex(record.sha256)) std::abort();
  }
  (void)CheckListedFiles(contents.records);

  (void)ParseListingTime(input);
  return 0;
}
