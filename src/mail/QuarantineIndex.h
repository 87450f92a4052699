#pragma once

#include <string>
#include <string_view>

namespace sorvane::mail {

// What one line of Quarantine.lst says:
//   date "path" category message-date Acct:address From:sender Subject:subject
struct QuarantineEntry {
  std::string quarantined;  // date of quarantining, as written
  std::string path;         // the copy's file
  std::string category;     // "" for "-"
  std::string date;         // the message's displayed date
  std::string account;      // the account's address ("-" when it had none)
  std::string fromName;     // display name, double quotes removed
  std::string address;      // sender address, lower case
  std::string subject;
};

// The fields of a new index line, as the quarantine step knows them.
struct IndexFields {
  std::string date;  // IndexDate(Today())
  std::string path;
  std::string category;  // "" is written "-"
  std::string dateDisplay;
  std::string accountAddress;  // "" is written "-"
  std::string fromField;
  std::string subject;
};

// One index line with its CR LF. Line breaks inside the fields become
// blanks (a header must not add lines to the index), and a category holding
// a blank is written in double quotes so that it stays one field.
std::string FormatIndexLine(const IndexFields& fields);

// Reads a line (with or without its line end) as the quarantine viewer
// shows it. Malformed lines give empty fields; nothing fails.
QuarantineEntry ParseIndexLine(std::string_view line);

// The first fields of a line: the date (text before the first blank), the
// file path from the trimmed rest (a quoted text, else up to the next blank)
// and what follows the path, untrimmed. `hasBlank` is false when the line
// has no blank at all.
struct IndexHead {
  bool hasBlank = false;
  std::string date;
  std::string path;
  std::string afterPath;
};
IndexHead SplitIndexHead(std::string_view line);

// The text of a quoted or blank-delimited field at the start of `text`, and
// the rest after it (after the closing quote, or from the blank on).
struct Field {
  std::string value;
  std::string rest;
};
Field TakeField(std::string_view text);

}  // namespace sorvane::mail
