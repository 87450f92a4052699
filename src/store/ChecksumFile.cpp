/*
 * Reads and writes checksum.dat, one line per checksum entry. ReadChecksumLines splits the bytes
 * into trimmed lines and hands each parsed ChecksumLine to the caller. FormatChecksumFile writes
 * entries in the layout ParseChecksumLine takes apart, so an entry with an empty address comes out
 * with two blanks.
 */
#include "store/ChecksumFile.h"

#include "common/TextUtil.h"
#include "model/ListDate.h"
#include "store/ConfigFile.h"
#include "store/LineReader.h"

namespace sorvane::store {

ChecksumLine ParseChecksumLine(std::string_view line) {
  ChecksumLine out;
  out.checksum = ParseInt32(line);
  const size_t blank = line.find(' ');
  // With no blank, only the checksum is known, and the address and date stay empty.
  if (blank == std::string_view::npos || blank == 0) return out;
  std::string dateText;
  if (blank + 1 < line.size() && line[blank + 1] == ' ') {
    // Written with an empty address: checksum, blank, "", blank, date.
    dateText = common::Trimmed(line.substr(blank + 1));
  } else {
    const std::string rest = common::Trimmed(line.substr(blank + 1));
    const size_t split = rest.find(' ');
    out.from = common::Trimmed(std::string_view(rest).substr(0, split));
    if (split != std::string::npos) dateText = common::Trimmed(std::string_view(rest).substr(split + 1));
  }
  // The date text is kept only when it starts with a nonzero number, and is "" otherwise.
  if (ParseInt32(dateText) != 0) out.dateText = dateText;
  return out;
}

void ReadChecksumLines(std::string_view bytes, const std::function<void(const ChecksumLine&)>& handle,
                       const Pump& pump) {
  LineReader reader(bytes);
  std::string line;
  int count = 0;
  while (reader.Next(line)) {
    const std::string text = common::Trimmed(line);
    if (!text.empty()) handle(ParseChecksumLine(text));
    // Empty lines count toward the 100 as well.
    if (pump && ++count % 100 == 0) pump();
  }
}

std::string FormatChecksumFile(const model::ListStore::ChecksumList& list, bool monthFirst) {
  if (list.empty()) return " ";
  std::string out;
  for (const model::ChecksumEntry& entry : list) {
    out += common::Format("%010ld %s %s\r\n", static_cast<long>(entry.checksum), entry.from.c_str(),
                          model::FormatShortDate(entry.last, monthFirst).c_str());
  }
  return out;
}

}  // namespace sorvane::store
