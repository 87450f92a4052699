/*
 * Formats and parses calendar dates as short date text. Formatting uses the locale's short date
 * unless it is empty or contains whitespace, and then the fixed year-month-day form. Parsing first
 * tries the locale's %x format and then that fixed form in the C locale, and accepts a date only
 * if the whole text is consumed and the date is valid. IsExpired compares day counts.
 */
#include "mail/QuarantineDate.h"

#include <locale.h>
#include <time.h>

#include "common/ShortDate.h"
#include "common/TextUtil.h"
#include "model/ListDate.h"

namespace sorvane::mail {

namespace {

std::string FixedForm(const CalendarDate& date) {
  return common::Format("%04d-%02d-%02d", date.year, date.month, date.day);
}

bool Valid(const CalendarDate& date) {
  // The year must be from 1 to 9999, and MakeDateTime must accept the day, so a 30th of February
  // is rejected.
  return date.year >= 1 && date.year <= 9999 &&
         model::MakeDateTime({date.year, date.month, date.day}).status == model::DateTime::Status::Valid;
}

// strptime_l over the whole text; nullopt when something is left over.
std::optional<CalendarDate> ReadWith(locale_t locale, const std::string& text, const char* format) {
  struct tm parts {};
  const char* end = strptime_l(text.c_str(), format, &parts, locale);
  // Leftover characters after the date, even one, make it unreadable rather than half-read.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // struct tm counts years from 1900 and months from 0.
  CalendarDate date{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
  if (!Valid(date)) return std::nullopt;
  return date;
}

std::optional<CalendarDate> Parse(locale_t locale, std::string_view field) {
  const std::string text(field);
  if (text.empty()) return std::nullopt;
  // A null locale, from a failed newlocale, skips straight to the fixed form.
  if (locale != static_cast<locale_t>(0)) {
    if (auto date = ReadWith(locale, text, "%x")) return date;
  }
  // The fixed form is read in the C locale so that the environment cannot change how it parses;
  // the locale is freed right after.
  locale_t plain = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  std::optional<CalendarDate> date;
  if (plain != static_cast<locale_t>(0)) {
    date = ReadWith(plain, text, "%Y-%m-%d");
    freelocale(plain);
  }
  return date;
}

locale_t EnvironmentLocale() {
  // Loaded once; the environment's locale does not change while we run.
  static const locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

CalendarDate Today() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string IndexDate(const CalendarDate& date) {
  std::string text = common::FormatLocaleShortDate(date.year, date.month, date.day);
  // A short date that is empty or contains a space or tab is replaced by the fixed form, so the
  // result is never empty and holds no whitespace.
  return text.find_first_of(" \t") == std::string::npos && !text.empty() ? text : FixedForm(date);
}

std::string IndexDateIn(const char* localeName, const CalendarDate& date) {
  std::string text = common::FormatShortDateIn(localeName, date.year, date.month, date.day);
  return text.find_first_of(" \t") == std::string::npos && !text.empty() ? text : FixedForm(date);
}

std::optional<CalendarDate> ParseIndexDate(std::string_view text) { return Parse(EnvironmentLocale(), text); }

std::optional<CalendarDate> ParseIndexDateIn(const char* localeName, std::string_view text) {
  locale_t locale = newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(0));
  std::optional<CalendarDate> date = Parse(locale, text);
  // Freed only when loading succeeded.
  if (locale != static_cast<locale_t>(0)) freelocale(locale);
  return date;
}

bool IsExpired(const CalendarDate& date, const model::DateTime& now, int days) {
  const model::DateTime midnight = model::MakeDateTime({date.year, date.month, date.day});
  // With days at 30, a date exactly 30 days before now is not expired; 31 days before is.
  return midnight.days < now.days - days;
}

}  // namespace sorvane::mail
