/*
 * Tests HeaderDisplayText, which turns a raw header value into readable UTF-8. It also checks that
 * ParseHeaders fills the display fields from it while the stored fields keep their raw bytes. The
 * case table covers Q and B words, blanks and folds between adjacent words, a character split
 * across two words, unknown and undeclared charsets, and malformed openers kept as text. A second
 * test builds values with tens of thousands of openers and words and checks only that the result
 * is valid UTF-8.
 */
#include "parse/HeaderDisplay.h"

#include <gtest/gtest.h>

#include <string>

#include "common/Utf8Text.h"
#include "parse/HeaderParser.h"

namespace sorvane::parse {
namespace {

using namespace std::string_literals;

TEST(HeaderDisplayText, DecodesEveryWordAndKeepsTheTextAround) {
  // Unlike DecodeEncodedWord, Q underscores become blanks here, every word is decoded and the text
  // around the words is kept. Only blanks and folds between two adjacent words vanish. The bytes
  // of neighbouring words are joined before conversion, so a character split across two words
  // comes out whole. Bytes in an unknown charset are read as UTF-8 when they form it and as 8-bit
  // otherwise. After a false opener, scanning goes on, so a later word still decodes.
  struct Case {
    const char* name;
    std::string value;
    std::string shown;
  } cases[] = {
      {"q-underscores-are-blanks", "=?iso-8859-1?Q?R=E9union_du_comit=E9?=", "Réunion du comité"},
      {"text-before-kept", "Re: =?ISO-8859-1?B?UulzdW3p?=", "Re: Résumé"},
      {"text-after-kept", "=?utf-8?q?Caf=C3=A9?= au lait", "Café au lait"},
      {"every-word", "=?utf-8?q?a?= and =?utf-8?q?b?=", "a and b"},
      {"blanks-between-words-go", "=?utf-8?q?Gr=C3=BC?=  \t =?utf-8?q?=C3=9Fe?=", "Grüße"},
      {"folded-between-words-go", "=?utf-8?q?one?=\r\n =?utf-8?q?_two?=", "one two"},
      {"character-split-between-words", "=?utf-8?B?4oI=?= =?UTF-8?B?rA==?=", "€"},
      {"charsets-of-neighbours-differ", "=?iso-8859-1?q?=E9?= =?koi8-r?q?=F0?=", "éП"},
      {"b-lower-case-letter", "=?utf-8?b?w6k=?=", "é"},
      {"q-hex-either-case", "=?utf-8?q?=c3=a9=C3=A9?=", "éé"},
      {"q-stray-equals-copied", "=?utf-8?q?1=2=?=", "1=2="},
      {"language-suffix", "=?iso-8859-1*fr?q?caf=E9?=", "café"},
      {"unknown-charset-utf8-bytes", "=?x-nonesuch?q?caf=C3=A9?=", "café"},
      {"unknown-charset-8-bit-bytes", "=?x-nonesuch?q?caf=E9?=", "café"},
      {"empty-word", "a =?utf-8?q?" "?= b", "a  b"},
      {"undeclared-utf8", "Caf\xC3\xA9", "Café"},
      {"undeclared-8-bit-is-latin1", "Caf\xE9 cr\xE8me", "Café crème"},
      {"undeclared-beside-a-word", "\xE9t\xE9 =?utf-8?q?=E2=82=AC?=", "été €"},
      {"plain-ascii", "Lunch on Friday", "Lunch on Friday"},
      {"empty", "", ""},
      // Not encoded words: kept as they stand.
      {"no-encoding-letter", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
      {"unclosed", "=?utf-8?q?abc", "=?utf-8?q?abc"},
      {"no-charset", "=??q?abc?=", "=??q?abc?="},
      {"blank-in-charset", "=?utf 8?q?abc?=", "=?utf 8?q?abc?="},
      {"lone-opener", "1 =? 2", "1 =? 2"},
      {"word-after-a-false-start", "=?x =?utf-8?q?ok?=", "=?x ok"},
      // Control bytes stay for whoever shows the text to escape.
      {"controls-kept", "=?utf-8?q?a=1B[2Jb=00c?=\t!", "a\x1b[2Jb\0c\t!"s},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderDisplayText(c.value), c.shown) << c.name;
}

// Thousands of openers and closers in one value: each is looked at once.
TEST(HeaderDisplayText, HostileValuesStayLinearAndValidUtf8) {
  // Only one "=?" pair forms, where the two runs meet.
  const std::string openers = std::string(200000, '=') + std::string(200000, '?');
  std::string manyFalseStarts;
  // Each repetition is a false start with an unknown encoding letter and a raw high byte, and the
  // second "=?utf-8" opener only closes at the single "?=" at the very end.
  for (int i = 0; i < 50000; ++i) manyFalseStarts += "=?utf-8?x?\xFF =?utf-8";
  manyFalseStarts += "?=";
  std::string manyWords;
  // Each repetition has two adjacent words in different charsets, so every join between words is
  // checked.
  for (int i = 0; i < 50000; ++i) manyWords += "=?utf-8?b?/w==?= =?iso-2022-jp?q?=1B$B?=";
  for (const std::string& value : {openers, manyFalseStarts, manyWords})
    EXPECT_TRUE(common::IsUtf8(HeaderDisplayText(value)));
}

// The parser fills the display texts from the raw values; the stored fields
// keep the bytes the filter and the files use.
TEST(HeaderDisplayText, ParseHeadersFillsTheDisplayTexts) {
  model::MailMessage m;
  m.headerText =
      "From: \"=?ISO-8859-1?Q?Ren=E9_Fran=E7ois?=\" <rene@example.fr>\r\n"
      "To: =?utf-8?B?Sm9zw6k=?= <jose@example.es>\r\n"
      "X-Envelope-To: dana@example.org\r\n"
      "Subject: Re: =?iso-8859-1?Q?R=E9union_du?=\r\n"
      "  =?iso-8859-1?Q?_comit=E9?=\r\n";
  m.hasHeaders = 1;
  ParseHeaders(m);
  // The stored subject has lost "Re: ", keeps 8-bit bytes and underscores, and joins the folded
  // line with a blank. The display form keeps "Re: " and decodes both words as one text.
  EXPECT_EQ(m.subject, "R\xE9union_du _comit\xE9");
  EXPECT_EQ(m.subjectDisplay, "Re: Réunion du comité");
  EXPECT_EQ(m.fromName, "Ren\xE9_Fran\xE7ois");
  EXPECT_EQ(m.fromNameDisplay, "René François");
  // The display list also takes the X-Envelope-To value, joined with ", ".
  EXPECT_EQ(m.toListDisplay, "José <jose@example.es>, dana@example.org");

  // Parsing again with only a Subject empties the other display fields, so they are reset on each
  // parse and do not keep earlier values.
  m.headerText = "Subject: plain\r\n";
  ParseHeaders(m);
  EXPECT_EQ(m.subjectDisplay, "plain");
  EXPECT_EQ(m.fromNameDisplay, "");
  EXPECT_EQ(m.toListDisplay, "");
}

}  // namespace
}  // namespace sorvane::parse
