/*
 * Checks the body analysis. CollectLinks finds links in text, RemoveMarkup strips tags and counts
 * line ends, and AnalyzeBody fills a MailMessage's checksum, check text, attachment name, link
 * list and work text. The Analyzed helper builds a message with a one-line header, its raw text
 * and hasHeaders set before it calls AnalyzeBody, so each case runs through the same steps as a
 * parsed message. The checksum cases carry worked sums for the weights, the skipped head and tail
 * lines, signed bytes and the 32-bit wraparound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/BodyAnalyzer.h"
#include "parse/BodySteps.h"

namespace sorvane::parse {
namespace {

// Keeps only each entry's text, in the order CollectLinks stored them. The cases show that order
// is newest first.
std::vector<std::string> Links(const std::string& text) {
  std::vector<model::AddressEntry> urls;
  CollectLinks(text, urls);
  std::vector<std::string> out;
  for (const model::AddressEntry& url : urls) out.push_back(url.text);
  return out;
}

model::MailMessage Analyzed(const std::string& body) {
  model::MailMessage message;
  message.headerText = "Subject: x\r\n";
  message.bodyText = body;
  // The raw text joins header and body with the empty CRLF line that separates them in a fetched
  // message.
  message.rawText = message.headerText + "\r\n" + body;
  message.hasHeaders = 1;
  AnalyzeBody(message);
  return message;
}

TEST(CollectLinks, LinksAsFoundNewestFirst) {
  using List = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;
    List links;
  } cases[] = {
      {"in-text", "Visit http://x.example/page now", {"http://x.example/page"}},
      {"link-inside-link", "go http://www.example.com\n", {"www.example.com", "http://www.example.com"}},
      {"attribute", "<a href=\"http://a.example/x\">y</a>", {"http://a.example/x"}},
      {"angle-brackets", "<http://b.example/>", {"http://b.example/"}},
      {"cr-trimmed", "http://c.example/\r\nnext", {"http://c.example/"}},
      {"runs-to-end-not-taken", "see http://end.example", {}},
      {"case-sensitive", "HTTP://UPPER.example WWW.UPPER.example ", {}},
      {"https-only-as-www", "https://www.s.example/ ", {"www.s.example/"}},
      {"several", "www.one.example http://two.example\n", {"http://two.example", "www.one.example"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Links(c.text), c.links) << c.name;
}

TEST(CollectLinks, HostileTextStaysBounded) {
  // 250000 overlapping links of up to 1 MB each: without the limits this
  // would need about 125 GB.
  std::string text;
  for (int i = 0; i < 250000; ++i) text += "www.";
  text += " ";
  const std::vector<std::string> links = Links(text);
  // The overlapping runs give a single link, which covers the whole text except the closing blank.
  EXPECT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].size(), text.size() - 1);

  std::string many;
  for (int i = 0; i < 5000; ++i) many += "http://h" + std::to_string(i) + ".example/ ";
  // Five thousand distinct links are cut down to kMaxLinks.
  EXPECT_EQ(Links(many).size(), kMaxLinks);
}

TEST(RemoveMarkup, TagsGoAndLineEndsAreCounted) {
  // An unclosed tag keeps the rest of the text. Two line feeds in a row add one to the count, and
  // a line feed inside a tag adds nothing.
  struct Case {
    const char* name;
    const char* text;
    const char* out;
    int lines;
  } cases[] = {
      {"tags", "<b>Hello</b>", "Hello", 0},
      {"unclosed-keeps-rest", "a <b c\nd", "a <b c\nd", 0},
      {"double-line-feed-counts-once", "a\n\nb\n", "a\n\nb\n", 2},
      {"crlf-lines", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n", 3},
      {"line-feed-in-tag-not-counted", "<a\nhref=x>y</a>\n", "y\n", 1},
      {"greater-than-outside-tag-stays", "a > b", "a > b", 0},
  };
  for (const Case& c : cases) {
    // Each case starts its own count at zero, since RemoveMarkup reports the count through this
    // reference.
    int lines = 0;
    EXPECT_EQ(RemoveMarkup(c.text, lines), c.out) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(BodyChecksum, WeightsSignedCharactersAndTheWeightTwoRule) {
  // checkText is the upper-cased text that went into the sum. Content-Type and
  // Content-Transfer-Encoding lines in the body are left out of it but set the weight of the next
  // counted character. Lines opening with "--" are skipped, and blank lines give a sum of 0.
  struct Case {
    const char* name;
    const char* body;
    int32_t checksum;
    const char* checkText;
  } cases[] = {
      // 'A'*0 + 'B'*1, then w is 2: -'C'.
      {"first-weights", "AB\r\nC\r\n", -1, "AB\r\nC\r\n"},
      // Upper-cased; 0xE9 is -23: 'X'*0 + (-23)*1 - 'Y'.
      {"signed-bytes", "x\xE9y\r\n", -112, "X\xE9Y\r\n"},
      // The ";" of the value is at 10: 'A'*10 + 'B'*11.
      {"content-type-sets-weight", "Content-Type: text/plain; charset=x\r\nAB\r\n", 1376, "AB\r\n"},
      // The ":" is at 25: 'A'*25.
      {"transfer-encoding-sets-weight", "Content-Transfer-Encoding: 7bit\r\nA\r\n", 1625, "A\r\n"},
      {"delimiter-lines-skipped", "--b1\r\nAB\r\nC\r\n", -1, "AB\r\nC\r\n"},
      {"markup-removed-first", "<p>AB</p>\r\n<br>C\r\n", -1, "AB\r\nC\r\n"},
      {"nothing-counted", "\r\n  \r\n", 0, ""},
  };
  for (const Case& c : cases) {
    const model::MailMessage m = Analyzed(c.body);
    EXPECT_EQ(m.checksum, c.checksum) << c.name;
    EXPECT_EQ(m.checkText, c.checkText) << c.name;
  }
}

TEST(BodyChecksum, WrapsAroundAt32Bits) {
  // 200 lines of 70 'Z' (90): lines 11 to 195 enter (above 200/20, below
  // 200-4), 12950 characters with weights 0..12949, the one at weight 2
  // counting -90: 90 * 12949*12950/2 - 3*90 = 7546029480, which is
  // -1043905112 after wrapping around.
  std::string body;
  for (int i = 0; i < 200; ++i) body += std::string(70, 'Z') + "\r\n";
  EXPECT_EQ(Analyzed(body).checksum, -1043905112);
}

// Numbering each line makes every line differ, so moving a line in or out of the counted range
// changes the sum.
std::string Lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) text += prefix + " line number " + std::to_string(i) + " of the body\r\n";
  return text;
}

TEST(BodyChecksum, FirstTwentiethLastFourLinesAndLongLineTailsDoNotCount) {
  // 109 lines: lines 1 to 5 (109/20) and from 105 (109-4) on stay out.
  const std::string middle = Lines(100, "same");
  const int32_t base = Analyzed(Lines(5, "head") + middle + Lines(4, "tail")).checksum;
  EXPECT_NE(base, 0);
  // With 109 lines, changing only the first five leaves the sum as it was.
  EXPECT_EQ(Analyzed(Lines(5, "HEAD CHANGED") + middle + Lines(4, "tail")).checksum, base);
  EXPECT_EQ(Analyzed(Lines(5, "head") + middle + Lines(4, "tail changed")).checksum, base);
  // Changing the middle hundred lines changes the sum.
  EXPECT_NE(Analyzed(Lines(5, "head") + Lines(100, "diff") + Lines(4, "tail")).checksum, base);
  // One more head line makes 110 lines, which shifts every line and the weights after it.
  EXPECT_NE(Analyzed(Lines(6, "head") + middle + Lines(4, "tail")).checksum, base);

  const std::string longLine = std::string(60, 'K') + std::string(40, 'a');
  const std::string otherTail = std::string(60, 'K') + std::string(40, 'b');
  // With three lines, 3/20 is 0 and 3-4 is below one, so no line is left out for its position.
  // Only the first 60 characters of the long line count, so its last 40 can differ without effect.
  const model::MailMessage first = Analyzed("x\r\n" + longLine + "\r\ny\r\n");
  EXPECT_EQ(Analyzed("x\r\n" + otherTail + "\r\ny\r\n").checksum, first.checksum);
  EXPECT_EQ(first.checkText, "X\r\n" + std::string(60, 'K') + "\r\nY\r\n");
}

TEST(AnalyzeBody, AttachmentNameFromTheBody) {
  // A name quoted on the Content-Type line keeps its quotes, and any name is upper-cased. A name
  // on a later continuation line is still found after an unrelated line. A text part gives no
  // name.
  struct Case {
    const char* name;
    const char* body;
    const char* attachmentName;
  } cases[] = {
      {"same-line", "Content-Type: application/x-msdownload; name=\"a.exe\"\r\n", "\"A.EXE\""},
      {"next-name-line", "Content-Type: application/zip;\r\nfoo\r\n\tname=bill.zip\r\n", "BILL.ZIP"},
      {"text-parts-have-none", "Content-Type: text/plain; name=x.txt\r\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Analyzed(c.body).attachmentName, c.attachmentName) << c.name;
}

TEST(AnalyzeBody, AttachmentDataIsNotAnalysed) {
  // The Content-Disposition line matches in upper case. Analysis ends after that line, so the link
  // below it is not collected.
  const model::MailMessage m = Analyzed(
      "see http://before.example/ now\r\n"
      "CONTENT-DISPOSITION: ATTACHMENT; filename=x\r\n"
      "http://inside.example/ data\r\n");
  ASSERT_EQ(m.urls.size(), 1u);
  EXPECT_EQ(m.urls[0].text, "http://before.example/");
  EXPECT_EQ(m.workText, "see http://before.example/ now\r\nCONTENT-DISPOSITION: ATTACHMENT; filename=x\r\n");
}

TEST(AnalyzeBody, AnalysingTwiceGivesTheSameRecord) {
  model::MailMessage m = Analyzed("a http://x.example/ b\r\nline two\r\n<b>three</b>\r\n");
  const model::MailMessage first = m;
  // A second AnalyzeBody on the same record replaces what the first one set instead of adding to
  // it: the link and part counts stay the same, and the work text has its markup removed once.
  AnalyzeBody(m);
  EXPECT_EQ(m.urls.size(), first.urls.size());
  EXPECT_EQ(m.checkText, first.checkText);
  EXPECT_EQ(m.checksum, first.checksum);
  EXPECT_EQ(m.workText, "a http://x.example/ b\r\nline two\r\nthree\r\n");
  EXPECT_EQ(m.parts.size(), first.parts.size());
}

}  // namespace
}  // namespace sorvane::parse
