#pragma once

#include <string>
#include <string_view>

namespace sorvane::parse {

// The canonical form under which a link is stored in and looked up in the
// URL list: lower case, escapes decoded, no user part, the host cut to its
// last two labels, the last path element, query and anything from the first
// "." after the host dropped, ending in "/", always "http://". So
// "HTTP://www.Example.com/promo/page.html?id=7" gives
// "http://example.com/promo/". The empty string stays empty.
std::string NormalizeUrl(std::string_view url);

}  // namespace sorvane::parse
