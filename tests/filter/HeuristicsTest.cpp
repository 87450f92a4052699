#include <gtest/gtest.h>

#include "filter/Heuristics.h"
#include "filter/MessageCategory.h"

namespace sorvane::filter {
namespace {

struct TextCase {
  const char* text;
  bool fires;
};

TEST(Heuristics, SuspiciousAddress) {
  const TextCase cases[] = {
      {"bcdfg@example.com", true},  // five consonants in a row
      {"bcdf@example.com", false},
      {"x7k2p@example.com", true},           // digits count like consonants
      {"jkqvz.a@example.com", true},         // five rare letters
      {"yayayaya@example.com", false},       // y resets the run ...
      {"yoyoyoyoy@example.com", true},       // ... but five of them fire
      {"mailer-daemon@example.com", false},  // never a daemon
      {"john.smith@example.com", false},
      {"ab@cdfghjk.example", false},  // the domain is not scanned
      {"strngthwrk", true},           // no "@": the whole address
  };
  for (const TextCase& c : cases) EXPECT_EQ(SuspiciousAddress(c.text), c.fires) << c.text;
}

TEST(Heuristics, LettersPunct) {
  const TextCase cases[] = {
      {"F R E E M O N E Y", true},
      {"F R E E M O", false},           // six only
      {"F.R.E.E.M.O.N.E.Y", true},      // dots end words too
      {"F R E E\r\nM O N E Y", false},  // a line end does not
      {"SOOOO GOOD", true},
      {"AAAA", false},  // A-F never count
      {"WWWW IIII", false},
      {"NO  REPEAT", false},
      {"MMM", true},
      {"M-M-M", true},          // deleted characters do not separate letters
      {"\xC3\xC3\xC3", false},  // Ã becomes A
  };
  for (const TextCase& c : cases) EXPECT_EQ(LettersPunct(c.text), c.fires) << c.text;
}

TEST(Heuristics, EmbeddedDigit) {
  const TextCase cases[] = {
      {"V1agra", true},
      {"C0mpany", true},
      {"1abc", false},  // at the start
      {"abc1", false},  // at the end
      {"room 101", false},
      {"a=b1c", false},                          // "=" two places back (quoted-printable)
      {"see http://x.example/a1b now", false},   // inside a link
      {"see http://x.example/ then a1b", true},  // after the link ended
      {"1 then V1agra", false},                  // a "1" at the start stops the scan for "1"
      {"1 then C0mpany", true},                  // ... but "0" is still looked for
  };
  for (const TextCase& c : cases) EXPECT_EQ(EmbeddedDigit(c.text), c.fires) << c.text;
}

TEST(Heuristics, AttachmentRisk) {
  struct Case {
    const char* name;
    int risk;
  } cases[] = {
      {"setup.exe", 1},   {"INVOICE.PDF.SCR", 1}, {"\"run.bat\"", 1}, {"x.hta", 1}, {"report.pdf", 0}, {"x.3.gif", 2},
      {"\"x.7.gif\"", 2}, {"x.0.gif", 0},         {"photo.gif", 0},   {"", 0},      {"ex", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AttachmentRisk(c.name), c.risk) << c.name;
}

TEST(Heuristics, ShortLineFormat) {
  const TextCase cases[] = {
      {"intro\r\n\r\n\r\nbuy\r\nnow\r\ncheap\r\npills\r\nlonger line here", true},
      {"intro\r\n\r\n\r\nbuy\r\nnow\r\ncheap\r\nlonger line here", false},
      {"intro\r\n\r\n\r\n<b>\r\n<i>\r\n<u>\r\n<p>\r\nok", false},
      {"no triple gap\r\n\r\na\r\nb\r\nc\r\nd", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ShortLineFormat(c.text), c.fires) << c.text;
}

TEST(CategoryColour, RulesInOrder) {
  struct Case {
    const char* name;
    model::MailMessage message;
    bool simple;
    uint32_t colour;
  };
  auto make = [](const char* category, int accept = 0, int del = 0, uint32_t rule = 0) {
    model::MailMessage m;
    m.category = category;
    m.acceptTag = accept;
    m.deleteTag = del;
    m.colour = rule;
    return m;
  };
  const Case cases[] = {
      {"friend", make("Friend"), false, 0x007F00},
      {"spam", make("Spam"), false, 0x7F7FFF},
      {"spam-simple", make("Spam"), true, 0x5F5F5F},
      {"virus-simple-stays", make("Virus"), true, 0x3F3FEF},
      {"rule-colour-wins", make("Spam", 1, 1, 0x123456), false, 0x123456},
      {"accepted-junk", make("Spam", 1), false, 0x00FFFF},
      {"accepted-friend", make("Friend", 1), false, 0x007F00},
      {"deleted-plain", make("", 0, 1), false, 0x5F7FBF},
      {"deleted-url", make("URL", 0, 1), false, 0x7F7F7F},
      {"whitelisted", make("-"), false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CategoryColour(c.message, c.simple), c.colour) << c.name;
}

}  // namespace
}  // namespace sorvane::filter
