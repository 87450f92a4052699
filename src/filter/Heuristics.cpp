#include "filter/Heuristics.h"

#include <algorithm>
#include <string>

#include "common/TextUtil.h"

namespace sorvane::filter {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the digit at `position` lies inside a link: the nearest "http:"
// before it has not ended before it (at a blank, ">", quote or line feed; a
// terminator that does not occur counts as lying before the digit).
bool InsideLink(std::string_view text, size_t position) {
  size_t link = text.rfind("http:", position);
  if (link == std::string_view::npos) return false;
  for (char terminator : {' ', '>', '"', '\n'}) {
    size_t end = text.find(terminator, link);
    if (end != std::string_view::npos && end >= position) return true;
  }
  return false;
}

bool DigitBetweenLetters(std::string_view text, char digit) {
  for (size_t p = text.find(digit); p != std::string_view::npos; p = text.find(digit, p + 1)) {
    if (p == 0) return false;  // a digit at the very start ends the scan for it
    if (p + 1 >= text.size()) break;
    if (!IsAsciiLetter(text[p - 1]) || !IsAsciiLetter(text[p + 1])) continue;
    if (p > 2 && text[p - 2] == '=') continue;
    if (InsideLink(text, p)) continue;
    return true;
  }
  return false;
}

// The normalised form of one character of an upper-cased text, or 0 when it
// is deleted (it still separates words).
char Normalise(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '$') return static_cast<char>(c);
  switch (c) {
    case '@':
    case 0xC3:  // Ã
    case 0xC4:  // Ä
    case 0xC5:  // Å
    case 0xC6:  // Æ
      return 'A';
    case 0xC9:
      return 'E';  // É
    case 0xCD:
      return 'I';  // Í
    case 0xD1:
      return 'N';  // Ñ
    case 0xD3:
      return 'O';  // Ó
    case 0xC7:     // Ç
    case 0xC8:     // È
    case 0xCA:     // Ê
    case 0xCB:     // Ë
    case 0xCC:     // Ì
    case 0xCE:     // Î
    case 0xCF:     // Ï
      return static_cast<char>(c);
    default:
      return 0;
  }
}

}  // namespace

bool SuspiciousAddress(std::string_view address) {
  if (address.find("daemon") != std::string_view::npos) return false;
  int run = 0;
  int rare = 0;
  for (char c : address) {
    switch (c) {
      case '@':
        return false;
      case 'a':
      case 'e':
      case 'i':
      case 'o':
      case 'u':
      case '.':
      case '-':
      case '_':
      case ' ':
        run = 0;
        break;
      case 'y':
        run = 0;
        ++rare;
        break;
      case 'j':
      case 'k':
      case 'q':
      case 'v':
      case 'w':
      case 'z':
        ++run;
        ++rare;
        break;
      default:
        ++run;
    }
    if (run >= 5 || rare >= 5) return true;
  }
  return false;
}

bool LettersPunct(std::string_view text) {
  text = text.substr(0, std::min<size_t>(text.size(), 20480));
  int letters = 0;  // letters of the current word
  int singles = 0;  // one-letter words in a row
  int repeats = 0;
  char previous = 0;  // last character kept
  for (char raw : text) {
    unsigned char c = static_cast<unsigned char>(raw);
    if (c == ' ' || c == '.') {
      if (letters == 1) {
        if (++singles >= 7) return true;
      } else if (letters > 1) {
        singles = 0;
      }
      letters = 0;
    }
    char kept = Normalise(c);
    if (kept == 0) continue;
    if (kept >= 'A' && kept <= 'Z') ++letters;
    if (kept == previous && kept >= 'G' && kept <= 'Z' && kept != 'I' && kept != 'W') {
      if (++repeats >= 2) return true;
    } else {
      repeats = 0;
    }
    previous = kept;
  }
  return false;
}

bool EmbeddedDigit(std::string_view text) { return DigitBetweenLetters(text, '1') || DigitBetweenLetters(text, '0'); }

int AttachmentRisk(std::string_view name) {
  if (name.empty()) return 0;
  std::string_view stem = name;
  if (stem.back() == '"') stem.remove_suffix(1);
  if (stem.size() < 3) return 0;
  const std::string extension = common::ToUpper(stem.substr(stem.size() - 3));
  for (const char* risky : {"SCR", "BAT", "COM", "EXE", "PIF", "CPL", "VBS", "CMD", "HTA"})
    if (extension == risky) return 1;
  if (extension == "GIF" && stem.size() >= 6) {
    std::string_view before = stem.substr(stem.size() - 6, 3);
    if (before[0] == '.' && before[1] >= '1' && before[1] <= '9' && before[2] == '.') return 2;
  }
  return 0;
}

bool ShortLineFormat(std::string_view workText) {
  size_t gap = workText.find("\r\n\r\n\r\n");
  if (gap == std::string_view::npos) return false;
  std::string rest = common::Trimmed(workText.substr(gap + 6));
  int counted = 0;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = std::min(rest.find('\n', start), rest.size());
    std::string_view line = std::string_view(rest).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 6) break;
    if (!line.empty() && line.front() != '<') ++counted;
    if (counted > 3) return true;
    if (end == rest.size()) break;
    start = end + 1;
  }
  return false;
}

}  // namespace sorvane::filter
