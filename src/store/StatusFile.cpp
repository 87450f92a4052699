/*
 * Reads and writes the status list file. The reader hands each entry line on in date-flags-uid
 * form, converting lines of the unversioned format, and stops at a "---" line. The writer renders
 * the list, fills in missing flags and dates, and drops entries older than the memory period.
 */
#include "store/StatusFile.h"

#include "common/TextUtil.h"
#include "model/ListDate.h"
#include "store/ConfigFile.h"
#include "store/LineReader.h"

namespace sorvane::store {

namespace {
constexpr double kStatusMemoryDays = 15.0;
constexpr int kPumpEvery = 10;
}  // namespace

void ReadStatusLines(std::string_view bytes, const LineHandler& handle, const Pump& pump) {
  LineReader reader(bytes);
  std::string raw;
  if (!reader.Next(raw)) return;
  std::string line = common::Trimmed(raw);
  int version = 0;
  bool more = true;
  // Only the first line is tested for the header, and the number is read from after the four
  // characters "Ver:"; a file without the header keeps version 0 and its first line is an entry.
  if (line.compare(0, 3, "Ver") == 0) {
    version = line.size() > 4 ? ParseInt32(std::string_view(line).substr(4)) : 0;
    more = reader.Next(raw);
    line = common::Trimmed(raw);
  }
  int count = 0;
  while (more && line != "---") {
    if (!line.empty()) {
      if (version == 0) {
        // "uid flags" or "uid" of the first format.
        const size_t blank = line.find(' ');
        // A line "abc R" becomes "- R abc" and a line "abc" becomes "- - abc", with "-" in the
        // date place.
        if (blank == std::string::npos)
          line = "- - " + line;
        else
          line = "- " + line.substr(blank + 1) + " " + line.substr(0, blank);
      }
      handle(line);
    }
    // Empty lines count too, so the pump runs every 10 lines read.
    if (pump && ++count % kPumpEvery == 0) pump();
    more = reader.Next(raw);
    line = common::Trimmed(raw);
  }
}

std::string FormatStatusFile(model::ListStore::StatusList& list, const model::DateTime& now, bool monthFirst) {
  std::string out = "Ver:1.00\r\n";
  const std::string today = model::FormatShortDate(now, monthFirst);
  for (model::StatusEntry& entry : list) {
    // The entries are changed in place, so the list itself keeps the "-" flags and today's date
    // given here.
    if (entry.flags.empty()) entry.flags = "-";
    if (entry.date.empty() || entry.date == "-") entry.date = today;
    model::DateTime date = model::ParseShortDate(common::Trimmed(entry.date), monthFirst);
    if (date.status != model::DateTime::Status::Valid) date = now;
    // Kept only while strictly newer than the period: a date exactly 15 days before now gives days
    // + 15 equal to now.days, so that entry is dropped and its flags cleared.
    if (date.days + kStatusMemoryDays > now.days) {
      out += entry.date + " " + entry.flags + " " + entry.key + "\r\n";
    } else {
      entry.flags.clear();
    }
  }
  return out;
}

}  // namespace sorvane::store
