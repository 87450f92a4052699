// libFuzzer target: the transfer decoders, the display text, the date
// rewrite, the pattern search and the Message-ID key on any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Utf8Text.h"
#include "parse/Charset.h"
#include "parse/Decoders.h"
#include "parse/HeaderDisplay.h"
#include "parse/HeaderParser.h"
#include "parse/MessageIdKey.h"
#include "parse/TextSearch.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (parse::DecodeBase64(parse::EncodeBase64(input)) != input) std::abort();
  if (parse::DecodeBase64(input).size() > input.size()) std::abort();
  if (parse::DecodeQuotedPrintable(input).size() > input.size()) std::abort();
  if (parse::DecodeQuotedPrintableBytes(input).size() > input.size()) std::abort();
  (void)parse::DecodeEncodedWord(input);
  (void)parse::FormatHeaderDate(input);
  (void)parse::DeclaredCharset(input);
  if (!common::IsUtf8(parse::HeaderDisplayText(input))) std::abort();
  // The first line names a character set, the rest is text in it.
  const size_t lineEnd = std::min(input.find('\n'), input.size());
  const std::string_view rest = lineEnd < input.size() ? std::string_view(input).substr(lineEnd + 1) : "";
  if (!common::IsUtf8(common::ToUtf8(rest, std::string_view(input).substr(0, lineEnd)))) std::abort();
  model::MailMessage message;
  message.headerText = input;
  (void)parse::MessageIdKey(&message);

  // The linear search finds what the library's search finds.
  if (size > 0) {
    const size_t patternLength = std::min<size_t>(data[0] % 6, size - 1);
    const std::string_view pattern = std::string_view(input).substr(1, patternLength);
    const std::string_view text = std::string_view(input).substr(1 + patternLength);
    const parse::PatternFinder finder(pattern);
    for (size_t from = 0; from <= text.size(); from += 1 + text.size() / 4)
      if (finder.FindIn(text, from) != text.find(pattern, from)) std::abort();
  }
  return 0;
}
