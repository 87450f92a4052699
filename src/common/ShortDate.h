#pragma once

#include <string>

namespace sorvane::common {

// The user's short date for a calendar date, as the C library's locale
// (LC_ALL / LC_TIME / LANG from the environment) writes it with "%x".
// When that locale cannot be loaded, or the date is not a valid calendar
// date, the fixed fallback "YYYY-MM-DD" is used (numbers as given, zero
// padded), so every caller gets a short numeric date.
std::string FormatLocaleShortDate(int year, int month, int day);

// The same for a named locale ("" = the environment's); for tests and for
// callers that carry their own locale name.
std::string FormatShortDateIn(const char* localeName, int year, int month, int day);

}  // namespace sorvane::common
