/*
 * Checks the MIME splitting. SplitParts reads the boundary from headerText and cuts rawText at
 * whole delimiter lines. It reads each piece's header block for type, name and transfer encoding,
 * decodes base64 and quoted-printable bodies, and splits nested multipart pieces named by a
 * boundary= line. New parts go to the front, so message.parts and message.boundaries run newest
 * and innermost first. PartSplitter's caps on part count and copied bytes keep built-up hostile
 * messages bounded. SplitByBoundary and DecodePart are checked directly at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse/BodyAnalyzer.h"
#include "parse/PartSplitter.h"

namespace sorvane::parse {
namespace {

using namespace std::string_literals;

// rawText joins header and body with one line end between them, and hasHeaders is set.
model::MailMessage Message(const std::string& header, const std::string& body) {
  model::MailMessage message;
  message.headerText = header;
  message.bodyText = body;
  message.rawText = header + "\r\n" + body;
  message.hasHeaders = 1;
  return message;
}

// Lists contentType in list order, newest part first, for compact comparisons.
std::vector<std::string> Types(const model::MailMessage& message) {
  std::vector<std::string> types;
  for (const model::MimePart& part : message.parts) types.push_back(part.contentType);
  return types;
}

// Most tests use this header; their bodies are delimited by its quoted boundary b1.
const char* const kMixedHeader = "Content-Type: multipart/mixed; boundary=\"b1\"\r\n";

// The preamble before the first delimiter makes no part, and the folded NAME parameter still gives
// the name.
TEST(SplitParts, TextPartAndBase64AttachmentNewestFirst) {
  model::MailMessage m = Message(kMixedHeader,
                                 "preamble\r\n"
                                 "--b1\r\n"
                                 "Content-Type: text/plain\r\n"
                                 "\r\n"
                                 "Hello\r\n"
                                 "--b1\r\n"
                                 "Content-Type: application/octet-stream;\r\n"
                                 " NAME=\"a.exe\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "TVoAAQ==\r\n"
                                 "--b1--\r\n");
  SplitParts(m);
  ASSERT_EQ(m.parts.size(), 2u);
  // The attachment was made last, so it is first in the list. Its contentType drops the parameters
  // and its encoding is upper-cased. Its headers keep each line ending in LF, with the fold's
  // leading blank dropped.
  const model::MimePart& attachment = m.parts[0];
  EXPECT_EQ(attachment.name, "a.exe");
  EXPECT_EQ(attachment.encoding, "BASE64");
  EXPECT_EQ(attachment.contentType, "application/octet-stream");
  EXPECT_EQ(attachment.decoded, "MZ\0\1"s);
  EXPECT_EQ(attachment.decodedLength, 4);
  EXPECT_EQ(attachment.text, "MZ");  // the decoded text, up to its NUL
  EXPECT_EQ(attachment.headers, "Content-Type: application/octet-stream;\nNAME=\"a.exe\"\nContent-Transfer-Encoding: base64\n");
  const model::MimePart& text = m.parts[1];
  EXPECT_EQ(text.contentType, "text/plain");
  // The text keeps the CRLF of the empty line after its headers but loses the one before the next
  // delimiter.
  EXPECT_EQ(text.text, "\r\nHello");
  EXPECT_EQ(text.name, "");
  EXPECT_EQ(m.boundaries, std::vector<std::string>{"b1"});
}

TEST(SplitParts, NestedAlternativeInsideMixed) {
  model::MailMessage m = Message(kMixedHeader,
                                 "--b1\r\n"
                                 "Content-Type: multipart/alternative; boundary=\"b2\"\r\n"
                                 "\r\n"
                                 "--b2\r\n"
                                 "Content-Type: text/plain\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "SGk=\r\n"
                                 "--b2\r\n"
                                 "Content-Type: text/html\r\n"
                                 "\r\n"
                                 "<b>Hi</b>\r\n"
                                 "--b2--\r\n"
                                 "\r\n"
                                 "--b1\r\n"
                                 "Content-Type: image/gif; name=x.gif\r\n"
                                 "\r\n"
                                 "GIF\r\n"
                                 "--b1--\r\n");
  SplitParts(m);
  // Made in order container, text, html, image; the list runs newest first.
  EXPECT_EQ(Types(m), (std::vector<std::string>{"image/gif", "text/html", "text/plain", "Multi"}));
  const model::MimePart& container = m.parts[3];
  // The nested part's header lines are not the container's own.
  EXPECT_EQ(container.encoding, "");
  EXPECT_EQ(container.headers, "Content-Type: multipart/alternative; boundary=\"b2\"\n");
  // The base64 text part's text is its decoded body.
  EXPECT_EQ(m.parts[2].text, "Hi");
  // Boundaries run innermost first, matching the part order.
  EXPECT_EQ(m.boundaries, (std::vector<std::string>{"b2", "b1"}));
}

TEST(SplitParts, OnlyWholeDelimiterLinesSplit) {
  // The nested boundary begins with the outer one, and a line quotes "--b1"
  // in its text: neither is a delimiter of "b1".
  model::MailMessage m = Message(kMixedHeader,
                                 "--b1\r\n"
                                 "Content-Type: multipart/alternative; boundary=\"b1AA\"\r\n"
                                 "\r\n"
                                 "--b1AA\r\n"
                                 "Content-Type: text/html\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "PGI+SGk8L2I+\r\n"
                                 "--b1AA--\r\n"
                                 "--b1 \r\n"
                                 "Content-Type: text/plain\r\n"
                                 "\r\n"
                                 "Write --b1 to end a part.\r\n"
                                 "--b1--\r\n");
  // '--b1 ' with a trailing blank still counts as a delimiter, but '--b1AA' and a '--b1' in the
  // middle of a line do not.
  SplitParts(m);
  EXPECT_EQ(Types(m), (std::vector<std::string>{"text/plain", "text/html", "Multi"}));
  EXPECT_EQ(m.parts[1].text, "<b>Hi</b>");
  EXPECT_EQ(m.parts[0].text, "\r\nWrite --b1 to end a part.");
}

// The boundary parameter sits on a tab-folded line after a semicolon and is still found, so the
// piece becomes a Multi container.
TEST(SplitParts, FoldedNestedBoundaryMakesAMultiContainer) {
  model::MailMessage m = Message(kMixedHeader,
                                 "--b1\r\n"
                                 "Content-Type: multipart/related;\r\n"
                                 "\tboundary=inner;\r\n"
                                 "\r\n"
                                 "--inner\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--inner--\r\n"
                                 "--b1--\r\n");
  SplitParts(m);
  EXPECT_EQ(Types(m), (std::vector<std::string>{"text/html", "Multi"}));
}

// With no boundary in headerText, all of rawText becomes one part. Its header lines come from
// rawText, and folded lines are joined without their leading blanks. The quoted-printable body
// decodes with soft line breaks removed and '&#65;' turned into 'A'.
TEST(SplitParts, WithoutBoundaryTheWholeTextIsOnePart) {
  model::MailMessage m;
  m.headerText = "X: y\r\n";
  m.rawText =
      "From: a@x\r\n"
      "Subject: folded\r\n"
      "  subject continued\r\n"
      "Content-Type: text/plain\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "Caf=E9 &#65;=\r\n"
      "B\r\n";
  SplitParts(m);
  ASSERT_EQ(m.parts.size(), 1u);
  const model::MimePart& part = m.parts[0];
  EXPECT_EQ(part.contentType, "text/plain");
  EXPECT_EQ(part.encoding, "QUOTED-PRINTABLE");
  EXPECT_EQ(part.decoded, "\r\nCaf\xE9 AB\r\n");
  // decodedLength counts the decoded bytes, matching decoded's size.
  EXPECT_EQ(part.decodedLength, static_cast<int32_t>(part.decoded.size()));
  EXPECT_EQ(part.text, "\r\nCaf=E9 &#65;=\r\nB\r\n");  // stays encoded
  // The collected header lines were longer than headerText and replace it.
  EXPECT_EQ(m.headerText,
            "From: a@x\nSubject: folded\nsubject continued\nContent-Type: text/plain\n"
            "Content-Transfer-Encoding: quoted-printable\n");
  EXPECT_TRUE(m.boundaries.empty());
}

// An empty line ends the header block unless the next line looks like a header. A line ending in
// ';' continues onto the next, and so does a lone quote line. An indented line with no preceding
// semicolon starts the body. A piece with no headers keeps its text without the leading line end.
TEST(SplitParts, HeaderBlockRules) {
  struct Case {
    const char* name;
    std::string piece;  // one part between delimiters
    const char* headers;
    const char* body;
  } cases[] = {
      {"empty-line-then-body", "\r\nContent-Type: text/plain\r\n\r\nbody\r\nmore", "Content-Type: text/plain\n",
       "\r\nbody\r\nmore"},
      {"no-headers", "\r\njust text\r\n", "", "just text\r\n"},
      {"semicolon-continues", "\r\nContent-Type: text/plain;\r\n  format=flowed\r\n\r\nbody", 
       "Content-Type: text/plain;\nformat=flowed\n", "\r\nbody"},
      {"no-semicolon-ends", "\r\nContent-Type: text/plain\r\n  format=flowed\r\n", "Content-Type: text/plain\n",
       "  format=flowed\r\n"},
      {"header-prefix-after-empty-line", "\r\nContent-Type: text/plain\r\n\r\nX-Extra: 1\r\n\r\nbody",
       "Content-Type: text/plain\nX-Extra: 1\n", "\r\nbody"},
      {"semicolon-not-across-empty-line", "\r\nContent-Type: text/plain;\r\n\r\nbody", "Content-Type: text/plain;\n",
       "\r\nbody"},
      {"lone-quote-line", "\r\nContent-Type: text/plain; name=\r\n\"\r\n\r\nbody", "Content-Type: text/plain; name=\n\"\n",
       "\r\nbody"},
      {"lf-line-ends", "\nContent-Type: text/plain\n\nbody\n", "Content-Type: text/plain\n", "\nbody\n"},
  };
  // Each piece sits alone between an opening and a closing b1 delimiter, so exactly one part
  // results.
  for (const Case& c : cases) {
    model::MailMessage m = Message(kMixedHeader, "--b1" + c.piece + "\r\n--b1--\r\n");
    SplitParts(m);
    ASSERT_EQ(m.parts.size(), 1u) << c.name;
    EXPECT_EQ(m.parts[0].headers, c.headers) << c.name;
    EXPECT_EQ(m.parts[0].text, c.body) << c.name;
  }
}

// Content-Type is lower-cased and cut at the first ';', even without a colon after the field name.
// The name comes from name= or filename=, unquoted, and runs to the line end when the quote never
// closes. The encoding is trimmed and upper-cased.
TEST(SplitParts, PartAttributes) {
  struct Case {
    const char* name;
    const char* headerLine;
    const char* contentType;
    const char* partName;
    const char* encoding;
  } cases[] = {
      {"type-lower-cased-without-parameters", "Content-Type: Text/HTML; charset=x", "text/html", "", ""},
      {"name-quoted", "Content-Type: image/png; name=\"logo.png\"", "image/png", "logo.png", ""},
      {"filename-also-counts", "Content-Disposition: attachment; filename=report.pdf", "", "report.pdf", ""},
      {"name-unclosed-quote", "Content-Type: x; name=\"a b.txt", "x", "a b.txt", ""},
      {"encoding-upper-cased", "Content-Transfer-Encoding:  base64 ", "", "", "BASE64"},
      {"type-without-colon", "Content-Type text/plain", "text/plain", "", ""},
  };
  for (const Case& c : cases) {
    model::MailMessage m = Message(kMixedHeader, "--b1\r\n"s + c.headerLine + "\r\n\r\nx\r\n--b1--\r\n");
    SplitParts(m);
    ASSERT_EQ(m.parts.size(), 1u) << c.name;
    EXPECT_EQ(m.parts[0].contentType, c.contentType) << c.name;
    EXPECT_EQ(m.parts[0].name, c.partName) << c.name;
    EXPECT_EQ(m.parts[0].encoding, c.encoding) << c.name;
  }
}

// headerText's boundary parameter is found in all lower or all upper case, quoted or not, with
// trailing blanks ignored. 'Boundary' is missed there; the whole-text part then finds it itself,
// giving the container plus two pieces. A boundary that never appears as a delimiter yields no
// parts.
TEST(SplitParts, BoundaryFromHeaderText) {
  struct Case {
    const char* name;
    const char* header;
    size_t parts;
  } cases[] = {
      {"unquoted", "Content-Type: multipart/mixed; boundary=b1\r\n", 2},
      {"upper-case-parameter", "Content-Type: multipart/mixed; BOUNDARY=\"b1\"\r\n", 2},
      {"trailing-blanks", "Content-Type: multipart/mixed; boundary=b1  \r\n", 2},
      // Not seen in the header text; the whole text's part finds it as a nested boundary.
      {"mixed-case-parameter", "Content-Type: multipart/mixed; Boundary=\"b1\"\r\n", 3},
      {"undeclared-boundary-no-parts", "Content-Type: multipart/mixed; boundary=zz\r\n", 0},
  };
  for (const Case& c : cases) {
    model::MailMessage m;
    m.headerText = c.header;
    m.rawText = std::string(c.header) + "\r\n--b1\r\n\r\none\r\n--b1\r\n\r\ntwo\r\n--b1--\r\n";
    SplitParts(m);
    EXPECT_EQ(m.parts.size(), c.parts) << c.name;
  }
}

// Returns false when no opening delimiter appears, or when the only delimiter is the closing one.
// Parts already in the list stay behind the new ones.
TEST(SplitByBoundary, PiecesAndTheClosingDelimiter) {
  model::MailMessage m;
  m.parts.resize(1);
  m.parts[0].contentType = "older";
  EXPECT_FALSE(SplitByBoundary(m, "no delimiter here", "b"));
  EXPECT_FALSE(SplitByBoundary(m, "--b--\r\n", "b"));
  EXPECT_TRUE(SplitByBoundary(m, "skip\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n--b--\r\nepilogue", "b"));
  // The piece after the closing delimiter is a part too when it holds more than "--".
  ASSERT_EQ(m.parts.size(), 4u);
  EXPECT_EQ(m.parts[1].text, "two");  // leading line ends go
  EXPECT_EQ(m.parts[2].text, "one");
  // The piece '\r\n\r\none' between the delimiters is 2 + 2 + 3 = 7 characters.
  EXPECT_EQ(m.parts[2].decodedLength, 7);  // the raw piece
  EXPECT_EQ(m.parts[3].contentType, "older");
}

// Two hundred nested levels still give between one and twenty parts.
TEST(SplitParts, DeepNestingIsBounded) {
  std::string body;
  auto name = [](int level) { return "b" + std::to_string(1000 + level); };
  for (int i = 0; i < 200; ++i)
    body += "--" + name(i) + "\r\nContent-Type: multipart/mixed; boundary=" + name(i + 1) + "\r\n\r\n";
  body += "--" + name(200) + "\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
  model::MailMessage m = Message("Content-Type: multipart/mixed; boundary=" + name(0) + "\r\n", body);
  SplitParts(m);
  EXPECT_LE(m.parts.size(), 20u);
  EXPECT_FALSE(m.parts.empty());
}

// Only the first boundary= line names the nested boundary, so b2 is split once. The text after
// b2's closing delimiter, including the '--other' line, becomes one untyped part.
TEST(SplitParts, APartIsSplitByItsFirstBoundaryLineOnly) {
  model::MailMessage m = Message(kMixedHeader,
                                 "--b1\r\n"
                                 "Content-Type: multipart/alternative; boundary=b2\r\n"
                                 "boundary=b2\r\n"
                                 "boundary=other\r\n"
                                 "\r\n"
                                 "--b2\r\nContent-Type: text/plain\r\n\r\nonce\r\n--b2--\r\n"
                                 "--other\r\n\r\nnot a part\r\n"
                                 "--b1--\r\n");
  SplitParts(m);
  EXPECT_EQ(Types(m), (std::vector<std::string>{"", "text/plain", "Multi"}));
  EXPECT_EQ(m.parts[1].text, "\r\nonce");
  EXPECT_EQ(m.boundaries, (std::vector<std::string>{"b2", "b1"}));
}

// Messages built to make the splitting blow up. Each must parse with
// boundedly many parts holding boundedly many bytes.
struct HostileCase {
  const char* name;
  std::string body;  // after a header naming boundary "a"
};

// `levels` nested parts, each naming the next level's boundary on
// `linesPerLevel` header lines.
std::string RepeatedBoundaryLines(int levels, int linesPerLevel) {
  // For levels 2 and one line per level: '--a', 'boundary=n1x', an empty line, '--n1x',
  // 'boundary=n2x', an empty line, then '--n2x' and the body line 'x'.
  std::string body;
  auto name = [](int level) { return "n" + std::to_string(level) + "x"; };
  for (int level = 0; level < levels; ++level) {
    body += "--" + (level == 0 ? std::string("a") : name(level)) + "\r\n";
    for (int line = 0; line < linesPerLevel; ++line) body += "boundary=" + name(level + 1) + "\r\n";
    body += "\r\n";
  }
  return body + "--" + name(levels) + "\r\nx\r\n";
}

std::vector<HostileCase> HostileCases() {
  // Two hundred thousand one-line pieces, all delimited by the outer boundary.
  std::string tinyParts;
  for (int i = 0; i < 200000; ++i) tinyParts += "--a\r\nx\r\n";
  // Every level holds the same megabyte, which each level would copy again.
  std::string deepWithData = RepeatedBoundaryLines(40, 1);
  // The megabyte of base64 text is placed just before the deepest piece's 'x' line, after an
  // encoding header and an empty line.
  deepWithData.insert(deepWithData.rfind("x\r\n"),
                      "Content-Transfer-Encoding: base64\r\n\r\n" + std::string(1 << 20, 'Q'));
  return {
      {"three-boundary-lines-sixteen-levels", RepeatedBoundaryLines(16, 3)},
      {"many-boundary-lines-in-one-part", RepeatedBoundaryLines(2, 20000)},
      {"boundary-lines-at-every-level", RepeatedBoundaryLines(200, 5)},
      {"many-tiny-parts", tinyParts},
      {"empty-boundary-cuts-everywhere", "--a\r\nboundary=\"\"\r\n\r\n" + std::string(100000, '-')},
      {"deep-nesting-over-a-megabyte", deepWithData},
  };
}

TEST(SplitParts, HostileMessagesMakeBoundedPartsAndCopies) {
  for (const HostileCase& c : HostileCases()) {
    model::MailMessage m = Message("Content-Type: multipart/mixed; boundary=a\r\n", c.body);
    SplitParts(m);
    EXPECT_FALSE(m.parts.empty()) << c.name;
    EXPECT_LE(m.parts.size(), PartSplitter::kMaxParts) << c.name;
    // The boundaries list may hold at most one entry more than there are parts.
    EXPECT_LE(m.boundaries.size(), m.parts.size() + 1) << c.name;
    // A part holds its piece's header lines and body, or its decoded body
    // and a text copy of it: at most twice the bytes cut out.
    size_t held = 0;
    for (const model::MimePart& part : m.parts) held += part.text.size() + part.headers.size() + part.decoded.size();
    // The cap is kMaxCopiesOfText times the raw size, but never below kMinCopiedBytes, so a short
    // message may still copy kMinCopiedBytes.
    const size_t copyCap = std::max(PartSplitter::kMinCopiedBytes, PartSplitter::kMaxCopiesOfText * m.rawText.size());
    EXPECT_LE(held, 2 * copyCap) << c.name;
  }
}

TEST(SplitParts, CapsStopFurtherPartsOnly) {
  // Parts up to the cap are made as usual, in order.
  std::string body;
  // Of kMaxParts + 10 pieces, only the first kMaxParts become parts. Newest first puts 'part 0' at
  // the back and 'part kMaxParts-1' at the front.
  for (size_t i = 0; i < PartSplitter::kMaxParts + 10; ++i) body += "--a\r\n\r\npart " + std::to_string(i) + "\r\n";
  model::MailMessage m = Message("Content-Type: multipart/mixed; boundary=a\r\n", body);
  SplitParts(m);
  ASSERT_EQ(m.parts.size(), PartSplitter::kMaxParts);
  EXPECT_EQ(m.parts.back().text, "part 0");
  EXPECT_EQ(m.parts.front().text, "part " + std::to_string(PartSplitter::kMaxParts - 1));

  // Each level copies the megabyte below it: the levels past the copy cap
  // stay in the body of the deepest part made.
  const std::string big(PartSplitter::kMinCopiedBytes, 'x');
  // Each level would copy the kMinCopiedBytes payload once more, so splitting stops after about
  // kMaxCopiesOfText levels, well before the level count.
  const int levels = 2 * PartSplitter::kMaxCopiesOfText;
  body.clear();
  for (int level = 0; level < levels; ++level)
    body += "--l" + std::to_string(level) + "\r\nContent-Type: multipart/mixed; boundary=l" +
            std::to_string(level + 1) + "\r\n\r\n";
  m = Message("Content-Type: multipart/mixed; boundary=l0\r\n",
              body + "--l" + std::to_string(levels) + "\r\n\r\n" + big);
  SplitParts(m);
  ASSERT_GE(m.parts.size(), PartSplitter::kMaxCopiesOfText - 1);
  ASSERT_LT(m.parts.size(), static_cast<size_t>(levels));
  // The deepest part made keeps its declared type instead of becoming a Multi container, and holds
  // the unsplit rest, payload included.
  EXPECT_EQ(m.parts.front().contentType, "multipart/mixed");
  EXPECT_NE(m.parts.front().text.find(big), std::string::npos);
}

// DecodePart is given a reference into m.parts while it adds parts to that same vector, which can
// reallocate. The original part ends as the Multi container at the back, behind 'b' and 'a'.
TEST(DecodePart, PartOfTheListStaysValidWhenNestedPartsAreAdded) {
  model::MailMessage m;
  m.parts.resize(1);
  m.parts[0].text = "Content-Type: multipart/alternative; boundary=n\r\n\r\n--n\r\n\r\na\r\n--n\r\n\r\nb\r\n--n--\r\n";
  DecodePart(m, m.parts[0]);
  EXPECT_EQ(Types(m), (std::vector<std::string>{"", "", "Multi"}));
  EXPECT_EQ(m.parts[0].text, "b");
  EXPECT_EQ(m.parts[1].text, "a");
}

}  // namespace
}  // namespace sorvane::parse
