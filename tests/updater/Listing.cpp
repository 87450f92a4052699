/*
 * Builds the listing lines that tests feed to the listing parser. BareFileLine writes the FILE
 * line with the byte count, the FileChecksum of the bytes and a local-time date. Sha256Line writes
 * the line with the hex digest. FileLine joins the two, FILE line first, and every line ends in
 * CRLF.
 */
#include "updater/Listing.h"

#include "common/TextUtil.h"
#include "updater/FileChecksum.h"
#include "updater/Sha256.h"

namespace sorvane::updater::test {

std::string ListingDate(std::time_t when) {
  std::tm local{};
  // The date is converted with the local time zone, so it matches what the parser reads back as
  // LocalTime for the same fields.
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string BareFileLine(const std::string& name, const std::string& bytes, std::time_t date, const std::string& path) {
  // The size is the byte count of `bytes`, not a separate argument, so the FILE line and the
  // checksum always agree with the content.
  return common::Format("<FILE: \"%s\" %zu %d %s %s>\r\n", name.c_str(), bytes.size(), FileChecksum(bytes),
                        ListingDate(date).c_str(), path.c_str());
}

std::string Sha256Line(const std::string& name, const std::string& bytes) {
  return "<SHA256: \"" + name + "\" " + Sha256Hex(bytes) + ">\r\n";
}

std::string FileLine(const std::string& name, const std::string& bytes, std::time_t date, const std::string& path) {
  return BareFileLine(name, bytes, date, path) + Sha256Line(name, bytes);
}

}  // namespace sorvane::updater::test
