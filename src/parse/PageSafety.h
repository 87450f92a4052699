#pragma once

#include <string>
#include <string_view>

namespace sorvane::parse {

// The policy put at the top of every rendered page: nothing is loaded from
// anywhere but inline data, no script runs, no form is sent.
inline constexpr std::string_view kPagePolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'; font-src data:; form-action 'none'; base-uri 'none'\">";

// Renames whatever in a page would load something from elsewhere, wherever
// it stands (in tags, style blocks or text alike): the attributes src,
// srcset, srcdoc, background, lowsrc, dynsrc and poster (unless their value
// is a "data:" or "cid:" reference), http-equiv other than Content-Type, the
// elements link, object, embed, applet, base and svg, and the CSS forms
// url(, image-set( and @import. Renamed means prefixed with "x-blocked-",
// which viewers ignore.
std::string NeutraliseRemoteContent(std::string_view page);

// `page` with kPagePolicy put first (after a leading doctype).
std::string WithPagePolicy(const std::string& page);

// Text shown inside a page: "&", "<" and ">" escaped.
std::string EscapeHtml(std::string_view text);

}  // namespace sorvane::parse
