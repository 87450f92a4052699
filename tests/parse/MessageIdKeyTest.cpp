/*
 * Checks MessageIdKey. It returns, upper-cased, the text from the first 'Message-ID' in any letter
 * case to the end of that line. With no such text it returns the whole upper-cased header, and for
 * a null message an empty string.
 */
#include "parse/MessageIdKey.h"

#include <gtest/gtest.h>

namespace sorvane::parse {
namespace {

// The X-Original-Message-ID case shows that a match inside another header's name is taken.
TEST(MessageIdKey, TheUpperCasedMessageIdLineOrTheWholeHeader) {
  struct Case {
    const char* header;
    const char* key;
  } cases[] = {
      {"From: a@example.com\r\nMessage-Id: <Ab.1@Example.com>\r\nSubject: x\r\n", "MESSAGE-ID: <AB.1@EXAMPLE.COM>"},
      {"Message-ID: <lf@example.com>\nTo: b\n", "MESSAGE-ID: <LF@EXAMPLE.COM>"},
      {"X-Original-Message-ID: <first@example.com>\r\nMessage-ID: <second@example.com>\r\n",
       "MESSAGE-ID: <FIRST@EXAMPLE.COM>"},
      {"Message-ID: <last@example.com>", "MESSAGE-ID: <LAST@EXAMPLE.COM>"},
      {"From: a@example.com\r\nSubject: no id\r\n", "FROM: A@EXAMPLE.COM\r\nSUBJECT: NO ID\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    model::MailMessage message;
    message.headerText = c.header;
    EXPECT_EQ(MessageIdKey(&message), c.key) << c.header;
  }
  EXPECT_EQ(MessageIdKey(nullptr), "");
}

}  // namespace
}  // namespace sorvane::parse
