/*
 * Converts a message's tags, mark and category into its saved status letters and back.
 * ApplyStatusFlags only ever sets fields and never clears them, so letters missing from `flags`
 * leave the record as it was.
 */
#include "model/StatusFlags.h"

namespace sorvane::model {

std::string StatusFlags(const MailMessage& m) {
  std::string flags;
  if (m.acceptTag) flags += 'A';
  if (m.deleteTag) flags += 'D';
  if (m.friendTag) flags += 'F';
  if (m.junkTag) flags += 'J';
  if (m.junkBin) flags += 'B';
  if (m.restoredFlag) flags += 'U';
  if (m.keepFlag) flags += 'K';
  // `mark` holds one value, so at most one of R, > and < is written.
  if (m.mark == "Y") flags += 'R';
  if (m.mark == "F") flags += '>';
  if (m.mark == "R") flags += '<';
  if (m.category == "DNSBL" || m.category == "Spam" || m.category == "IMG") flags += 'N';
  return flags;
}

void ApplyStatusFlags(MailMessage& m, const std::string& flags) {
  auto has = [&](char letter) { return flags.find(letter) != std::string::npos; };
  if (has('A')) m.acceptTag = 1;
  if (has('D')) m.deleteTag = 1;
  if (has('F')) m.friendTag = 1;
  if (has('J')) m.junkTag = 1;
  if (has('B')) m.junkBin = 1;
  if (has('U')) m.restoredFlag = 1;
  if (has('K')) m.keepFlag = 1;
  // When several mark letters are present, the later test wins: '<' over '>' over 'R'.
  if (has('R')) m.mark = "Y";
  if (has('>')) m.mark = "F";
  if (has('<')) m.mark = "R";
  // N brings back only "Spam", whichever of DNSBL, Spam or IMG was saved.
  if (has('N')) {
    m.category = "Spam";
    m.classified = 1;
  }
}

}  // namespace sorvane::model
