/*
 * Implements the parse command by reading a file whole in binary mode. It runs the content through
 * the TOP-style fetch, header parsing and body analysis on one record, then prints that record's
 * fields. Only reading can fail here: a folder, an open failure or a stream error each give exit
 * code 2 and a message naming the path.
 */
#include "app/ParseCommand.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "model/MailMessage.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"

namespace sorvane::app {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUnreadable = 2;

// The number of bytes a part decodes to: its decoded bytes for a Base64 or
// quoted-printable part, else its body.
size_t DecodedLength(const model::MimePart& part) {
  // Only these two encodings are measured from `decoded`; any other encoding, or none, reports the
  // body's own length. For example, a Base64 part whose body is "QUJD" prints 3, while the same
  // four bytes as 7bit would print 4.
  const bool decoded = part.encoding == "BASE64" || part.encoding == "QUOTED-PRINTABLE";
  return decoded ? part.decoded.size() : part.text.size();
}

void PrintRecord(const model::MailMessage& message, std::ostream& out) {
  out << "fromField: " << message.fromField << "\n";
  out << "fromName: " << message.fromName << "\n";
  out << "fromAddress: " << message.fromAddress << "\n";
  out << "toList: " << message.toList << "\n";
  out << "subject: " << message.subject << "\n";
  out << "dateHeader: " << message.dateHeader << "\n";
  out << "dateDisplay: " << message.dateDisplay << "\n";
  out << "boundary: " << message.boundary << "\n";
  out << "relayIps: ";
  // Relay addresses are joined with ", " on one line. An empty list leaves "relayIps: " with
  // nothing after it.
  for (size_t i = 0; i < message.relayIps.size(); ++i) out << (i > 0 ? ", " : "") << message.relayIps[i].text;
  out << "\n";
  out << "checksum: " << message.checksum << "\n";
  out << "attachmentName: " << message.attachmentName << "\n";
  for (const model::AddressEntry& url : message.urls) out << "url: " << url.text << "\n";
  for (const model::MimePart& part : message.parts) {
    out << "part: " << part.contentType << "\t" << part.name << "\t" << part.encoding << "\t" << DecodedLength(part)
        << "\n";
  }
}

}  // namespace

int RunParseCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  std::error_code error;
  // The error-code overload keeps a missing or inaccessible path from throwing: it reports false
  // and falls through to the open, which then fails with errno's text.
  if (std::filesystem::is_directory(path, error)) {
    err << "sorvane-cli: cannot read '" << path << "': it is a folder\n";
    return kExitUnreadable;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    err << "sorvane-cli: cannot read '" << path << "': " << std::strerror(errno) << "\n";
    return kExitUnreadable;
  }
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) {
    err << "sorvane-cli: cannot read '" << path << "': read error\n";
    return kExitUnreadable;
  }
  // An empty file is not an error and is parsed as an empty message. The three steps then fill the
  // same record in turn.
  model::MailMessage message = parse::FetchAsTop(content.str());
  parse::ParseHeaders(message);
  parse::AnalyzeBody(message);
  PrintRecord(message, out);
  return kExitOk;
}

}  // namespace sorvane::app
