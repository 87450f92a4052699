// libFuzzer target: markup removal and the page neutraliser on any HTML.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parse/HtmlToText.h"
#include "parse/PageSafety.h"

using namespace sorvane;

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const parse::HtmlText result = parse::HtmlToText(html);
  if (result.text.size() > html.size()) std::abort();
  if (!result.text.empty() && (IsSpace(result.text.front()) || IsSpace(result.text.back()))) std::abort();
  // Whatever the neutraliser leaves, it finds nothing more to rename.
  const std::string safe = parse::NeutraliseRemoteContent(html);
  if (parse::NeutraliseRemoteContent(safe) != safe) std::abort();
  return 0;
}
