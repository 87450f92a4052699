/*
 * Tests ParseHeaders, which fills a MailMessage's sender, recipients, subject, relay addresses,
 * boundary, date and transfer-decoded body from headerText. It also tests the helpers AddRelayIp,
 * FormatHeaderDate and the locale short-date formatter. The Parsed helper sets hasHeaders before
 * parsing, since a record without it is left unparsed, as the guard test shows. The cases pin
 * exact byte results, including ones where the stored field differs from the readable form.
 */
#include "parse/HeaderParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ShortDate.h"

namespace sorvane::parse {
namespace {

// The body defaults to empty because only the transfer-decoding cases need one.
model::MailMessage Parsed(const std::string& header, const std::string& body = "") {
  model::MailMessage message;
  message.headerText = header;
  message.bodyText = body;
  message.hasHeaders = 1;
  ParseHeaders(message);
  return message;
}

std::vector<std::string> Relays(const model::MailMessage& message) {
  std::vector<std::string> out;
  for (const model::AddressEntry& entry : message.relayIps) out.push_back(entry.text);
  return out;
}

TEST(ParseHeaders, SenderNameAndAddress) {
  // The address is lower-cased and the name loses its quotes. The first From wins over later ones
  // and over X-Envelope-From, which is used only when there is no From. An mbox "From " line
  // counts as a sender, with its whole remainder lower-cased as the address. An unclosed angle
  // bracket leaves the address empty.
  struct Case {
    const char* name;
    const char* header;
    const char* field;
    const char* displayName;
    const char* address;
  } cases[] = {
      {"quoted-name", "From: \"Doe, John\" <JDoe@Example.COM>\r\n", "\"Doe, John\" <JDoe@Example.COM>", "Doe, John",
       "jdoe@example.com"},
      {"bare-address", "From: jdoe@example.com\r\n", "jdoe@example.com", "", "jdoe@example.com"},
      {"first-from-wins", "From: a@x.example\r\nFrom: b@y.example\r\nX-Envelope-From: c@z.example\r\n", "a@x.example",
       "", "a@x.example"},
      {"envelope-from", "X-Envelope-From: <Env@X.example>\r\n", "<Env@X.example>", "", "env@x.example"},
      {"envelope-from-unspaced", "X-Envelope-From:env@x.example\r\n", "env@x.example", "", "env@x.example"},
      {"mbox-separator-counts", "From someone@x.example Mon Mar 10\r\nFrom: real@y.example\r\n",
       "someone@x.example Mon Mar 10", "", "someone@x.example mon mar 10"},
      {"encoded-name", "From: =?iso-8859-1?Q?J=F6rg?= <j@x.example>\r\n", "=?iso-8859-1?Q?J=F6rg?= <j@x.example>",
       "J\xF6rg", "j@x.example"},
      {"name-without-blank", "From: Doe<d@x.example>\r\n", "Doe<d@x.example>", "Doe", "d@x.example"},
      {"missing-close-bracket", "From: Doe <d@x.example\r\n", "Doe <d@x.example", "Doe", ""},
      {"leading-blanks", "  \tFrom: a@x.example\r\n", "a@x.example", "", "a@x.example"},
      {"no-from", "Subject: x\r\n", "", "", ""},
  };
  for (const auto& c : cases) {
    const model::MailMessage m = Parsed(c.header);
    EXPECT_EQ(m.fromField, c.field) << c.name;
    EXPECT_EQ(m.fromName, c.displayName) << c.name;
    EXPECT_EQ(m.fromAddress, c.address) << c.name;
  }
}

TEST(ParseHeaders, RecipientsAreJoinedWithoutRepeats) {
  // A value is skipped when an earlier one equals it in any case or contains it, as bob@x inside
  // jimbob@x. Empty values are skipped, X-Envelope-To values are joined with ", ", and encoded
  // words are decoded.
  struct Case {
    const char* name;
    const char* header;
    const char* toList;
  } cases[] = {
      {"same-in-other-case", "To: a@x\r\nTo: A@X\r\n", "a@x"},
      {"envelope-to-added", "To: a@x\r\nX-Envelope-To: b@y\r\n", "a@x, b@y"},
      {"contained-value-skipped", "To: jimbob@x\r\nTo: bob@x\r\n", "jimbob@x"},
      {"empty-value", "To:\r\nTo: a@x\r\n", "a@x"},
      {"encoded-word-decoded", "To: =?iso-8859-1?Q?J=F6rg?=\r\n", "J\xF6rg"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.header).toList, c.toList) << c.name;
}

TEST(ParseHeaders, RecipientListStaysBoundedOnHostileHeaders) {
  std::string header;
  for (int i = 0; i < 20000; ++i) header += "To: user" + std::to_string(i) + "@example.com\r\n";
  const model::MailMessage m = Parsed(header);
  // The list starts with the first two values but stays shorter than 20000 bytes, so most of the
  // 20000 recipients are dropped.
  EXPECT_EQ(m.toList.rfind("user0@example.com, user1@example.com", 0), 0u);
  EXPECT_LT(m.toList.size(), 20000u);
}

TEST(ParseHeaders, SubjectTakesOneFoldedLine) {
  // The value is trimmed, and only the first continuation line is joined, with one blank. Unlike
  // From, the last Subject wins.
  struct Case {
    const char* name;
    const char* header;
    const char* subject;
  } cases[] = {
      {"plain", "Subject:  Hello  \r\n", "Hello"},
      {"encoded", "Subject: =?iso-8859-1?Q?Gr=FC=DFe?=\r\n", "Gr\xFC\xDF" "e"},
      {"encoded-loses-prefix", "Subject: Re: =?ISO-8859-1?B?SGk=?=\r\n", "Hi"},
      {"folded-crlf", "Subject: first\r\n second\r\n", "first second"},
      {"folded-lf", "Subject: first\n\tsecond\n", "first second"},
      {"only-first-continuation", "Subject: a\r\n b\r\n c\r\nTo: x\r\n", "a b"},
      {"encoded-continuation", "Subject: a\r\n =?iso-8859-1?Q?=E9?=\r\n", "a \xE9"},
      {"not-folded", "Subject: a\r\nX-Other: b\r\n", "a"},
      {"last-subject-wins", "Subject: a\r\nSubject: b\r\n", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.header).subject, c.subject) << c.name;
}

TEST(ParseHeaders, RelayAddressesFromReceivedLines) {
  // Lines matching "received:" in lower case count too. Loopback, empty brackets and lines without
  // brackets add nothing.
  const model::MailMessage m = Parsed(
      "Received: from top.example ([192.0.2.9]) by mx\r\n"
      "Received: from localhost ([127.0.0.1])\r\n"
      "Received: from nobrackets.example by mx\r\n"
      "Received: from empty ([]) by mx\r\n"
      "received: from lower.example (lower.example [10.0.0.1])\r\n"
      "\tby relay.example ([172.16.0.5])\r\n");
  // The folded line is no Received line; the lowest Received line comes first.
  EXPECT_EQ(Relays(m), (std::vector<std::string>{"10.0.0.1", "192.0.2.9"}));
  // A new relay entry starts with a count of 0 and a null added date.
  EXPECT_EQ(m.relayIps.front().count, 0);
  EXPECT_TRUE(m.relayIps.front().added.IsNull());
}

TEST(AddRelayIp, PutsAtTheFrontAndIgnoresLoopback) {
  model::MailMessage m;
  // Each address goes to the front and repeats are kept, so adding .1, .2 and .1 gives .1, .2, .1.
  // Empty and loopback values are dropped.
  AddRelayIp(m, "192.0.2.1");
  AddRelayIp(m, "");
  AddRelayIp(m, "127.0.0.1");
  AddRelayIp(m, "192.0.2.2");
  AddRelayIp(m, "192.0.2.1");
  EXPECT_EQ(Relays(m), (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.1"}));
}

TEST(ParseHeaders, BoundaryFromEveryPlaceItCanStand) {
  // The boundary is upper-cased and loses its quotes. Unquoted, it runs to the end of the line,
  // semicolon included, and one opening quote alone is accepted. Lower-case "boundary=" is found
  // in any header line, and the first one wins.
  struct Case {
    const char* name;
    const char* header;
    const char* boundary;
  } cases[] = {
      {"quoted-on-content-type", "Content-Type: multipart/mixed; boundary=\"----=_NextPart_000\"\r\n",
       "----=_NEXTPART_000"},
      {"folded-parameter", "Content-Type: multipart/mixed;\r\n\tboundary=\"abc\"\r\n", "ABC"},
      {"after-other-parameter", "Content-Type: multipart/mixed; charset=x; boundary=b1\r\n", "B1"},
      {"unquoted-keeps-semicolon", "Content-Type: multipart/mixed; boundary=b1; x=y\r\n", "B1; X=Y"},
      {"only-opening-quote", "Content-Type: multipart/mixed; boundary=\"b1\r\n", "B1"},
      {"inside-other-line", "X-Note: see boundary=zz\r\n", "ZZ"},
      {"other-line-is-case-sensitive", "X-Note: see BOUNDARY=zz\r\n", ""},
      {"first-wins", "Content-Type: multipart/mixed; boundary=one\r\nX-B: boundary=two\r\n", "ONE"},
      {"content-type-without-parameters", "Content-Type: text/plain\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.header).boundary, c.boundary) << c.name;
}

TEST(ParseHeaders, Base64SinglePartBodyIsDecoded) {
  // Base64 is recognised in any case and with blanks around it, and the encoding is stored trimmed
  // and upper-cased.
  EXPECT_EQ(Parsed("Content-Transfer-Encoding: base64\r\n", "SGVsbG8g\r\nd29ybGQ=\r\n").bodyText, "Hello world");
  EXPECT_EQ(Parsed("Content-Transfer-Encoding:  Base64 \r\n", "SGk=").transferEncoding, "BASE64");
  // Decoded bytes are text from here on: a NUL ends them.
  EXPECT_EQ(Parsed("Content-Transfer-Encoding: base64\r\n", "QQBC").bodyText, "A");
  // A quoted-printable body and a body with no transfer encoding are both left as they are.
  EXPECT_EQ(Parsed("Content-Transfer-Encoding: quoted-printable\r\n", "a=41\r\n").bodyText, "a=41\r\n");
  EXPECT_EQ(Parsed("Content-Type: text/plain\r\n", "SGk=").bodyText, "SGk=");
}

TEST(ParseHeaders, LinesAreCutAt1023Characters) {
  // The rest of a long line is a line of its own and can match a rule.
  const std::string header = "X-Long: " + std::string(1015, 'a') + "Subject: hidden\r\n";
  EXPECT_EQ(Parsed(header).subject, "hidden");
  const std::string shorter = "X-Long: " + std::string(1014, 'a') + "Subject: seen whole\r\n";
  EXPECT_EQ(Parsed(shorter).subject, "");
}

TEST(ParseHeaders, DateAndFlagsAndGuards) {
  model::MailMessage m = Parsed("Date: Tue, 2 Mar 04 10:11:12 +0100\r\n");
  // The stored date keeps the blank after the colon. The display form rewrites the day part in the
  // locale's short format.
  EXPECT_EQ(m.dateHeader, " Tue, 2 Mar 04 10:11:12 +0100");
  EXPECT_EQ(m.dateDisplay, common::FormatLocaleShortDate(2004, 3, 2) + " 10:11:12 +0100");
  EXPECT_EQ(m.headersParsed, 1);
  // Even an empty header marks the record as parsed.
  EXPECT_EQ(Parsed("").headersParsed, 1);

  model::MailMessage withdrawn;
  withdrawn.headerText = "Subject: x\r\n";
  withdrawn.hasHeaders = 1;
  withdrawn.withdrawn = 1;
  // A withdrawn record is left unparsed.
  ParseHeaders(withdrawn);
  EXPECT_EQ(withdrawn.subject, "");
  EXPECT_EQ(withdrawn.headersParsed, 0);

  model::MailMessage fetching;
  fetching.headerText = "Subject: x\r\n";
  // Without hasHeaders, ParseHeaders leaves the record unparsed.
  ParseHeaders(fetching);
  EXPECT_EQ(fetching.headersParsed, 0);
}

TEST(ParseHeaders, ParsingTwiceGivesTheSameFields) {
  model::MailMessage m;
  m.headerText = "From: a@x\r\nTo: b@y\r\nReceived: from h ([192.0.2.1])\r\nSubject: s\r\n";
  m.hasHeaders = 1;
  ParseHeaders(m);
  // A second parse resets the recipient list and the relay list instead of adding to them.
  ParseHeaders(m);
  EXPECT_EQ(m.toList, "b@y");
  EXPECT_EQ(m.relayIps.size(), 1u);
  EXPECT_EQ(m.fromAddress, "a@x");
}

TEST(FormatHeaderDate, RewritesTheDayForDisplay) {
  using common::FormatLocaleShortDate;
  // The weekday and its comma are skipped, the day, month and year become the locale's short date,
  // and the rest after the year is kept. A two-digit year 04 becomes 2004, an unknown month
  // becomes 0, and text with no blank after the day is returned as that day alone.
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  } cases[] = {
      {"rfc-form", "Tue, 2 Mar 04 10:11:12 +0100", FormatLocaleShortDate(2004, 3, 2) + " 10:11:12 +0100"},
      {"four-digit-year", " Mon, 10 Mar 2025 08:02:47 +0000 ", FormatLocaleShortDate(2025, 3, 10) + " 08:02:47 +0000"},
      {"no-weekday", "5 dec 2003 23:59 GMT", FormatLocaleShortDate(2003, 12, 5) + " 23:59 GMT"},
      {"month-first-after-weekday", "Tue, Mar 5 2004 10:00", FormatLocaleShortDate(2004, 3, 5) + " 10:00"},
      // Four characters go from any text that opens with a letter.
      {"month-first-without-weekday", "Mar 5 2004 10:00", FormatLocaleShortDate(2010, 0, 5) + " "},
      {"weekday-without-comma", "Fri 7 May 2004 09:00", FormatLocaleShortDate(2004, 5, 7) + " 09:00"},
      {"short-year-with-200-later", "1 Jan 04 2004", FormatLocaleShortDate(2004, 1, 1) + " 2004"},
      {"no-time", "1 Jan 2004", FormatLocaleShortDate(2004, 1, 1) + " "},
      {"unknown-month", "1 Foo 2004 x", FormatLocaleShortDate(2004, 0, 1) + " x"},
      {"no-blank-after-day", "Tue, 2", "2"},
      {"empty", "   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatHeaderDate(c.input), c.expected) << c.name;
}

TEST(FormatLocaleShortDate, LocaleFormatOrDocumentedFallback) {
  // The C locale gives month/day/year in two digits each. An unknown locale, month 0 and 29
  // February 2003 all fall back to year-month-day.
  EXPECT_EQ(common::FormatShortDateIn("C", 2004, 3, 2), "03/02/04");
  EXPECT_EQ(common::FormatShortDateIn("xx_NOWHERE.UTF-8", 2004, 3, 2), "2004-03-02");
  EXPECT_EQ(common::FormatShortDateIn("C", 2004, 0, 2), "2004-00-02");
  EXPECT_EQ(common::FormatShortDateIn("C", 2003, 2, 29), "2003-02-29");
  // Only non-emptiness is checked, since the result depends on the machine's locale.
  EXPECT_FALSE(common::FormatLocaleShortDate(2004, 3, 2).empty());
}

}  // namespace
}  // namespace sorvane::parse
