#include "common/ShortDate.h"

#include <locale.h>
#include <time.h>

#include <array>
#include <cstdio>

namespace sorvane::common {
namespace {

constexpr int kBufferSize = 1024;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int last = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  return day <= last;
}

std::string Fallback(int year, int month, int day) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d", year, month, day);
  return buffer.data();
}

// Formats with strftime_l, which reads the given locale object only: no
// global setlocale() call, so other threads are not disturbed.
std::string Format(locale_t locale, int year, int month, int day) {
  struct tm time {};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = 12;
  time.tm_isdst = -1;
  // Fills in the weekday and day of the year, which some formats print.
  struct tm normalised = time;
  if (timegm(&normalised) != static_cast<time_t>(-1)) time = normalised;
  std::array<char, kBufferSize> buffer{};
  const size_t length = strftime_l(buffer.data(), buffer.size(), "%x", &time, locale);
  return std::string(buffer.data(), length);
}

}  // namespace

std::string FormatShortDateIn(const char* localeName, int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return Fallback(year, month, day);
  locale_t locale = newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return Fallback(year, month, day);
  std::string text = Format(locale, year, month, day);
  freelocale(locale);
  return text.empty() ? Fallback(year, month, day) : text;
}

std::string FormatLocaleShortDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return Fallback(year, month, day);
  // The environment's locale is loaded once; it does not change while we run.
  static const locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return Fallback(year, month, day);
  std::string text = Format(locale, year, month, day);
  return text.empty() ? Fallback(year, month, day) : text;
}

}  // namespace sorvane::common
