/*
 * Implements the parse command with no store involved: PrintParsedMessage reads one whole file,
 * runs FetchAsTop, ParseHeaders and AnalyzeBody in that order on a fresh record, and PrintRecord
 * writes the parsed fields. Any read failure is named on err and returns kExitFailed before
 * anything is printed on out.
 */
#include "cli/ParseCommand.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/CommandArgs.h"
#include "cli/ConsoleText.h"
#include "cli/ExitCodes.h"
#include "common/ControlBytes.h"
#include "model/MailMessage.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"

namespace sorvane::cli {
namespace {

// The number of bytes a part decodes to: its decoded bytes for a Base64 or
// quoted-printable part, else its body.
size_t DecodedLength(const model::MimePart& part) {
  // Encodings are compared in upper case; any other, such as 7BIT, reports the raw body length. A
  // Base64 part whose text is 8 bytes and decodes to 6 reports 6.
  const bool decoded = part.encoding == "BASE64" || part.encoding == "QUOTED-PRINTABLE";
  return decoded ? part.decoded.size() : part.text.size();
}

// One "name: value" line; the value's control bytes escaped.
void PrintField(std::ostream& out, const char* name, std::string_view value) {
  out << name << ": " << common::EscapeControlBytes(value) << "\n";
}

void PrintRecord(const model::MailMessage& message, std::ostream& out) {
  PrintField(out, "fromField", message.fromField);
  PrintField(out, "fromName", message.fromNameDisplay);
  PrintField(out, "fromAddress", message.fromAddress);
  PrintField(out, "toList", message.toListDisplay);
  PrintField(out, "subject", message.subjectDisplay);
  PrintField(out, "dateHeader", message.dateHeader);
  PrintField(out, "dateDisplay", message.dateDisplay);
  PrintField(out, "boundary", message.boundary);
  std::string relays;
  // Relay addresses in list order, joined as "a, b"; none gives an empty value.
  for (size_t i = 0; i < message.relayIps.size(); ++i) relays += (i > 0 ? ", " : "") + message.relayIps[i].text;
  PrintField(out, "relayIps", relays);
  out << "checksum: " << message.checksum << "\n";
  PrintField(out, "attachmentName", message.attachmentName);
  // One line per link and per part, so a message without links or parts prints none of them.
  for (const model::AddressEntry& url : message.urls) PrintField(out, "url", url.text);
  for (const model::MimePart& part : message.parts)
    out << "part: "
        << TabSeparatedLine({part.contentType, part.name, part.encoding, std::to_string(DecodedLength(part))});
}

}  // namespace

int PrintParsedMessage(const std::string& path, std::ostream& out, std::ostream& err) {
  std::error_code error;
  // A folder is refused by name first, so the message says why instead of showing a generic read
  // failure.
  if (std::filesystem::is_directory(path, error)) {
    err << ConsoleText("sorvane-cli: cannot read '" + path + "': it is a folder") << "\n";
    return kExitFailed;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    // errno is taken at once, before the stream output below can change it.
    const int code = errno;
    err << ConsoleText("sorvane-cli: cannot read '" + path + "': " + std::strerror(code)) << "\n";
    return kExitFailed;
  }
  std::ostringstream content;
  content << file.rdbuf();
  // Only bad() counts as a read error; an empty file reaches the parser with empty content.
  if (file.bad()) {
    err << ConsoleText("sorvane-cli: cannot read '" + path + "': read error") << "\n";
    return kExitFailed;
  }
  model::MailMessage message = parse::FetchAsTop(content.str());
  parse::ParseHeaders(message);
  parse::AnalyzeBody(message);
  PrintRecord(message, out);
  return kExitOk;
}

int RunParseCommand(const std::vector<std::string>& args, const CommandContext& context) {
  std::string problem;
  const std::optional<CommandArgs> parsed = ParseCommandArgs(args, {}, "parse", problem);
  if (!parsed) return UsageError(context, "parse", problem);
  // Exactly one operand: none or two files are both usage errors.
  if (parsed->operands.size() != 1) return UsageError(context, "parse", "parse needs exactly one message file");
  return PrintParsedMessage(parsed->operands[0], context.io.out, context.io.err);
}

}  // namespace sorvane::cli
