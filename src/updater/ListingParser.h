#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/UpdateFileRecord.h"

namespace sorvane::updater {

// Reads one "<FILE:" line of the listing:
//   <FILE: "name" size checksum YYYY-MM-DD HH:MM:SS /download/path>
// The seventh character (the blank after the colon) is skipped unexamined.
// Nullopt when the line is not a file line or lacks the name or the two date
// words; fields that do not convert read as 0 (size, checksum) or no date.
// The name is returned as listed: see IsPlainFileName before using it.
std::optional<UpdateFileRecord> ParseFileLine(std::string_view line);

// One "<SHA256:" line: the content hash of a listed file.
struct ListedSha256 {
  std::string name;
  std::string hex;  // 64 lower-case hex digits
};

// Reads one line `<SHA256: "name" HEX>` (blanks around the fields allowed);
// nullopt when the line is not one, or its hash is not exactly 64 lower-case
// hex digits.
std::optional<ListedSha256> ParseSha256Line(std::string_view line);

// What a whole listing says.
struct ListingContents {
  UpdateFileList records;            // most recently read first, each with its SHA256 line's hash
  std::vector<std::string> refused;  // listed names that are not plain file names, in listing order
  bool endSeen = false;              // the "<END>" line was reached
};

// Reads the listing's bytes line by line (LF ends a line, a CR before it is
// allowed) up to its "<END>" line; what follows that line is not read. A
// file's hash is taken from the first SHA256 line with its name, wherever
// that line stands.
ListingContents ReadListing(std::string_view bytes);

// True for the listing's last line: its first five characters are "<END>".
bool IsEndLine(std::string_view line);

// "YYYY-MM-DD HH:MM:SS" (blanks around it allowed) as local time; nullopt for
// any other form or a date that does not exist.
std::optional<std::time_t> ParseListingTime(std::string_view text);

// True when a listed name names a file of the program folder itself: not
// empty, no folder part ("/" or "\"), not "." or "..", no control bytes.
bool IsPlainFileName(std::string_view name);

}  // namespace sorvane::updater
