/*
 * Checks that DisplayText decodes bytes by their declared charset and, when none is given or the
 * name is unknown, reads them as UTF-8 if they are valid UTF-8 and as Latin-1 otherwise.
 */
#include "platform/DisplayText.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

TEST(DisplayText, DeclaredCharsetThenUtf8ThenLatin1) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string charset;
    QString text;
  } cases[] = {
      {"latin1-declared", "Gr\xFC\xDF" "e", "iso-8859-1", QString::fromUtf8("Grüße")},
      {"utf8-declared", "Gr\xC3\xBC\xC3\x9F" "e", "UTF-8", QString::fromUtf8("Grüße")},
      {"windows-1252-declared", "\x80 5", "windows-1252", QString::fromUtf8("€ 5")},
      {"utf8-declared-invalid-byte", "a\xFF" "b", "utf-8", QString::fromUtf8("a\xEF\xBF\xBD" "b")},
      {"none-valid-utf8", "caf\xC3\xA9", "", QString::fromUtf8("café")},
      {"none-not-utf8", "caf\xE9", "", QString::fromUtf8("café")},
      {"unknown-charset-not-utf8", "caf\xE9", "x-no-such-set", QString::fromUtf8("café")},
      {"empty", "", "utf-8", QString()},
  };
  // A declared UTF-8 with a bad byte gets U+FFFD instead of falling back to Latin-1, so "a\xFFb"
  // shows as a, replacement character, b.
  for (const Case& c : cases) EXPECT_EQ(DisplayText(c.bytes, c.charset), c.text) << c.name;
}

}  // namespace
}  // namespace sorvane::platform
