/*
 * Tests the transfer decoders and the charset lookup: Base64 in both directions, two
 * quoted-printable decoders with different escape rules, a decoder for a single encoded word, and
 * DeclaredCharset. Each decoding test is a table of named Case values. Their std::string fields,
 * written with the s literal, can hold NUL bytes, so results containing NUL are compared at full
 * length.
 */
#include "parse/Decoders.h"

#include <gtest/gtest.h>

#include <string>

#include "parse/Charset.h"

namespace sorvane::parse {
namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(DecodeBase64, SkipsForeignCharactersAndStopsAtPadding) {
  // Characters outside the Base64 alphabet are skipped, and decoding stops at the first "=". A
  // last group of two or three symbols is kept, while a single leftover symbol is dropped.
  const Case cases[] = {
      {"plain", "SGVsbG8=", "Hello"},
      {"two-pad", "SGk=", "Hi"},
      {"one-byte", "QQ==", "A"},
      {"line-ends-and-junk", "SGVs\r\nbG8g\r\n d29y*bGQ=", "Hello world"},
      {"data-after-padding-ignored", "QQ==QUJD", "A"},
      {"unpadded-tail-kept", "SGk", "Hi"},
      {"lone-symbol-dropped", "QUJDR", "ABC"},
      {"nul-kept", "AEEA", "\0A\0"s},
      {"high-bytes", "/+8=", "\xFF\xEF"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBase64(c.input), c.expected) << c.name;
}

TEST(EncodeBase64, PadsTheLastGroupAndRoundTrips) {
  EXPECT_EQ(EncodeBase64(""), "");
  EXPECT_EQ(EncodeBase64("f"), "Zg==");
  EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
  EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
  EXPECT_EQ(EncodeBase64("user@example.com"), "dXNlckBleGFtcGxlLmNvbQ==");
  std::string bytes;
  // Building the string from all 256 byte values checks that every byte survives the round trip.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
}

TEST(DecodeQuotedPrintable, UpperCaseEscapesOnly) {
  // Only upper-case hex makes an escape. Any other "=xx" is removed entirely, and "=" with only
  // one character after it takes that character with it. A "=" that ends the text stays, and a
  // decoded "=" is not read again as an escape.
  const Case cases[] = {
      {"escapes", "Gr=FC=DFe", "Gr\xFC\xDF" "e"},
      {"soft-break-crlf", "long=\r\nline", "longline"},
      {"lower-case-hex-removed", "a=3db", "ab"},
      {"other-escape-removed", "a=XYb", "ab"},
      {"decoded-equals-not-rescanned", "=3D41", "=41"},
      {"escape-after-soft-break", "a=\r\n=41", "aA"},
      {"last-equals-stays", "x=", "x="},
      {"one-after-equals-removed", "x=4", "x"},
      {"underscore-stays", "a_b", "a_b"},
      {"nul-escape", "a=00b", "a\0b"s},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeQuotedPrintable(c.input), c.expected) << c.name;
}

TEST(DecodeQuotedPrintableBytes, SoftBreaksEscapesAndNumericReferences) {
  // Escapes take hex in either case, and "=" followed by a line end is a soft break, whether CR
  // LF, LF alone or a lone CR. A malformed escape is copied unchanged. A numeric reference "&#n;"
  // may be split by soft breaks; it is copied as it stands when it has a non-digit, too many
  // digits or no ";". A value above 255 wraps: 321 - 256 = 65.
  const Case cases[] = {
      {"escapes-any-case", "=41=42=4a=4A", "ABJJ"},
      {"soft-break-crlf", "a=\r\nb", "ab"},
      {"soft-break-lf", "a=\nb", "ab"},
      {"equals-cr-other", "a=\rb", "ab"},
      {"not-an-escape-copied", "a=G1 b=", "a=G1 b="},
      {"short-escape-copied", "a=4", "a=4"},
      {"numeric-reference", "&#65;&#66;", "AB"},
      {"reference-wrapped-after-ampersand", "&=\r\n#65;", "A"},
      {"reference-wrapped-inside", "&#6=\r\n5;", "A"},
      {"reference-not-digit-copied", "&#x41;", "&#x41;"},
      {"reference-too-long-copied", "&#12345678;", "&#12345678;"},
      {"reference-unclosed-copied", "&#65 x", "&#65 x"},
      {"reference-wraps-to-byte", "&#321;", "A"},
      {"ampersand-alone", "a & b &", "a & b &"},
      {"nul-escape-kept", "=00x", "\0x"s},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeQuotedPrintableBytes(c.input), c.expected) << c.name;
}

TEST(DecodeEncodedWord, DecodesOneWordAndDropsTheRest) {
  // Only the first word is decoded. The text before an ISO-8859-1 word is dropped, while a UTF-8
  // word is decoded only when blanks alone come before it. A Q underscore stays an underscore, and
  // a decoded NUL ends the result.
  const Case cases[] = {
      {"q-iso", "=?iso-8859-1?Q?Gr=FC=DFe?=", "Gr\xFC\xDF" "e"},
      {"b-upper-iso-loses-prefix", "Re: =?ISO-8859-1?B?SGVsbG8=?=", "Hello"},
      {"b-lower-letter", "=?iso-8859-1?b?SGk=?=", "Hi"},
      {"utf8-at-start", " =?utf-8?B?w6k=?= ", "\xC3\xA9"},
      {"utf8-not-at-start-unchanged", "Re: =?utf-8?B?w6k=?=", "Re: =?utf-8?B?w6k=?="},
      {"second-word-dropped", "=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b?=", "a"},
      {"plain-text-unchanged", "Hello there", "Hello there"},
      {"short-unchanged", "=?", "=?"},
      {"no-charset-end", "=?iso-8859-1", "iso-8859-1"},
      {"underscore-not-blank", "=?iso-8859-1?Q?a_b?=", "a_b"},
      {"nul-ends-text", "=?iso-8859-1?B?QQBC?=", "A"},
      {"no-letter", "=?iso-8859-1?", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeEncodedWord(c.input), c.expected) << c.name;
}

TEST(DeclaredCharset, FromEncodedWordOrCharsetParameter) {
  // The charset comes from an encoded word, or from a charset parameter matched in any case with
  // its quotes removed. With neither, the result is empty.
  const Case cases[] = {
      {"encoded-word", "Re: =?ISO-8859-1?Q?a?=", "ISO-8859-1"},
      {"quoted-parameter", "Content-Type: text/plain;\n charset=\"windows-1252\"\n", "windows-1252"},
      {"parameter-any-case", "text/html; CharSet=utf-8; format=flowed", "utf-8"},
      {"none", "Content-Type: text/plain\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DeclaredCharset(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace sorvane::parse
