// libFuzzer target: the text view of any message, and entity decoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parse/BodyAnalyzer.h"
#include "parse/Entities.h"
#include "parse/HeaderParser.h"
#include "parse/MessageRenderer.h"
#include "parse/TopFetch.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (parse::DecodeEntities(input).size() > input.size()) std::abort();
  model::MailMessage message = parse::FetchAsTop(input);
  parse::ParseHeaders(message);
  parse::AnalyzeBody(message);
  // At most 65536 characters and "..." before entities shorten it.
  if (parse::RenderMessageText(message).size() > 65536 + 3) std::abort();
  return 0;
}
