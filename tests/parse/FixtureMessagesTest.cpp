// Real-world-shaped messages from tests/data/messages, taken as "TOP n 500"
// fetches them and run through the whole parse.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "parse/BodyAnalyzer.h"
#include "parse/BodySteps.h"
#include "parse/HeaderParser.h"
#include "parse/HtmlToText.h"
#include "parse/MessageRenderer.h"
#include "parse/TopFetch.h"

namespace sorvane::parse {
namespace {

// Follows the steps a fetched message goes through, in the same order: FetchAsTop builds the
// record from the file's bytes, then the headers are parsed and the body analysed. The data
// directory comes from SORVANE_TEST_DATA_DIR. EXPECT_TRUE is used because gtest's ASSERT macros
// cannot be used in a function that returns a value.
model::MailMessage Load(const std::string& name) {
  std::ifstream in(std::string(SORVANE_TEST_DATA_DIR) + "/messages/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream content;
  content << in.rdbuf();
  model::MailMessage message = FetchAsTop(content.str());
  ParseHeaders(message);
  AnalyzeBody(message);
  return message;
}

std::vector<std::string> Texts(const std::vector<model::AddressEntry>& entries) {
  std::vector<std::string> out;
  for (const model::AddressEntry& entry : entries) out.push_back(entry.text);
  return out;
}

// Lists the parts' content types in the order the record stores them, so the tests can pin that
// order.
std::vector<std::string> Types(const model::MailMessage& message) {
  std::vector<std::string> out;
  for (const model::MimePart& part : message.parts) out.push_back(part.contentType);
  return out;
}

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(FixtureMessages, AlternativeInsideMixedWithAttachment) {
  const model::MailMessage m = Load("multipart-alternative-in-mixed.eml");
  EXPECT_EQ(m.fromName, "Deals Team");
  EXPECT_EQ(m.fromAddress, "offers@deals.example");
  EXPECT_EQ(m.boundary, "----=_NEXTPART_000_0012_01DB8C");
  EXPECT_EQ(Texts(m.relayIps), std::vector<std::string>{"198.51.100.23"});
  // The expected order puts the attachment first and the nested alternative's own entry, typed
  // "Multi", last.
  ASSERT_EQ(Types(m), (std::vector<std::string>{"application/octet-stream", "text/html", "text/plain", "Multi"}));
  EXPECT_EQ(m.parts[0].name, "a.exe");
  EXPECT_EQ(m.parts[0].encoding, "BASE64");
  // The length 4 is given because the expected bytes contain a NUL, which would otherwise end the
  // string early.
  EXPECT_EQ(m.parts[0].decoded.substr(0, 4), std::string("MZ\x90\0", 4));
  EXPECT_EQ(m.parts[0].decodedLength, 516);
  EXPECT_TRUE(Contains(m.parts[1].decoded, "See the <a href=\"http://www.deals.example/week10\">offers</a>"));
  // The attachment name from the body analysis keeps its quotes and is upper-cased, while the
  // part's own name stays as written.
  EXPECT_EQ(m.attachmentName, "\"A.EXE\"");
  EXPECT_EQ(m.hasAttachment, 1);
  // The body stops after the attachment's announcement: its data is no text.
  EXPECT_FALSE(Contains(m.workText, "TVqQ"));
  EXPECT_NE(m.checksum, 0);
  // The HTML rendering lists attachments by their part names.
  EXPECT_TRUE(Contains(RenderMessageHtml(m), "Attachment(s):a.exe"));
  EXPECT_TRUE(Contains(RenderMessageText(m), "your invoice is attached"));
}

TEST(FixtureMessages, ForwardedMessagePart) {
  const model::MailMessage m = Load("forwarded-rfc822.eml");
  ASSERT_EQ(Types(m), (std::vector<std::string>{"message/rfc822", "text/plain"}));
  EXPECT_TRUE(Contains(m.parts[0].text, "Notes: ship on Friday."));
  // The HTML rendering shows the forwarded message's own headers.
  EXPECT_TRUE(Contains(RenderMessageHtml(m), "\r\nReturn-Path: <lee@example.com>"));
  const std::string text = RenderMessageText(m);
  EXPECT_TRUE(Contains(text, "See the message below."));
  EXPECT_TRUE(Contains(text, "\r\n<p>"));
  EXPECT_TRUE(Contains(text, "Notes: ship on Friday."));
}

TEST(FixtureMessages, Base64SinglePart) {
  const model::MailMessage m = Load("base64-single-part.eml");
  // The Base64 body is stored decoded, and its single text part holds the same text.
  EXPECT_EQ(m.bodyText, "All 42 checks passed.\nDetails at http://monitor.example/runs/2025-03-06 today.\n");
  EXPECT_EQ(Texts(m.urls), std::vector<std::string>{"http://monitor.example/runs/2025-03-06"});
  ASSERT_EQ(m.parts.size(), 1u);
  EXPECT_EQ(m.parts[0].contentType, "text/plain");
  EXPECT_EQ(m.parts[0].text, m.bodyText);
}

TEST(FixtureMessages, QuotedPrintableHtml) {
  const model::MailMessage m = Load("quoted-printable-html.eml");
  // The stored subject keeps the decoded 8-bit bytes, with underscores left as they are.
  EXPECT_EQ(m.subject, "Men\xFC_der_Woche");
  EXPECT_EQ(m.fromName, "Caf=E9");  // not an encoded word
  ASSERT_EQ(m.parts.size(), 1u);
  EXPECT_EQ(m.parts[0].encoding, "QUOTED-PRINTABLE");
  EXPECT_TRUE(Contains(m.parts[0].decoded, "Caf\xE9 au lait \xE0 2 &euro;, cr\xE8me br\xFBl\xE9" "e."));
  // The text rendering puts the subject, a CRLF and then the decoded body, with entity references
  // like &euro; left undecoded.
  EXPECT_EQ(RenderMessageText(m), "Men\xFC\r\nCaf\xE9 au lait \xE0 2 &euro;, cr\xE8me br\xFBl\xE9" "e.");
}

TEST(FixtureMessages, EightBitAndEncodedHeaders) {
  const model::MailMessage m = Load("8bit-and-encoded-headers.eml");
  // The stored fields keep the bytes as decoded: 8-bit for ISO-8859-1 words and UTF-8 for the
  // UTF-8 recipient.
  EXPECT_EQ(m.subject, "R\xE9union de l'\xE9quipe");
  EXPECT_EQ(m.fromName, "Ren\xE9_Fran\xE7ois");
  EXPECT_EQ(m.fromAddress, "rene@example.fr");
  EXPECT_EQ(m.toList, "Jos\xC3\xA9, dana@example.org");
  // What a person reads: UTF-8, the words decoded in their character sets.
  EXPECT_EQ(m.subjectDisplay, "Réunion de l'équipe");
  EXPECT_EQ(m.fromNameDisplay, "René François");
  EXPECT_EQ(m.toListDisplay, "José <jose@example.es>, dana@example.org");
  // The work text also keeps the body's 8-bit bytes.
  EXPECT_TRUE(Contains(m.workText, "r\xE9union est d\xE9plac\xE9" "e"));
}

TEST(FixtureMessages, ReceivedChain) {
  const model::MailMessage m = Load("received-chain.eml");
  // The order pinned here is the order the relay addresses were added. An IPv6 address keeps its
  // "IPv6:" prefix.
  EXPECT_EQ(Texts(m.relayIps), (std::vector<std::string>{"192.0.2.77", "IPv6:2001:db8::25", "203.0.113.5"}));
}

TEST(FixtureMessages, HtmlNewsletterWithTrackers) {
  const model::MailMessage m = Load("html-newsletter-tracking.eml");
  const std::vector<std::string> urls = Texts(m.urls);
  // Both the plain www link and the tracking link are collected.
  EXPECT_TRUE(std::find(urls.begin(), urls.end(), "www.pills.example/buy.html?ref=99") != urls.end());
  EXPECT_TRUE(std::find(urls.begin(), urls.end(), "http://click.bulk.example/r?u=99&t=http%3A%2F%2Fwww.pills.example%2Fbuy") !=
              urls.end());
  ASSERT_EQ(m.parts.size(), 1u);
  const HtmlText text = HtmlToText(m.parts[0].text);
  EXPECT_TRUE(text.imageFound);
  EXPECT_TRUE(Contains(text.text, "Order now at www.pills.example/buy.html?ref=99 before midnight!"));
  EXPECT_FALSE(Contains(text.text, "Mega Savings"));  // the title block goes

  // Lower-casing the page lets each check match the loaders in any case. No form that loads remote
  // content survives, while a cid: image is kept and a content-security-policy is present.
  const std::string page = common::ToLower(RenderMessageHtml(m));
  for (const char* loader : {" src=\"http", " src=http", " url(http", " background=\"http", "<script"})
    EXPECT_FALSE(Contains(page, loader)) << loader;
  EXPECT_TRUE(Contains(page, "<img src=\"cid:logo@bulk.example\">"));
  EXPECT_TRUE(Contains(page, "content-security-policy"));
}

TEST(FixtureMessages, MalformedBoundaries) {
  const model::MailMessage declaredButAbsent = Load("malformed-boundaries.eml");
  // The declared boundary is stored upper-cased and the found ones lower-cased. Because the
  // declared one never appears, the message has no parts, but its body is still rendered.
  EXPECT_EQ(declaredButAbsent.boundary, "DECLARED-B");
  EXPECT_TRUE(declaredButAbsent.parts.empty());
  EXPECT_EQ(declaredButAbsent.boundaries, std::vector<std::string>{"declared-b"});
  EXPECT_TRUE(Contains(RenderMessageHtml(declaredButAbsent), "This boundary was never declared."));

  const model::MailMessage unterminated = Load("unterminated-multipart.eml");
  // Parts are stored newest first, so the second part of the file is parts[0]. A part that is
  // never closed is still taken, and each part's text keeps its leading line feed.
  ASSERT_EQ(Types(unterminated), (std::vector<std::string>{"text/html", "text/plain"}));
  EXPECT_EQ(unterminated.parts[1].text, "\nfirst part");
  EXPECT_EQ(unterminated.parts[0].text, "\n<p>second part, never closed\n");
}

TEST(FixtureMessages, MissingHeaders) {
  const model::MailMessage m = Load("missing-headers.eml");
  // Each missing header leaves its field empty, yet the headers still count as parsed. The one
  // part keeps the header line it does have, ending in LF.
  for (const std::string* field : {&m.fromField, &m.fromAddress, &m.toList, &m.subject, &m.dateDisplay, &m.boundary})
    EXPECT_EQ(*field, "");
  EXPECT_EQ(m.headersParsed, 1);
  ASSERT_EQ(m.parts.size(), 1u);
  EXPECT_EQ(m.parts[0].headers, "X-Mailer: Bulk 1.0\n");
  EXPECT_TRUE(Contains(RenderMessageText(m), "no sender, no subject, no date."));
}

TEST(FixtureMessages, NulByteEndsItsLine) {
  // The line socket drops a line's bytes from a NUL to its LF.
  const model::MailMessage m = Load("nul-byte.eml");
  EXPECT_EQ(m.subject, "before");
  EXPECT_TRUE(Contains(m.bodyText, "visible text\n"));
  EXPECT_FALSE(Contains(m.bodyText, "hidden"));
  EXPECT_EQ(Texts(m.urls), std::vector<std::string>{"http://nul.example/after-nul"});
}

TEST(FixtureMessages, LongSingleLine) {
  const model::MailMessage m = Load("long-single-line-200k.eml");
  EXPECT_EQ(m.subject, "one very long line");
  // The link cap holds here too. The last stored link is the first one in the text, consistent
  // with newest-first storage.
  EXPECT_EQ(m.urls.size(), kMaxLinks);
  EXPECT_EQ(m.urls.back().text, "http://spam0.example/p0");
  EXPECT_NE(m.checksum, 0);
  // bodyText holds the whole long line even though rawText is cut short.
  EXPECT_GT(HtmlToText(m.bodyText).text.size(), 100000u);
  // rawText keeps only the first 80000 bytes of the fetch: the long line is
  // not in it, so the one part has no body.
  EXPECT_LT(m.rawText.size(), 80000u);
  ASSERT_EQ(m.parts.size(), 1u);
  EXPECT_EQ(m.parts[0].text, "");
}

}  // namespace
}  // namespace sorvane::parse
