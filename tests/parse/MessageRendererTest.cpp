/*
 * Checks the message views. RenderMessageHtml chooses HTML or escaped plain text from the parts or
 * body, appends attachment names, turns script tags into comments and puts kPagePolicy in front.
 * NeutraliseRemoteContent renames whatever would load remote resources, and WriteMessageHtml saves
 * the page as message.html. RenderMessageText builds a plain-text view, and DecodeEntities turns a
 * fixed set of named and decimal references into Latin-1 bytes. Body strips the policy prefix so
 * expectations show only the rendered content.
 */
#include "parse/MessageRenderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/TextUtil.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"
#include "parse/Entities.h"
#include "parse/PageSafety.h"

namespace sorvane::parse {
namespace {

// Builds a part with only type, text and name set, leaving decoded empty unless a test fills it
// in.
model::MimePart Part(const std::string& type, const std::string& text, const std::string& name = "") {
  model::MimePart part;
  part.contentType = type;
  part.text = text;
  part.name = name;
  return part;
}

// The page without the policy line every page starts with.
std::string Body(const std::string& page) {
  // rfind at position 0 only tests for the prefix. The min keeps substr from throwing when a
  // failing page is shorter than the policy.
  EXPECT_EQ(page.rfind(std::string(kPagePolicy), 0), 0u) << page;
  return page.substr(std::min(page.size(), kPagePolicy.size()));
}

// With no parts, bodyText is escaped inside a pre block. If it holds an html element, the page is
// cut from '<html>' to '</HTML>', matched in any case, and the text around it is dropped.
TEST(RenderMessageHtml, WhichTextMakesThePage) {
  model::MailMessage m;
  m.bodyText = "raw <body>";
  EXPECT_EQ(Body(RenderMessageHtml(m)), "<pre>raw &lt;body&gt;</pre>");

  m.bodyText = "junk before <html><p>x</p></HTML> after";
  EXPECT_EQ(Body(RenderMessageHtml(m)), "<html><p>x</p></HTML>");

  // Each text part gets its own pre block, and the image's name follows two line ends after the
  // label.
  m.parts = {Part("text/plain", "one"), Part("image/png", "PNG", "logo.png"), Part("text/plain", "a < b")};
  EXPECT_EQ(Body(RenderMessageHtml(m)),
            "<pre>one</pre><pre>a &lt; b</pre>\r\n\r\nAttachment(s):logo.png");

  // A part with an empty type is shown as text, not listed as an attachment.
  m.parts = {Part("application/pdf", "PDF", "a.pdf"), Part("", "unnamed")};
  EXPECT_EQ(Body(RenderMessageHtml(m)), "<pre>unnamed</pre>\r\n\r\nAttachment(s):a.pdf");

  // The last HTML part in list order (the first in the message) wins.
  m.parts = {Part("text/html", "<p>newer</p>"), Part("text/plain", "t"), Part("text/html", "<HTML>older</HTML>")};
  EXPECT_EQ(Body(RenderMessageHtml(m)), "<HTML>older</HTML>");

  // A non-empty decoded replaces text, and here the result is wrapped in HTML tags.
  m.parts = {Part("text/html", "<b>x</b>")};
  m.parts[0].decoded = "<b>decoded</b>";
  EXPECT_EQ(Body(RenderMessageHtml(m)), "<HTML><b>decoded</b></HTML>");

  // A message/rfc822 part's raw text follows the HTML after one line end, and attachment names are
  // entity-escaped.
  m.parts = {Part("message/rfc822", "From: a\r\n\r\nfwd"), Part("text/html", "<HTML>h</HTML>", "<i>n</i>.html")};
  EXPECT_EQ(Body(RenderMessageHtml(m)),
            "<HTML>h</HTML>\r\nFrom: a\r\n\r\nfwd\r\n\r\nAttachment(s):&lt;i&gt;n&lt;/i&gt;.html");
}

// Every opening script tag, in any letter case, becomes '<!-----' and its src is renamed like any
// remote source. Closing tags stay.
TEST(RenderMessageHtml, ScriptsBecomeComments) {
  model::MailMessage m;
  m.parts = {Part("text/html", "<HTML><ScRiPt>alert(1)</script><SCRIPT src=x.js></HTML>")};
  EXPECT_EQ(Body(RenderMessageHtml(m)), "<HTML><!----->alert(1)</script><!----- x-blocked-src=x.js></HTML>");
}

// Blocking puts 'x-blocked-' before the attribute, CSS function or element name, so the rest of
// the markup stays as written. data: and cid: sources, data-src, links and plain text are kept. A
// quoted '>' does not end the tag, and meta http-equiv is renamed only for refresh.
TEST(NeutraliseRemoteContent, NothingLoadsFromElsewhere) {
  struct Case {
    const char* name;
    const char* html;
    const char* safe;
  } cases[] = {
      {"img-src", "<img src=\"http://t.example/o.gif\">", "<img x-blocked-src=\"http://t.example/o.gif\">"},
      {"unquoted-upper", "<IMG SRC=http://t.example/o.gif>", "<IMG x-blocked-SRC=http://t.example/o.gif>"},
      {"slash-before-attribute", "<img/src='//t.example/o'>", "<img/x-blocked-src='//t.example/o'>"},
      {"quote-before-attribute", "<img alt=\"\"src=x>", "<img alt=\"\"x-blocked-src=x>"},
      {"blank-around-equals", "<img src = \"http://t\">", "<img x-blocked-src = \"http://t\">"},
      {"srcset-and-background", "<img srcset=\"a.png 2x\"><body background=b.gif>",
       "<img x-blocked-srcset=\"a.png 2x\"><body x-blocked-background=b.gif>"},
      {"inline-data-kept", "<img src=\"data:image/gif;base64,R0l\">", "<img src=\"data:image/gif;base64,R0l\">"},
      {"cid-kept", "<img src=cid:logo@x>", "<img src=cid:logo@x>"},
      {"data-src-attribute-harmless", "<img data-src=http://t>", "<img data-src=http://t>"},
      {"css-url", "<td style=\"background:url(http://t/b.gif)\">", "<td style=\"background:x-blocked-url(http://t/b.gif)\">"},
      {"css-import-and-image-set", "<style>@import 'http://t/s.css'; a{b:image-set(\"x\" 1x)}</style>",
       "<style>@x-blocked-import 'http://t/s.css'; a{b:x-blocked-image-set(\"x\" 1x)}</style>"},
      {"link-element", "<link rel=stylesheet href=http://t/s.css>", "<x-blocked-link rel=stylesheet href=http://t/s.css>"},
      {"object-and-embed", "<object data=http://t/f></object><EMBED src=x>",
       "<x-blocked-object data=http://t/f></x-blocked-object><x-blocked-EMBED x-blocked-src=x>"},
      {"meta-refresh", "<meta http-equiv=\"refresh\" content=\"0;url=http://t/\">",
       "<meta x-blocked-http-equiv=\"refresh\" content=\"0;url=http://t/\">"},
      {"meta-charset-kept", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x\">",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x\">"},
      {"srcdoc", "<iframe srcdoc=\"&lt;img s&#114;c=http://t&gt;\">",
       "<iframe x-blocked-srcdoc=\"&lt;img s&#114;c=http://t&gt;\">"},
      {"hidden-behind-quoted-greater-than", "<img alt=\"a>b\" src=\"http://t/\">",
       "<img alt=\"a>b\" x-blocked-src=\"http://t/\">"},
      {"inside-comment-too", "<!-- x --><img src=http://t>", "<!-- x --><img x-blocked-src=http://t>"},
      {"links-stay-clickable", "<a href=\"http://x.example/\">x</a>", "<a href=\"http://x.example/\">x</a>"},
      {"words-in-text", "the source=x and curl(1)", "the source=x and curl(1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(NeutraliseRemoteContent(c.html), c.safe) << c.name;
}

// When the page opens with a doctype, the policy goes after it instead of at the very start.
TEST(RenderMessageHtml, PolicyFollowsADoctype) {
  model::MailMessage m;
  m.parts = {Part("text/html", "<!DOCTYPE html><HTML>x</HTML>")};
  EXPECT_EQ(RenderMessageHtml(m), "<!DOCTYPE html>" + std::string(kPagePolicy) + "<HTML>x</HTML>");
}

// mkdtemp makes a fresh folder. The stale, longer message.html must be replaced entirely, and no
// message.html.tmp may remain afterwards.
TEST(WriteMessageHtml, WritesThePageAndReturnsItsFullPath) {
  char pattern[] = "/tmp/sorvane-render-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  model::MailMessage m;
  m.parts = {Part("text/plain", "hello")};
  std::ofstream(folder / "message.html") << "an older, longer page that must go away entirely";

  const std::string path = WriteMessageHtml(m, folder.string());
  EXPECT_EQ(path, (folder / "message.html").string());
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), RenderMessageHtml(m));
  EXPECT_FALSE(std::filesystem::exists(folder / "message.html.tmp"));

  // An unreachable folder gives an empty string instead of a path.
  EXPECT_EQ(WriteMessageHtml(m, (folder / "missing" / "deeper").string()), "");
  std::filesystem::remove_all(folder);
}

TEST(RenderMessageText, PartsByType) {
  model::MailMessage m;
  m.bodyText = "plain body &amp; more";
  EXPECT_EQ(RenderMessageText(m), "plain body & more");

  // The HTML part loses its tags, with '<br>' and '<TR>' becoming line ends. The image goes to the
  // attachment list and the Multi container is left out.
  m.parts = {Part("text/html", "<p>Hello<br>you<TR>there<b>!</b>"),
             Part("message/rfc822", "<b>fwd</b> text"),
             Part("image/gif", "GIF", "x.gif"),
             Part("text/plain", "plain"),
             Part("Multi", "container"),
             Part("", "no type")};
  EXPECT_EQ(RenderMessageText(m), "Hello\r\nyou\r\nthere!\r\n<p>fwd text\r\nplain\r\nno type\r\n\r\nAttachment(s):x.gif");

  // A quoted-printable part is shown from its decoded bytes, not its encoded text.
  model::MimePart qp = Part("text/plain", "caf=E9");
  qp.encoding = "QUOTED-PRINTABLE";
  qp.decoded = "caf\xE9";
  m.parts = {qp};
  EXPECT_EQ(RenderMessageText(m), "caf\xE9");
}

// A record whose analysis was released shows the same page and text: its
// parts are split again for the view.
TEST(RenderMessage, AReleasedAnalysisIsMadeAgainForTheView) {
  model::MailMessage m = FetchAsTop(
      "Subject: x\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\n"
      "Content-Type: text/plain\r\n\r\nplain words\r\n--b\r\nContent-Type: text/html\r\n\r\n"
      "<html><p>html words</p></html>\r\n--b\r\nContent-Type: image/png; name=\"logo.png\"\r\n\r\nPNG\r\n--b--\r\n");
  ParseHeaders(m);
  AnalyzeBody(m);
  const std::string page = RenderMessageHtml(m);
  const std::string text = RenderMessageText(m);
  // Checking content first keeps the later equality from passing between two empty views.
  ASSERT_NE(page.find("html words"), std::string::npos) << page;
  ASSERT_NE(text.find("logo.png"), std::string::npos) << text;
  ReleaseBodyAnalysis(m);
  ASSERT_TRUE(m.parts.empty());
  EXPECT_EQ(RenderMessageHtml(m), page);
  EXPECT_EQ(RenderMessageText(m), text);
}

TEST(RenderMessageText, LongTextIsCutBeforeEntitiesAreReplaced) {
  model::MailMessage m;
  // The text is cut before decoding, so the trailing references are partly dropped. What remains
  // of them decodes to '&&' before the '...' marker.
  m.bodyText = std::string(65530, 'a') + "&amp;&amp;&amp;";
  const std::string text = RenderMessageText(m);
  EXPECT_EQ(text, std::string(65530, 'a') + "&&...");
}

// Only exact lower-case names in the table and decimal references to bytes 1 to 255 are decoded,
// leading zeros allowed. Hex, unterminated, zero and larger values stay as written. One pass means
// '&amp;lt;' yields '&lt;'.
TEST(DecodeEntities, NamedAndNumericReferences) {
  struct Case {
    const char* name;
    const char* text;
    const char* decoded;
  } cases[] = {
      {"basic", "&nbsp;&amp;&gt;&lt;&quot;", " &><'"},
      {"latin1-letters",
       "&reg;&cent;&aacute;&Aacute;&acirc;&eacute;&egrave;&ecirc;&euml;&iacute;&iuml;&icirc;&oacute;&ograve;"
       "&ocirc;&uacute;&ugrave;&ucirc;&iquest;&ntilde;&ordm;",
       "\xAE\xA2\xE1\xC1\xE2\xE9\xE8\xEA\xEB\xED\xEF\xEE\xF3\xF2\xF4\xFA\xF9\xFB\xBF\xF1\xBA"},
      {"numeric", "&#65;&#233;&#0065;", "A\xE9" "A"},
      {"decoded-once", "&amp;lt; &amp;#65;", "&lt; &#65;"},
      {"unknown-stays", "&euro; &Eacute; &#x41; &#; &#65", "&euro; &Eacute; &#x41; &#; &#65"},
      {"no-latin1-byte-stays", "&#8364; &#0; &#256;", "&#8364; &#0; &#256;"},
      {"case-sensitive", "&AMP; &Nbsp;", "&AMP; &Nbsp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeEntities(c.text), c.decoded) << c.name;

  // Past kMaxNumericReferences, numeric references are left encoded.
  std::string many;
  for (int i = 0; i < kMaxNumericReferences + 2; ++i) many += "&#66;";
  EXPECT_EQ(DecodeEntities(many), std::string(kMaxNumericReferences, 'B') + "&#66;&#66;");
}

}  // namespace
}  // namespace sorvane::parse
