// libFuzzer target: link normalisation on any link text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parse/UrlNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::string normal = sorvane::parse::NormalizeUrl(url);
  if (!normal.empty() && normal.rfind("http://", 0) != 0) std::abort();
  // A decoded NUL ends the link instead of staying inside it.
  if (normal.find('\0') != std::string::npos) std::abort();
  // Empty input yields empty output.
  if (url.empty() && !normal.empty()) std::abort();
  return 0;
}
