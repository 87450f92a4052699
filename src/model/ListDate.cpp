/*
 * Converts between civil dates and the list files' day count, which is days since 30 December 1899
 * plus a day fraction. It also reads and writes the files' two-digit short dates. The day count is
 * days since 1970-01-01 plus kUnixEpochDay. MakeDateTime checks the fields before converting, and
 * ToCivil reverses the conversion. Short dates follow the locale's day/month order, found by
 * formatting a known date.
 */
#include "model/ListDate.h"

#include <cmath>
#include <ctime>
#include <string>

#include "common/ShortDate.h"
#include "common/TextUtil.h"

namespace sorvane::model {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day ends a year. Trace for 1970-01-01: y becomes
  // 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 0 yields 1970, 1, 1.
void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// 1970-01-01 is day 25569 of the list files' day count.
constexpr long kUnixEpochDay = 25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

DateTime MakeDateTime(const CivilTime& t) {
  DateTime date;
  // The day range comes from DaysInMonth, so 29 February passes only in leap years. Any field out
  // of range gives Invalid rather than a rolled-over date.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) || t.hour < 0 ||
      t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
    date.status = DateTime::Status::Invalid;
    return date;
  }
  // Example: 1970-01-01 06:00:00 is 0 + 25569 + 21600/86400 = 25569.25.
  date.days = static_cast<double>(DaysFromCivil(t.year, t.month, t.day) + kUnixEpochDay) +
              (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
  date.status = DateTime::Status::Valid;
  return date;
}

CivilTime ToCivil(const DateTime& date) {
  CivilTime t;
  double whole = std::floor(date.days);
  // Rounding the fraction to whole seconds can reach 86400 when the fraction is just below 1. That
  // is carried into the next day as 00:00:00.
  long seconds = std::lround((date.days - whole) * 86400.0);
  long day = static_cast<long>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  CivilFromDays(day - kUnixEpochDay, t.year, t.month, t.day);
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  return t;
}

DateTime NowLocal() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_sec can be 60 on a leap second, which MakeDateTime would reject, so it is held at 59.
  return MakeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       std::min(local.tm_sec, 59)});
}

// Reads the leading number of the locale's short form of 31 December 1999: 12 means month first,
// 31 means day first.
bool LocaleMonthFirst() { return common::ParseLong(common::Trimmed(common::FormatLocaleShortDate(1999, 12, 31))) == 12; }

std::string FormatShortDate(const DateTime& date, bool monthFirst) {
  if (date.status != DateTime::Status::Valid) return std::string(8, ' ');
  CivilTime t = ToCivil(date);
  // Day 0 of the count falls in 1899, so a zero date shows as blanks just like a null one.
  if (t.year == 1899) return std::string(8, ' ');
  int first = monthFirst ? t.month : t.day;
  int second = monthFirst ? t.day : t.month;
  // Example: 5 March 2004, day first, gives " 5/03/04".
  return common::Format("%2d/%02d/%02d", first, second, t.year % 100);
}

std::string FormatShortDate(const DateTime& date) { return FormatShortDate(date, LocaleMonthFirst()); }

DateTime ParseShortDate(std::string_view input, bool monthFirst) {
  // A one-digit first field is read as if padded to two.
  const bool padded = input.size() > 1 && input[1] == '/';
  // Padding puts the fields at offsets 0, 3 and 6, so "5/03/04" becomes " 5/03/04".
  const std::string text = (padded ? std::string(" ") : std::string()) + std::string(input);
  auto at = [&](size_t position) -> int {
    // Each field is taken modulo 100, and a field past the end of the text reads as 0.
    return position < text.size() ? static_cast<int>(common::ParseLong(std::string_view(text).substr(position)) % 100)
                                  : 0;
  };
  int first = at(0);
  int second = at(3);
  int year = at(6);
  CivilTime t;
  t.month = monthFirst ? first : second;
  t.day = monthFirst ? second : first;
  t.year = year < 81 ? 2000 + year : 1900 + year;
  // The search starts at 1, so a padding blank is not taken for the separator before the time. The
  // time is read only in the exact "hh:mm:ss" shape and otherwise stays 00:00:00.
  size_t blank = text.find(' ', 1);
  if (blank != std::string::npos) {
    std::string_view rest = std::string_view(text).substr(blank + 1);
    if (rest.size() >= 8 && rest[2] == ':' && rest[5] == ':') {
      t.hour = static_cast<int>(common::ParseLong(rest.substr(0, 2)));
      t.minute = static_cast<int>(common::ParseLong(rest.substr(3, 2)));
      t.second = static_cast<int>(common::ParseLong(rest.substr(6, 2)));
    }
  }
  // A missing month or day gives a null date. Other out-of-range values reach MakeDateTime and
  // come back invalid.
  if (t.month == 0 || t.day == 0) return DateTime{};
  return MakeDateTime(t);
}

DateTime ParseShortDate(std::string_view text) { return ParseShortDate(text, LocaleMonthFirst()); }

}  // namespace sorvane::model
