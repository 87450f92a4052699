/*
 * Turns a Date header value into the user's short date plus the text that follows the year:
 * FormatHeaderDate drops a leading weekday, reads the day and month in either order, finds the
 * year after the next blank, and hands the numbers to common::FormatLocaleShortDate.
 */
#include <algorithm>
#include <string_view>

#include "common/ShortDate.h"
#include "common/TextUtil.h"
#include "parse/HeaderParser.h"

namespace sorvane::parse {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses like atoi, kept within a range that every later step can hold.
int Number(std::string_view text) {
  constexpr long kLimit = 99999;
  return static_cast<int>(std::clamp(common::ParseLong(text), -kLimit, kLimit));
}

int MonthNumber(const std::string& name) {
  static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string upper = common::ToUpper(name);
  for (int i = 0; i < 12; ++i)
    if (upper == kMonths[i]) return i + 1;
  return 0;
}

std::string From(std::string_view text, size_t position) {
  return position < text.size() ? std::string(text.substr(position)) : std::string();
}

}  // namespace

std::string FormatHeaderDate(const std::string& input) {
  std::string text = common::Trimmed(input);
  // A leading weekday ("Tue,") goes, then a comma left over.
  if (!text.empty() && !IsDigit(text[0]) && text.size() >= 5) {
    text = common::Trimmed(From(text, 4));
    if (!text.empty() && text[0] == ',') text = common::Trimmed(From(text, 1));
  }
  if (text.empty()) return text;

  int day = Number(text);
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return text;
  std::string monthName;
  // Number gives 0 for a leading month name, so "Mar 5 2004" takes the month from the front and
  // the day from after the blank.
  if (day != 0) {
    monthName = common::Trimmed(From(text, blank + 1)).substr(0, 3);  // "5 Mar 2004"
  } else {
    monthName = text.substr(0, 3);  // "Mar 5 2004"
    day = Number(From(text, blank + 1));
  }
  const int month = MonthNumber(monthName);

  int year = 0;
  std::string rest;
  // Searching from two past the first blank skips a blank right after it.
  const size_t yearBlank = blank + 2 <= text.size() ? text.find(' ', blank + 2) : std::string::npos;
  if (yearBlank != std::string::npos) {
    const std::string fromYear = From(text, yearBlank + 1);
    year = Number(fromYear);
    const size_t restBlank = text.find(' ', yearBlank + 1);
    if (restBlank != std::string::npos) rest = common::Trimmed(From(text, restBlank + 1));
    // A two-digit year such as "04" has no "200" after it and becomes 2004.
    if (year < 100) {
      const size_t century = fromYear.find("200");
      year = century != std::string::npos ? Number(From(fromYear, century)) : year + 2000;
    }
  } else {
    // With no blank after the second word, the year is 2000.
    year += 2000;
  }
  return common::FormatLocaleShortDate(year, month, day) + " " + rest;
}

}  // namespace sorvane::parse
