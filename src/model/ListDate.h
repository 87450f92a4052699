#pragma once

#include <string>
#include <string_view>

#include "model/DateTime.h"

namespace sorvane::model {

// A calendar date and time of day, broken down.
struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The date-time value (days since 30 December 1899) of a civil time; invalid
// when the month or day is out of range.
DateTime MakeDateTime(const CivilTime& time);
CivilTime ToCivil(const DateTime& date);
// The local time now.
DateTime NowLocal();

// Whether the user's locale writes the month before the day in short dates
// (31 December 1999 in the locale's short form starts with 12).
bool LocaleMonthFirst();

// The two-digit dates of the list files: " 5/03/04" (first field blank-padded,
// then two-digit fields, order as the locale's), 8 blanks for a null or
// invalid date or any date in 1899.
std::string FormatShortDate(const DateTime& date, bool monthFirst);
std::string FormatShortDate(const DateTime& date);
// The inverse, with an optional " hh:mm:ss"; a month or day of 0 gives a
// null date; years 81-99 are 19xx, 0-80 20xx.
DateTime ParseShortDate(std::string_view text, bool monthFirst);
DateTime ParseShortDate(std::string_view text);

}  // namespace sorvane::model
