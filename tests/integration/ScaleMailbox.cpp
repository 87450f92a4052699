/*
 * Builds the message for a given index of a large synthetic mailbox, the same bytes on every run
 * and platform. ScaleKindOf picks the kind from the index alone. A Sequence seeded from the index
 * then draws the correspondent, the subject, the line counts and the words. Header, Letter, Html
 * and Attachment assemble the parts with CR LF line ends. The draws follow one another in a fixed
 * order, so reordering any call changes every message after it.
 */
#include "integration/ScaleMailbox.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace sorvane::integration {

namespace {

// SplitMix64: a fixed sequence for a fixed seed on every platform (the
// standard distributions are not).
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  // The unsigned arithmetic wraps modulo 2^64, so the sequence depends only on integer rules and
  // never on a library distribution.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // bound must be positive. Below(64) gives 0..63.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }
  // Both ends are inclusive: Between(6, 12) is 6 + Below(7), so 6..12.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

// Pick and the index arithmetic depend on these table sizes and orders. Editing any table changes
// the generated mailbox.
const char* const kFirstNames[] = {"Ann",   "Bob",  "Carla", "Dev",  "Elena", "Farid", "Grace", "Hugo",
                                   "Ines",  "Jon",  "Kira",  "Liam", "Maya",  "Nils",  "Olga",  "Pavel",
                                   "Quinn", "Rosa", "Sami",  "Tara", "Uwe",   "Vera",  "Wen",   "Yusuf"};
const char* const kLastNames[] = {"Lee",   "Ray",    "Moreno", "Patel", "Novak", "Haddad",  "Kim",  "Berg",
                                  "Silva", "Okafor", "Lind",   "Chen",  "Roth",  "Ivanova", "Dahl", "Costa"};
const char* const kDomains[] = {"example.com",      "example.org",  "example.net",
                                "mail.example.com", "work.example", "uni.example.edu"};
const char* const kTopics[] = {"Lunch on Friday",   "Quarterly report",        "Meeting notes",  "Trip to Lisbon",
                               "Invoice",           "Draft contract",          "Birthday plans", "Server upgrade",
                               "Re: your question", "Photos from the weekend", "Budget 2024",    "Reading list"};
const char* const kWords[] = {"the",     "project", "meeting", "next",    "week",   "we",      "should",
                              "review",  "numbers", "before",  "sending", "report", "please",  "thanks",
                              "team",    "garden",  "train",   "late",    "agree",  "changes", "attached",
                              "version", "call",    "morning", "plan",    "budget", "office",  "holiday"};
const char* const kJunkSubjects[] = {
    "Cheap V1agra here",      "Make money fast from home", "Online pharmacy, no prescription",
    "You have won a prize",   "Hot singles near you",      "Replica watches 90% off",
    "Your account is locked", "Double your money now",     "Casino bonus waiting"};
const char* const kJunkPhrases[] = {"MAKE MONEY FAST with our secret system",
                                    "order from our ONLINE PHARMACY today",
                                    "no prescription needed, discreet shipping",
                                    "GET RICH QUICK, banks hate this",
                                    "claim your prize before midnight",
                                    "verify your password at the link below",
                                    "best replica watches and bags",
                                    "free spins at the online casino"};
const char* const kJunkHosts[] = {"cheap-meds.example", "win-big.example", "secure-login.example",
                                  "bulk-offers.example"};

// Zero-pads to width, so Number(7, 6) gives "000007" and Number(5, 2) gives "05".
std::string Number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof(text), "%0*d", width, value);
  return text;
}

// The first letter is capitalised by shifting it from lowercase, which relies on every kWords
// entry starting with a lowercase letter. Callers always ask for at least 6 words.
std::string Sentence(Sequence& random, int words) {
  std::string line;
  for (int i = 0; i < words; ++i) {
    if (i > 0) line += ' ';
    line += random.Pick(kWords);
  }
  line[0] = static_cast<char>(line[0] - 'a' + 'A');
  return line + ".";
}

