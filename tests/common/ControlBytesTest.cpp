#include <gtest/gtest.h>

#include <string>

#include "common/ControlBytes.h"

namespace sorvane::common {
namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string bytes;
  std::string field;  // LineBreaks::Escape
  std::string lines;  // LineBreaks::Keep
};

const Case kCases[] = {
    {"plain-text-unchanged", "Re: lunch, 12:00 \\ ok", "Re: lunch, 12:00 \\ ok", "Re: lunch, 12:00 \\ ok"},
    {"empty", "", "", ""},
    {"terminal-escape-and-bell", "\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
    {"tab-breaks-no-field", "a\tb", "a\\x09b", "a\\x09b"},
    {"crlf-and-lf", "one\r\ntwo\nthree", "one\\x0d\\x0atwo\\x0athree", "one\r\ntwo\nthree"},
    {"bare-cr-overwrites-a-line", "ok\rfake", "ok\\x0dfake", "ok\\x0dfake"},
    {"cr-at-the-end", "end\r", "end\\x0d", "end\\x0d"},
    {"nul-and-del", "a\0b\x7f"s, "a\\x00b\\x7f", "a\\x00b\\x7f"},
    {"utf8-text-unchanged", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
     "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
    // Continuation bytes 80-9F inside valid sequences are not controls.
    {"utf8-continuations-in-c1-range", "\xe2\x80\x9c\xc3\x80", "\xe2\x80\x9c\xc3\x80", "\xe2\x80\x9c\xc3\x80"},
    {"c1-csi-as-utf8",
     "x\xc2\x9b"
     "2Jy",
     "x\\xc2\\x9b2Jy", "x\\xc2\\x9b2Jy"},
    {"c1-first-and-last-as-utf8", "\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0",
     "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
    {"lone-c1-byte",
     "a\x9b"
     "31mb\x85",
     "a\\x9b31mb\\x85", "a\\x9b31mb\\x85"},
    {"latin1-text-unchanged", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
    // Not valid UTF-8: the lead is copied, the C1 byte after it escaped.
    {"overlong-form-hides-no-control", "\xc1\x9b\xe0\x80\x9b", "\xc1\\x9b\xe0\\x80\\x9b", "\xc1\\x9b\xe0\\x80\\x9b"},
    {"surrogate-is-not-utf8", "\xed\xa0\x80", "\xed\xa0\\x80", "\xed\xa0\\x80"},
    {"cut-sequence-at-the-end", "\xe2\x80", "\xe2\\x80", "\xe2\\x80"},
    {"cut-sequence-then-control", "\xc2\x1b", "\xc2\\x1b", "\xc2\\x1b"},
};

TEST(ControlBytes, EscapesEveryControlByteAndNothingElse) {
  for (const Case& c : kCases) {
    EXPECT_EQ(EscapeControlBytes(c.bytes), c.field) << c.name;
    EXPECT_EQ(EscapeControlBytes(c.bytes, LineBreaks::Keep), c.lines) << c.name;
  }
}

// Whatever comes in, nothing that a terminal or a tab-separated reader acts
// on comes out, and text without controls passes unchanged.
TEST(ControlBytes, NoByteValueSurvivesAsAControl) {
  for (int first = 0; first < 256; ++first) {
    for (int second : {0x1b, 0x80, 0x9b, 0xa0, 0x61}) {
      const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      const std::string out = EscapeControlBytes(bytes);
      for (size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << first << " " << second;
        // A byte 80-9F survives only inside a valid sequence other than C2 xx.
        if (byte >= 0x80 && byte <= 0x9f) {
          EXPECT_TRUE(i > 0 && static_cast<unsigned char>(out[i - 1]) >= 0xc3) << first;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sorvane::common
