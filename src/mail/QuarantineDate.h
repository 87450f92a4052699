#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/DateTime.h"

namespace sorvane::mail {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// The local calendar date now.
CalendarDate Today();

// The date field of a Quarantine.lst line: the user's short date ("%x").
// Should the locale's short date hold a blank, which would split the field,
// the fixed form YYYY-MM-DD is written instead.
std::string IndexDate(const CalendarDate& date);

// Reads a date field: the user's short date, else YYYY-MM-DD; nullopt when
// neither form reads.
std::optional<CalendarDate> ParseIndexDate(std::string_view text);

// The same with a named locale ("" = the environment's), for tests.
std::string IndexDateIn(const char* localeName, const CalendarDate& date);
std::optional<CalendarDate> ParseIndexDateIn(const char* localeName, std::string_view text);

// Whether an entry of this date has expired at `now` after `days` days: its
// midnight lies before now minus that many days.
bool IsExpired(const CalendarDate& date, const model::DateTime& now, int days);

}  // namespace sorvane::mail
