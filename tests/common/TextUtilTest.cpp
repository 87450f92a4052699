#include <gtest/gtest.h>

#include <string>

#include "common/TextUtil.h"

namespace sorvane::common {
namespace {

// Case is mapped eight bytes at a time: every byte value, at every place in
// a word and in the bytes left over after the last whole word, changes only
// from a-z to A-Z.
TEST(TextUtil, ToUpperChangesOnlyAsciiLettersWhereverTheyStand) {
  for (size_t length = 1; length <= 19; ++length) {
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      const char expected = value >= 'a' && value <= 'z' ? static_cast<char>(value - 32) : byte;
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'q');
        text[at] = byte;
        std::string want(length, 'Q');
        want[at] = expected;
        ASSERT_EQ(ToUpper(text), want) << "byte " << value << " at " << at << " of " << length;
      }
    }
  }
  std::string reused = "longer text than the next";
  ToUpperInto("mIxed \xE9t\xC3\xA9 {`az@[}", reused);
  EXPECT_EQ(reused, "MIXED \xE9T\xC3\xA9 {`AZ@[}");
  EXPECT_EQ(ToUpper(""), "");
}

}  // namespace
}  // namespace sorvane::common
