/*
 * Checks ToUtf8 and IsUtf8. ToUtf8 is expected to decode by the declared charset, matched in any
 * case and with a '*' language suffix ignored. When the charset is empty, unknown, US-ASCII for
 * 8-bit bytes, or not a plain name, valid UTF-8 is kept and other bytes are read as Latin-1. Bytes
 * invalid in the chosen charset, including a sequence cut off at the end, become U+FFFD, while a
 * NUL byte passes through. IsUtf8 accepts only shortest forms up to U+10FFFF with no surrogates.
 */
#include "common/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::common {
namespace {

using namespace std::string_literals;

TEST(ToUtf8, DeclaredCharsetElseUtf8ElseLatin1) {
  struct Case {
    const char* name;
    // Held as std::string so that the "nul-kept" case, built with the s suffix, keeps its inner
    // NUL; a const char* would stop at that byte.
    std::string bytes;
    std::string charset;
    std::string text;
  } cases[] = {
      {"latin1-declared", "Gr\xFC\xDF" "e", "iso-8859-1", "Grüße"},
      {"declared-name-any-case", "Gr\xFC\xDF" "e", "ISO-8859-1", "Grüße"},
      {"language-suffix-ignored", "caf\xE9", "iso-8859-1*fr", "café"},
      {"windows-1252", "\x80 5 \x93ok\x94", "windows-1252", "€ 5 “ok”"},
      {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r", "Привет"},
      {"shift-jis", "\x93\xFA\x96\x7B", "Shift_JIS", "日本"},
      {"stateful-iso-2022-jp", "\x1B$B;n83\x1B(B ok", "iso-2022-jp", "試験 ok"},
      {"alias-of-mail-software", "\xB0\xA1", "ks_c_5601-1987", "가"},
      {"utf8-declared", "Gr\xC3\xBC\xC3\x9F" "e", "UTF-8", "Grüße"},
      {"utf8-declared-invalid-byte", "a\xFF" "b", "utf-8", "a\uFFFDb"},
      {"invalid-in-declared-set", "a\x81 z", "shift_jis", "a\uFFFD z"},
      {"cut-off-at-the-end", "ok\x93", "shift_jis", "ok\uFFFD"},
      {"nul-kept", "a\0b"s, "iso-8859-1", "a\0b"s},
      {"none-valid-utf8", "caf\xC3\xA9", "", "café"},
      {"none-not-utf8", "caf\xE9", "", "café"},
      {"ascii-claimed-for-8-bit", "caf\xE9", "us-ascii", "café"},
      {"unknown-charset-not-utf8", "caf\xE9", "x-no-such-set", "café"},
      {"unknown-charset-utf8", "caf\xC3\xA9", "unknown-8bit", "café"},
      // A name that is no character set never reaches the system's converter.
      {"name-with-options", "caf\xE9", "UTF-8//TRANSLIT", "café"},
      {"name-with-path", "caf\xE9", "../../tmp/x", "café"},
      {"name-too-long", "caf\xE9", std::string(200, 'a'), "café"},
      {"empty", "", "utf-8", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.bytes, c.charset), c.text) << c.name;
}

TEST(ToUtf8, AlwaysGivesValidUtf8) {
  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
  // The charsets include stateful, multibyte and unknown ones. The second input repeats the upper
  // 128 bytes after all 256, so a multibyte or escape sequence can be left open at the very end.
  for (const char* charset : {"", "utf-8", "iso-8859-1", "windows-1252", "shift_jis", "iso-2022-jp", "utf-16",
                              "utf-7", "gb18030", "big5", "x-no-such-set"}) {
    EXPECT_TRUE(IsUtf8(ToUtf8(everyByte, charset))) << charset;
    EXPECT_TRUE(IsUtf8(ToUtf8(everyByte + everyByte.substr(0x80), charset))) << charset;
  }
}

// Each case isolates one rule: the upper limit, overlong two- and three-byte forms, a surrogate, a
// stray continuation byte, a cut-off sequence and a lone Latin-1 byte.
TEST(IsUtf8, ShortestFormsWithoutSurrogatesUpToTheLastCodePoint) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"ascii", "plain", true},
      {"two-three-four-bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"last-code-point", "\xF4\x8F\xBF\xBF", true},
      {"beyond-last-code-point", "\xF4\x90\x80\x80", false},
      {"overlong", "\xC0\xAF", false},
      {"overlong-three", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"lone-continuation", "\x80", false},
      {"cut-off", "\xE2\x82", false},
      {"latin1", "caf\xE9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.valid) << c.name;
}

}  // namespace
}  // namespace sorvane::common