// Base64-looking lines of 76 characters, as an encoded attachment.
std::string EncodedLines(Sequence& random, int lines) {
  // The 64 letters are indexed by Below(64), so the terminating null is never picked. Each line
  // takes 78 bytes: 76 letters plus CR LF.
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(static_cast<size_t>(lines) * 78);
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < 76; ++i) text += kAlphabet[random.Below(64)];
    text += "\r\n";
  }
  return text;
}

std::string Header(int index, const std::string& from, const std::string& subject, const std::string& type) {
  return "Return-Path: <" + from.substr(from.find('<') + 1, from.find('>') - from.find('<') - 1) + ">\r\n" +
         "Received: from relay" + std::to_string(index % 7) + ".example.net ([192.0.2." +
         std::to_string(1 + index % 250) + "])\r\n\tby mx.example.org with ESMTP id S" + Number(index, 6) +
         "; Tue, 12 Dec 2023 10:00:00 +0000\r\n" + "From: " + from + "\r\nTo: Dana <dana@example.org>\r\n" +
         "Subject: " + subject + "\r\nDate: Tue, 12 Dec 2023 " + Number(index / 60 % 24, 2) + ":" +
         Number(index % 60, 2) + ":00 +0000\r\nMessage-ID: <scale" + Number(index, 6) +
         "@example.net>\r\nMIME-Version: 1.0\r\nContent-Type: " + type + "\r\n\r\n";
}

std::string Letter(Sequence& random, int lines) {
  std::string body;
  for (int line = 0; line < lines; ++line) body += Sentence(random, random.Between(6, 12)) + "\r\n";
  return body;
}

// Every paragraph links to host with a random id below 100000. Images are added at paragraphs 0,
// 3, 6, …, so 12 paragraphs carry four.
std::string Html(Sequence& random, int paragraphs, const std::string& host, bool images) {
  std::string html = "<html><head><style>p { font-family: sans-serif }</style></head><body>\r\n";
  for (int i = 0; i < paragraphs; ++i) {
    html += "<p>" + Sentence(random, random.Between(8, 14)) + " <a href=\"http://" + host +
            "/r?id=" + std::to_string(random.Below(100000)) + "\">more</a></p>\r\n";
    if (images && i % 3 == 0) html += "<img src=\"http://" + host + "/i" + std::to_string(i) + ".gif\">\r\n";
  }
  return html + "</body></html>\r\n";
}

// Opens a base64 part on boundary b1. The caller appends the closing "--b1--".
std::string Attachment(Sequence& random, const std::string& type, const std::string& name, int lines) {
  return "--b1\r\nContent-Type: " + type + "; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\n" + EncodedLines(random, lines);
}

}  // namespace

// Because 37 and 100 share no factor, each run of 100 consecutive indices hits every slot once.
// That gives exactly 58 plain, 10 newsletters, 2 long, 8 attachments, 10 junk text, 8 junk HTML
// and 4 junk zips. For example, index 2 gives slot 74, which is kAttachment.
ScaleKind ScaleKindOf(int index) {
  // Kinds spread over the mailbox rather than in runs.
  const int slot = static_cast<int>((static_cast<unsigned>(index) * 37u) % 100u);
  if (slot < 58) return ScaleKind::kPlain;
  if (slot < 68) return ScaleKind::kHtmlNewsletter;
  if (slot < 70) return ScaleKind::kLongText;
  if (slot < 78) return ScaleKind::kAttachment;
  if (slot < 88) return ScaleKind::kJunkText;
  if (slot < 96) return ScaleKind::kJunkHtml;
  return ScaleKind::kJunkAttachment;
}

