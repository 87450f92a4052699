// libFuzzer target: a whole message as a hostile sender could write it,
// through the fetch, header parsing, body analysis and the preview page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/TextUtil.h"
#include "common/Utf8Text.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/MessageRenderer.h"
#include "parse/PageSafety.h"
#include "parse/PartSplitter.h"
#include "parse/TopFetch.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  model::MailMessage message = parse::FetchAsTop(input);
  model::MailMessage again = message;
  parse::ParseHeaders(message);
  parse::ParseHeaders(again);
  parse::ParseHeaders(again);
  // Parsing is repeatable: the second run gives the same fields.
  if (again.subject != message.subject || again.toList != message.toList ||
      again.fromAddress != message.fromAddress || again.relayIps.size() != message.relayIps.size() ||
      again.subjectDisplay != message.subjectDisplay || again.toListDisplay != message.toListDisplay)
    std::abort();
  // What a person reads is UTF-8, whatever the sender wrote.
  for (const std::string* shown : {&message.subjectDisplay, &message.fromNameDisplay, &message.toListDisplay})
    if (!common::IsUtf8(*shown)) std::abort();
  if (message.fromAddress != common::ToLower(message.fromAddress)) std::abort();
  for (const model::AddressEntry& relay : message.relayIps)
    if (relay.text.empty() || relay.text == "127.0.0.1") std::abort();

  parse::AnalyzeBody(message);
  // The parts made stay under the cap; a message without a boundary adds its whole text as one more.
  if (message.parts.size() > parse::PartSplitter::kMaxParts + 1) std::abort();
  for (const model::MimePart& part : message.parts) {
    const bool decoded = part.encoding == "BASE64" || part.encoding == "QUOTED-PRINTABLE";
    if (decoded && part.decodedLength != static_cast<int32_t>(part.decoded.size())) std::abort();
  }
  const std::string page = parse::RenderMessageHtml(message);
  if (page.find(parse::kPagePolicy) == std::string::npos) std::abort();
  (void)parse::RenderMessageText(message);
  return 0;
}
