#include "updater/ListingParser.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "common/ControlBytes.h"
#include "common/TextUtil.h"

namespace sorvane::updater {

namespace {

constexpr std::string_view kFileTag = "<FILE:";
constexpr std::string_view kEndTag = "<END>";
constexpr std::string_view kSha256Tag = "<SHA256:";
constexpr size_t kSha256HexDigits = 64;
// "<FILE:" and the separator after it.
constexpr size_t kFieldsStart = 7;

// Decimal conversion as atoi reads it, held to the 32-bit range.
std::int32_t ToInt32(std::string_view text) {
  long value = common::ParseLong(text);
  value = std::clamp<long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(value);
}

// Cuts `rest` at its first blank when that blank is past the start: the part
// before it is returned and `rest` keeps the trimmed remainder. Otherwise
// nothing is cut and the field is empty.
std::string TakeField(std::string& rest) {
  size_t blank = rest.find(' ');
  if (blank == std::string::npos || blank == 0) return {};
  std::string field = rest.substr(0, blank);
  rest = common::Trimmed(std::string_view(rest).substr(blank));
  return field;
}

// Reads exactly `count` digits at text[at..]; false when one is missing.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::optional<UpdateFileRecord> ParseFileLine(std::string_view line) {
  if (line.substr(0, kFileTag.size()) != kFileTag) return std::nullopt;
  std::string_view text = line.size() > kFieldsStart ? line.substr(kFieldsStart) : std::string_view();

  size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;

  UpdateFileRecord record;
  record.name = std::string(text.substr(open + 1, close - open - 1));
  std::string rest = common::Trimmed(text.substr(close + 1));
  std::string sizeText = TakeField(rest);
  std::string checksumText = TakeField(rest);

  // The date and the time are two words.
  size_t firstBlank = rest.find(' ');
  if (firstBlank == std::string::npos || firstBlank == 0) return std::nullopt;
  size_t secondBlank = rest.find(' ', firstBlank + 1);
  if (secondBlank == std::string::npos) return std::nullopt;
  std::string dateText = rest.substr(0, secondBlank);
  rest = common::Trimmed(std::string_view(rest).substr(secondBlank));

  // The path is what is left without its last character, the ">".
  if (!rest.empty()) rest.pop_back();
  record.downloadPath = rest;
  record.size = ToInt32(sizeText);
  record.checksum = ToInt32(checksumText);
  record.date = ParseListingTime(dateText);
  return record;
}

std::optional<ListedSha256> ParseSha256Line(std::string_view line) {
  if (line.substr(0, kSha256Tag.size()) != kSha256Tag) return std::nullopt;
  std::string_view text = line.substr(kSha256Tag.size());
  size_t open = text.find('"');
  if (open == std::string_view::npos || !common::Trimmed(text.substr(0, open)).empty()) return std::nullopt;
  size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;

  std::string rest = common::Trimmed(text.substr(close + 1));
  if (rest.empty() || rest.back() != '>') return std::nullopt;
  rest.pop_back();
  std::string hex = common::Trimmed(rest);
  if (hex.size() != kSha256HexDigits || !IsLowerHex(hex)) return std::nullopt;
  return ListedSha256{std::string(text.substr(open + 1, close - open - 1)), hex};
}

ListingContents ReadListing(std::string_view bytes) {
  ListingContents contents;
  std::map<std::string, std::string, std::less<>> hashes;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
    bytes.remove_prefix(line.size());
    if (IsEndLine(line)) {
      contents.endSeen = true;
      break;
    }
    if (std::optional<ListedSha256> hash = ParseSha256Line(line)) {
      hashes.emplace(std::move(hash->name), std::move(hash->hex));
      continue;
    }
    std::optional<UpdateFileRecord> record = ParseFileLine(line);
    if (!record) continue;
    if (!IsPlainFileName(record->name)) {
      contents.refused.push_back(std::move(record->name));
      continue;
    }
    contents.records.push_front(std::move(*record));
  }
  for (UpdateFileRecord& record : contents.records) {
    auto hash = hashes.find(record.name);
    if (hash != hashes.end()) record.sha256 = hash->second;
  }
  return contents;
}

bool IsEndLine(std::string_view line) { return line.substr(0, kEndTag.size()) == kEndTag; }

std::optional<std::time_t> ParseListingTime(std::string_view text) {
  std::string trimmed = common::Trimmed(text);
  std::string_view t = trimmed;
  // YYYY-MM-DD HH:MM:SS
  int year, month, day, hour, minute, second;
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  if (!Digits(t, 0, 4, year) || !Digits(t, 5, 2, month) || !Digits(t, 8, 2, day) || !Digits(t, 11, 2, hour) ||
      !Digits(t, 14, 2, minute) || !Digits(t, 17, 2, second)) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  std::tm normalised = fields;
  std::time_t when = std::mktime(&normalised);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  // mktime moves a date that does not exist (30 February, a clock time skipped
  // by a daylight-saving change) to another one: refuse those.
  if (normalised.tm_year != fields.tm_year || normalised.tm_mon != fields.tm_mon ||
      normalised.tm_mday != fields.tm_mday || normalised.tm_hour != fields.tm_hour ||
      normalised.tm_min != fields.tm_min || normalised.tm_sec != fields.tm_sec) {
    return std::nullopt;
  }
  return when;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL would also cut the name short where it becomes a path.
  if (std::any_of(name.begin(), name.end(), common::IsControlByte)) return false;
  return name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace sorvane::updater