// The empty string is returned only for a value outside the enumeration.
const char* ScaleKindName(ScaleKind kind) {
  switch (kind) {
    case ScaleKind::kPlain:
      return "plain letter";
    case ScaleKind::kHtmlNewsletter:
      return "HTML newsletter";
    case ScaleKind::kLongText:
      return "long letter (>500 lines)";
    case ScaleKind::kAttachment:
      return "letter + attachment (>500 lines)";
    case ScaleKind::kJunkText:
      return "junk, text";
    case ScaleKind::kJunkHtml:
      return "junk, HTML with images";
    case ScaleKind::kJunkAttachment:
      return "junk + zip attachment";
  }
  return "";
}

std::string MakeScaleMessage(int index) {
  // Each index gets its own seed, index + 1, so the message does not depend on which other indices
  // were generated.
  Sequence random(static_cast<uint64_t>(index) + 1);
  // A few hundred correspondents, so senders repeat as in a real mailbox.
  const int person = random.Below(300);
  const std::string first = kFirstNames[person % std::size(kFirstNames)];
  const std::string last = kLastNames[person / std::size(kFirstNames) % std::size(kLastNames)];
  const std::string friendFrom =
      first + " " + last + " <" + first + "." + last + "@" + kDomains[person % std::size(kDomains)] + ">";
  // The junk sender is drawn for every kind, so friendly messages also use up these two draws
  // before their bodies are drawn.
  const std::string junkFrom = "Offers <" + Number(random.Below(1000000), 6) + "x@" + random.Pick(kJunkHosts) + ">";
  const std::string mixed = "multipart/mixed; boundary=\"b1\"";
  const std::string alternative = "multipart/alternative; boundary=\"b1\"";

  switch (ScaleKindOf(index)) {
    case ScaleKind::kPlain:
      return Header(index, friendFrom, random.Pick(kTopics), "text/plain; charset=us-ascii") + "Hi Dana,\r\n\r\n" +
             Letter(random, random.Between(20, 60)) + "\r\n" + first + "\r\n";
    case ScaleKind::kHtmlNewsletter:
      return Header(index, "Club News <news@club.example.org>", "Club newsletter, issue " + std::to_string(index),
                    alternative) +
             "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + Letter(random, 25) +
             "--b1\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" +
             Html(random, 25, "www.club.example.org", false) + "--b1--\r\n";
    case ScaleKind::kLongText:
      // 600 to 900 lines keeps this kind past 500 lines, so "TOP n 500" returns only part of it.
      return Header(index, friendFrom, "Minutes of the annual meeting", "text/plain; charset=us-ascii") +
             Letter(random, random.Between(600, 900));
    case ScaleKind::kAttachment:
      // The attachment alone has 600 to 1400 encoded lines.
      return Header(index, friendFrom, std::string("Re: ") + random.Pick(kTopics), mixed) +
             "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + Letter(random, 8) +
             Attachment(random, "application/pdf", "report-" + std::to_string(index) + ".pdf",
                        random.Between(600, 1400)) +
             "--b1--\r\n";
    case ScaleKind::kJunkText:
      return Header(index, junkFrom, random.Pick(kJunkSubjects), "text/plain; charset=us-ascii") +
             random.Pick(kJunkPhrases) + "\r\n" + Letter(random, 10) + random.Pick(kJunkPhrases) + "\r\nhttp://" +
             random.Pick(kJunkHosts) + "/go?u=" + std::to_string(index) + "\r\n";
    case ScaleKind::kJunkHtml:
      return Header(index, junkFrom, random.Pick(kJunkSubjects), alternative) +
             "--b1\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<p>" + random.Pick(kJunkPhrases) + "</p>\r\n" +
             Html(random, 12, random.Pick(kJunkHosts), true) + "--b1--\r\n";
    case ScaleKind::kJunkAttachment:
      // The zip part is a fixed 60 lines, so this kind stays short.
      return Header(index, junkFrom, "Your invoice is attached", mixed) +
             "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nOpen the attached file to see your "
             "invoice.\r\n" +
             Attachment(random, "application/zip", "invoice" + std::to_string(index) + ".zip", 60) + "--b1--\r\n";
  }
  // Reached only for a value outside the enumeration.
  return {};
}

}  // namespace sorvane::integration
