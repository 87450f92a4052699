/*
 * Checks HtmlToText, which removes tags and whole title, script and style blocks, trims the
 * result, and sets imageFound when it sees an img tag. The second test shows that tag removal
 * stops at kHtmlScanLimit characters of the already shortened text.
 */
#include "parse/HtmlToText.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::parse {
namespace {

// In these cases only the last '<' of a run opens a tag, and a '<' with no later '>' ends the
// scan. A block is removed only when opened in all lower or all upper case, and an unclosed block
// loses just its tags.
TEST(HtmlToText, BlocksTagsAndTheImageFlag) {
  struct Case {
    const char* name;
    std::string html;
    std::string text;
    bool image;
  } cases[] = {
      {"title-and-tags", "<html><title>Win</title><body>Hi <b>there</b></body></html>", "Hi there", false},
      {"img-sets-flag", "<p><img src=x.gif></p>", "", true},
      {"image-word-is-not-img", "<image>a", "a", false},
      {"img-needs-seven-characters-after", "a<IMG>", "a", false},
      {"upper-case-img", "<IMG SRC=\"y.png\">b", "b", true},
      {"angle-link-kept", "<http://x.example/>", "<http://x.example/>", false},
      {"run-of-less-than", "a <<<b>c", "a <<c", false},
      {"unclosed-tag-ends-scan", "a <b c", "a <b c", false},
      {"script-and-style", "<SCRIPT>var x=1;</SCRIPT><style>p{}</style>T", "T", false},
      {"mixed-case-block-not-removed", "<Script>code</Script>x", "codex", false},
      {"unclosed-block-kept", "<title>no end <b>x", "no end x", false},
      {"several-blocks", "<title>a</title>1<title>b</title>2", "12", false},
      {"entities-stay", "&amp; &nbsp;", "&amp; &nbsp;", false},
      {"trimmed", "  <br> x \r\n", "x", false},
  };
  for (const Case& c : cases) {
    const HtmlText result = HtmlToText(c.html);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.imageFound, c.image) << c.name;
  }
}

// '<b>' starting exactly at the limit is kept. When '<i>' is removed first, '<b>' starts three
// characters earlier and is removed too.
TEST(HtmlToText, TagsBeyondTheScanLimitStay) {
  const std::string filler(kHtmlScanLimit, 'x');
  EXPECT_EQ(HtmlToText(filler + "<b>late</b>").text, filler + "<b>late</b>");
  EXPECT_EQ(HtmlToText("<i>" + filler.substr(3) + "<b>y").text, filler.substr(3) + "y");
  // The limit counts in the text as blocks and tags have shortened it.
  const std::string removed = "<title>" + std::string(200, 't') + "</title>";
  EXPECT_EQ(HtmlToText(removed + filler.substr(100) + "<b>z").text, filler.substr(100) + "z");
  EXPECT_FALSE(HtmlToText(filler + "<img src=late.gif>").imageFound);
}

}  // namespace
}  // namespace sorvane::parse
