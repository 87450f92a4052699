/*
 * Rewrites an HTML page in one left-to-right pass so that anything able to fetch outside content
 * is renamed with a prefix; it also puts the policy element at the top of a page and escapes shown
 * text. At each character the scan dispatches on its kind: "<" tries the element list, "@" tries
 * @import, and a possible first letter tries the attribute names and then the CSS functions. Each
 * helper returns the length of what it matched, or 0 for nothing. The caller writes the prefix,
 * copies the matched text and resumes right after it.
 */
#include "parse/PageSafety.h"

#include <algorithm>

#include "common/TextUtil.h"

namespace sorvane::parse {
namespace {

using common::StartsWithNoCase;

constexpr std::string_view kBlocked = "x-blocked-";

constexpr std::string_view kLoadingAttributes[] = {"srcset", "srcdoc", "src",    "background",
                                                   "lowsrc", "dynsrc", "poster", "http-equiv"};
constexpr std::string_view kLoadingElements[] = {"link", "object", "embed", "applet", "base", "svg"};
constexpr std::string_view kCssLoaders[] = {"url(", "image-set("};

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Characters of attribute names ("xlink:href").
bool IsNameCharacter(char c) { return IsWordCharacter(c) || c == ':'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The first letters of the loading attributes and CSS functions: most
// characters need no closer look.
bool MayStartLoader(char c) {
  // Setting bit 0x20 folds ASCII capitals to lower case ("S" 0x53 becomes "s" 0x73), so one case
  // list serves both; a wrong true only costs the closer checks.
  switch (c | 0x20) {
    case 's': case 'b': case 'l': case 'd': case 'p': case 'h': case 'u': case 'i':
      return true;
    default:
      return false;
  }
}

size_t SkipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// Whether an attribute's value may stay: inline data, a part of the message,
// or an http-equiv that only names the character set.
bool HarmlessValue(std::string_view name, std::string_view text, size_t valueAt) {
  // Spaces, one optional quote and spaces again are skipped, so `src = " data:x"` counts as inline
  // data.
  valueAt = SkipSpaces(text, valueAt);
  if (valueAt < text.size() && (text[valueAt] == '"' || text[valueAt] == '\'')) ++valueAt;
  valueAt = SkipSpaces(text, valueAt);
  const std::string_view value = text.substr(std::min(valueAt, text.size()));
  // `http-equiv="Content-Type"` stays; any other value, such as "refresh", leaves the name to be
  // renamed.
  if (name == "http-equiv") return StartsWithNoCase(value, "content-type");
  return StartsWithNoCase(value, "data:") || StartsWithNoCase(value, "cid:");
}

// Length of a loading attribute name that starts at `at` and is followed by
// "=", 0 when there is none or its value may stay.
size_t LoadingAttribute(std::string_view text, size_t at) {
  for (std::string_view name : kLoadingAttributes) {
    if (!StartsWithNoCase(text.substr(at), name)) continue;
    const size_t end = at + name.size();
    // A longer name that only begins with this one, such as "src" in "srcx", is no match here, and
    // the next entry is tried.
    if (end < text.size() && IsNameCharacter(text[end])) continue;
    const size_t equals = SkipSpaces(text, end);
    // Without "=" after optional spaces the word is plain text: a bare "background" in a sentence
    // is left alone.
    if (equals >= text.size() || text[equals] != '=') continue;
    // The length of the name alone is returned: the name gets the prefix and its value is copied
    // unchanged.
    return HarmlessValue(name, text, equals + 1) ? 0 : name.size();
  }
  return 0;
}

// Length of "<name" or "</name" for a loading element at `at`, 0 otherwise.
size_t LoadingElement(std::string_view text, size_t at) {
  size_t nameAt = at + 1;
  // Closing tags count too: for "</svg>" the length 5 covers "</svg".
  if (nameAt < text.size() && text[nameAt] == '/') ++nameAt;
  for (std::string_view name : kLoadingElements) {
    if (!StartsWithNoCase(text.substr(nameAt), name)) continue;
    const size_t end = nameAt + name.size();
    // The name must end at a space, "/", ">" or the end of the text, so "<links>" stays while
    // "<link " matches.
    if (end >= text.size() || IsSpace(text[end]) || text[end] == '/' || text[end] == '>') return end - at;
  }
  return 0;
}

// Length of a CSS function that loads (url(, image-set() at `at`, 0 otherwise.
size_t CssLoader(std::string_view text, size_t at) {
  // A word character before the match makes it part of a longer name: "myurl(" stays.
  if (at > 0 && IsWordCharacter(text[at - 1])) return 0;
  for (std::string_view loader : kCssLoaders)
    if (StartsWithNoCase(text.substr(at), loader)) return loader.size();
  return 0;
}

}  // namespace

std::string NeutraliseRemoteContent(std::string_view page) {
  std::string out;
  // About one prefix per 16 bytes is reserved up front; this is only a capacity guess, and the
  // string still grows past it.
  out.reserve(page.size() + page.size() / 16);
  size_t i = 0;
  while (i < page.size()) {
    const char c = page[i];
    if (c == '<') {
      if (const size_t length = LoadingElement(page, i)) {
        // The prefix goes after "<" or "</": "</object>" becomes "</x-blocked-object", and the ">"
        // is copied on the next turn.
        const size_t nameAt = page[i + 1] == '/' ? i + 2 : i + 1;
        out.append(page.substr(i, nameAt - i));
        out.append(kBlocked);
        out.append(page.substr(nameAt, i + length - nameAt));
        i += length;
        continue;
      }
    } else if (c == '@') {
      if (StartsWithNoCase(page.substr(i), "@import")) {
        out += '@';
        out.append(kBlocked);
        // Only the "@" is consumed here; "import" is then copied by the plain path.
        ++i;
        continue;
      }
    } else if (MayStartLoader(c)) {
      // Attributes are looked for only at a name's start: in "data-src=" the "-" before "src"
      // rules it out, though the CSS check still runs.
      size_t length = (i == 0 || !IsNameCharacter(page[i - 1])) ? LoadingAttribute(page, i) : 0;
      if (length == 0) length = CssLoader(page, i);
      if (length > 0) {
        out.append(kBlocked);
        out.append(page.substr(i, length));
        i += length;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// The policy goes right after a leading doctype (spaces before it allowed), so the doctype stays
// first; with no doctype, or no ">" closing it, it goes at position 0.
std::string WithPagePolicy(const std::string& page) {
  size_t insertAt = 0;
  const size_t first = page.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && StartsWithNoCase(std::string_view(page).substr(first), "<!doctype")) {
    const size_t close = page.find('>', first);
    if (close != std::string::npos) insertAt = close + 1;
  }
  std::string out;
  out.reserve(page.size() + kPagePolicy.size());
  out.append(page, 0, insertAt);
  out.append(kPagePolicy);
  out.append(page, insertAt, std::string::npos);
  return out;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace sorvane::parse
