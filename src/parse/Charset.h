#pragma once

#include <string>
#include <string_view>

namespace sorvane::parse {

// The character set a text declares, for display only (the filter works on
// bytes): the name in the first encoded word ("=?name?"), else the value of a
// "charset=" parameter (quotes removed), as found in a raw header value or a
// part's headers. "" when it declares none.
std::string DeclaredCharset(std::string_view text);

}  // namespace sorvane::parse
