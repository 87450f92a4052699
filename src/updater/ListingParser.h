#pragma once

#include <ctime>
#include <optional>
#include <string_view>

#include "updater/UpdateFileRecord.h"

namespace sorvane::updater {

// Reads one "<FILE:" line of the listing:
//   <FILE: "name" size checksum YYYY-MM-DD HH:MM:SS /download/path>
// The seventh character (the blank after the colon) is skipped unexamined.
// Nullopt when the line is not a file line or lacks the name or the two date
// words; fields that do not convert read as 0 (size, checksum) or no date.
// The name is returned as listed: see IsPlainFileName before using it.
std::optional<UpdateFileRecord> ParseFileLine(std::string_view line);

// True for the listing's last line: its first five characters are "<END>".
bool IsEndLine(std::string_view line);

// "YYYY-MM-DD HH:MM:SS" (blanks around it allowed) as local time; nullopt for
// any other form or a date that does not exist.
std::optional<std::time_t> ParseListingTime(std::string_view text);

// True when a listed name names a file of the program folder itself: not
// empty, no folder part ("/" or "\"), not "." or "..".
bool IsPlainFileName(std::string_view name);

}  // namespace sorvane::updater
