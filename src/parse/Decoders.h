#pragma once

#include <string>
#include <string_view>

namespace sorvane::parse {

// The transfer decoders shared by header and body parsing. All of them work
// on bytes and never fail: what they cannot decode they skip or copy.

// Decodes at most one encoded word ("=?charset?B|Q?text?=") and returns its
// decoded bytes alone; text before and after the word is dropped. Texts of
// two characters or fewer, and texts without "?iso"/"?ISO" that do not begin
// with "=?", come back unchanged. The character set is not converted.
std::string DecodeEncodedWord(const std::string& text);

// Standard Base64: characters outside the alphabet are skipped, "=" ends the
// data. Returns every decoded byte, NULs included (callers that use the
// result as text cut it with CutAtNul).
std::string DecodeBase64(std::string_view text);

// Standard Base64 with "=" padding of the last group.
std::string EncodeBase64(std::string_view text);

// The header-text decoder: "=XX" with two upper-case hex digits becomes that
// byte; any other "=" is removed with the two characters after it (soft
// line breaks); a "=" as the last character stays. Underscores stay.
std::string DecodeQuotedPrintable(const std::string& text);

// The body decoder for quoted-printable parts and links: soft line breaks
// ("=" LF, "=" CR LF) go, "=XX" with hex digits of either case becomes that
// byte, any other "=" is copied, and "&#NNN;" decimal references become one
// byte. Returns the decoded bytes; its size is the decoded length.
std::string DecodeQuotedPrintableBytes(std::string_view text);

// The text a C string holding these bytes would show: everything before the
// first NUL.
std::string CutAtNul(std::string text);

}  // namespace sorvane::parse
