#pragma once

#include <string>
#include <string_view>

namespace sorvane::parse {

// A header value as a person reads it, in UTF-8 (the filter keeps working on
// the bytes that ParseHeaders stores):
// - every RFC 2047 encoded word ("=?charset?B?...?=" or "=?charset?Q?...?=")
//   is decoded, underscores in Q words read as blanks, and its bytes are
//   converted from the word's character set (common::ToUtf8); neighbouring
//   words of one character set are joined before converting, so a character
//   split between two words survives;
// - blanks between two encoded words are dropped, as RFC 2047 says;
// - the text around the words stays, read as UTF-8 when it is valid UTF-8,
//   else as Latin-1;
// - what is not a complete encoded word stays as it stands.
// Control bytes are kept: whoever shows the text makes them visible.
// Linear in the value.
std::string HeaderDisplayText(std::string_view value);

}  // namespace sorvane::parse
