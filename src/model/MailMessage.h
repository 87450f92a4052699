#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/AddressEntry.h"
#include "model/MimePart.h"

namespace sorvane::model {

// One message seen on a server. Records are owned by the ListStore chain;
// every field is guarded by the store lock.
struct MailMessage {
  int busy = 0;          // the classifier works on it: never destroyed meanwhile
  int seenOnServer = 0;  // its uid was seen in the current check
  int rulesDone = 0;
  std::string rawText;   // raw lines of the last TOP/RETR (whole message after a retrieve)
  int textComplete = 0;  // rawText holds the whole message
  std::string mark;      // "", "Y" opened, "F" forwarded, "R" redirected/restored
  int number = 0;        // sequence number from the store's record counter
  int contentDone = 0;
  int dnsblDone = 0;
  int headersParsed = 0;
  int quarantined = 0;
  std::string attachmentName;
  std::string workText;
  std::string checkText;
  // The body analysis's parts, workText and checkText were let go once the
  // content tests had read them; they are made again (the same) where they
  // are needed. The checksum, links and attachment name stay.
  int analysisReleased = 0;
  std::string uid;  // POP3 unique id; "!-!" while provisional
  int idChecked = 0;
  std::string messageId;
  int serverNumber = 0;
  std::string account;  // display name of the account
  std::string subject;
  std::string toList;
  std::string fromField;
  std::string fromName;
  std::string fromAddress;
  // What a person reads of the subject, the sender's name and the
  // recipients: UTF-8, every encoded word decoded and converted from its
  // character set (set by the header parser beside the fields above, which
  // keep the bytes the filter and the files use).
  std::string subjectDisplay;
  std::string fromNameDisplay;
  std::string toListDisplay;
  std::string headerText;
  std::string bodyText;
  std::int64_t size = 0;  // from LIST
  std::int64_t bytesReceived = 0;
  int32_t checksum = 0;  // 0 not computed yet, -1 none
  std::string dateDisplay;
  std::string dateHeader;
  std::string boundary;
  std::string transferEncoding;  // the message's own Content-Transfer-Encoding, upper case
  uint32_t colour = 0;  // 0x00BBGGRR set by a custom rule, 0 none
  std::string category;
  std::string reason;
  double learnedScore = -1;  // the learning filter's score (0 good .. 1 junk); negative when it gave none
  int classified = 0;
  int hasAttachment = 0;
  int junkTag = 0;
  int junkBin = 0;
  int friendTag = 0;
  int acceptTag = 0;
  int deleteTag = 0;
  int withdrawn = 0;
  int hasHeaders = 0;  // set last by the POP3 session
  int restoredFlag = 0;
  int keepFlag = 0;
  // Lists whose first element is the newest ("front") entry.
  std::vector<MimePart> parts;
  std::vector<std::string> boundaries;
  std::vector<AddressEntry> urls;
  std::vector<AddressEntry> relayIps;
  // The normalised forms of `urls`, made on first use; empty again whenever
  // `urls` is rebuilt.
  std::vector<std::string> urlKeys;
};

}  // namespace sorvane::model
