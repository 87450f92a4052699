#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/ListStore.h"
#include "store/AddressFile.h"

namespace sorvane::store {

// One checksum.dat line taken apart: "%010ld %s %s" of checksum, sender
// address and short date.
struct ChecksumLine {
  int32_t checksum = 0;
  std::string from;
  std::string dateText;  // "" when absent or not a date: the list dates it today
};

// Parses one trimmed line. The checksum is the leading number; after the
// first blank come the address and, after the address's first blank, the
// date. A line written without an address (checksum, two blanks, date)
// gives an empty address and that date.
ChecksumLine ParseChecksumLine(std::string_view line);

// checksum.dat: lines of at most 1023 bytes, each parsed and handed on;
// `pump` runs every 100 lines.
void ReadChecksumLines(std::string_view bytes, const std::function<void(const ChecksumLine&)>& handle,
                       const Pump& pump = {});

// checksum.dat's bytes: "%010ld %s %s\r\n" per entry from the head of the
// list, the date as FormatShortDate writes it; an empty list is a single blank.
std::string FormatChecksumFile(const model::ListStore::ChecksumList& list, bool monthFirst);

}  // namespace sorvane::store
