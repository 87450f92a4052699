/*
 * Turns an address list into the bytes of URL.dat. Each entry becomes one CRLF-ended line: its
 * added day field, its last day field, then its text.
 */
#include "store/UrlFile.h"

#include "common/TextUtil.h"

namespace sorvane::store {

namespace {
constexpr size_t kDayFieldLength = 17;
}  // namespace

std::string FormatDayField(double days) {
  std::string field = common::Format("D:%5.9f", days);
  // 38000.5 gives exactly 17 characters. 100000.5 would give 18, so the cut drops its last
  // decimal.
  if (field.size() > kDayFieldLength) field.resize(kDayFieldLength);
  return field;
}

std::string FormatUrlFile(const model::AddressList& list) {
  if (list.empty()) return " ";
  std::string out;
  for (const model::AddressEntry& entry : list) {
    out += FormatDayField(entry.added.days);
    out += ' ';
    out += FormatDayField(entry.last.days);
    out += ' ';
    out += entry.text;
    out += "\r\n";
  }
  return out;
}

}  // namespace sorvane::store
