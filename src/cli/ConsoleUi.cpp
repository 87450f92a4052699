/*
 * Renders engine status and errors as lines on a stream. ConsoleWording rewrites an engine error:
 * it splits the text into trimmed, non-empty lines, lifts a leading "Acct:" line into an account
 * prefix, and drops a first "Error: ". It then maps known engine titles to plain words and joins
 * the pieces with Append. ConsoleUi's setters store the latest values under one mutex for its
 * getters. ShowError and WriteLine expect that mutex already held and do the logging, counting and
 * writing.
 */
#include "cli/ConsoleUi.h"

#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "cli/ConsoleText.h"
#include "common/BoxKind.h"
#include "common/ErrorReporter.h"
#include "common/TextUtil.h"
#include "store/ErrorLog.h"

namespace sorvane::cli {

namespace {

constexpr const char* kAccountLine = "Acct:";

// The engine's titles that speak of another platform or of a socket, as
// the command line says them ("" drops the line).
struct Title {
  const char* engine;
  const char* console;
};
constexpr Title kTitles[] = {
    {"Pop Socket Error", "POP3 connection failed"},
    {"POP Socket Error", "POP3 connection failed"},
    {"Connecting to POP Server", "cannot connect to the POP3 server"},
    {"Connecting to SMTP Server", "cannot connect to the SMTP server"},
    {"Insufficient rights to open Sorvane registry key!", "the settings file cannot be used"},
    {"Change user rights of service user.", ""},
    {"Unable to open Sorvane registry key.", "the settings file cannot be used"},
};

// The loop runs while start <= size, so a text without a final LF still yields its last line;
// blank lines are dropped, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = common::Trimmed(std::string_view(text).substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string PlainTitle(const std::string& line) {
  for (const Title& title : kTitles) {
    const size_t length = std::strlen(title.engine);
    // A title matches only at the start of the line, followed by the line's end or a colon. For
    // example, "Pop Socket Error: timeout" becomes "POP3 connection failed: timeout", while "Pop
    // Socket Errors" matches no entry and is returned unchanged.
    if (line.compare(0, length, title.engine) != 0) continue;
    // An empty console title makes the whole line vanish, since Append ignores empty parts.
    if (line.size() == length) return title.console;
    if (line[length] == ':') return title.console + line.substr(length);
  }
  return line;
}

// Joins parts of a text: after a sentence's end with a blank, else with ": ".
void Append(std::string& text, const std::string& part) {
  if (part.empty()) return;
  // Example: "cannot connect" then "refused" gives "cannot connect: refused"; after "Done." or
  // "x:", the next part follows a single blank.
  if (!text.empty()) text += std::string(".!?:").find(text.back()) != std::string::npos ? " " : ": ";
  text += part;
}

}  // namespace

std::string ConsoleWording(const std::string& message, int code, const std::string& detail) {
  std::string account;
  std::string text;
  for (std::string line : Lines(message)) {
    // Only an "Acct:" line that comes before any text becomes the account; a later one is kept as
    // text.
    if (account.empty() && text.empty() && line.rfind(kAccountLine, 0) == 0) {
      account = common::Trimmed(std::string_view(line).substr(std::strlen(kAccountLine)));
      continue;
    }
    // 7 is the length of "Error: "; only the first text line loses this prefix.
    if (text.empty() && line.rfind("Error: ", 0) == 0) line.erase(0, 7);
    Append(text, PlainTitle(line));
  }
  // A non-zero code adds the detail, or the system's text for the code when no detail is given,
  // unless the message already contains that text.
  if (code != 0) {
    const std::string reason = common::Trimmed(detail.empty() ? std::string(std::strerror(code)) : detail);
    if (text.find(reason) == std::string::npos) Append(text, reason);
  }
  // Example: account "Home" and text "POP3 connection failed: Connection refused" give "Home: POP3
  // connection failed: Connection refused".
  return account.empty() ? text : account + ": " + text;
}

ConsoleUi::ConsoleUi(bool verbose) : ConsoleUi(verbose, std::cerr) {}

ConsoleUi::ConsoleUi(bool verbose, std::ostream& out) : verbose_(verbose), out_(out) {}

void ConsoleUi::WriteLine(const std::string& text) {
  // Server replies and message texts end up here: their control bytes are
  // escaped; only the CR LF and LF line breaks stay, written as LF.
  std::string line = ConsoleText(text);
  // Any CR left after ConsoleText is removed, so CR LF breaks come out as LF; the line then gets
  // its own closing LF.
  std::erase(line, '\r');
  line += '\n';
  out_ << line << std::flush;
}

void ConsoleUi::ShowError(const std::string& text, const std::string& console) {
  // The log receives the program's full text, the terminal only the console wording.
  if (!logPath_.empty()) store::AppendErrorLog(logPath_, std::time(nullptr), text);
  // Errors count in both counters; a plain "Error" box raises only failureCount_.
  ++errorCount_;
  ++failureCount_;
  lastError_ = text;
  WriteLine("sorvane-cli: " + console);
}

void ConsoleUi::ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState) {
  std::lock_guard lock(mutex_);
  std::string& shown = accounts_[account];
  // The map always records the newest text, but a line is written only in verbose mode when the
  // text differs from the last one for that account; an account's first status is written unless
  // it is empty.
  if (shown != text && verbose_) WriteLine(account + ": " + text);
  shown = text;
}

void ConsoleUi::SetProgress(int percent) {
  std::lock_guard lock(mutex_);
  progress_ = percent;
}

void ConsoleUi::SetStatusLine(const std::string& text) {
  std::lock_guard lock(mutex_);
  statusLine_ = text;
}

void ConsoleUi::SetListChanged() {
  std::lock_guard lock(mutex_);
  listChanged_ = true;
}

void ConsoleUi::LogErrorsTo(const std::string& path) {
  std::lock_guard lock(mutex_);
  logPath_ = path;
}

std::string ConsoleUi::ReportError(const std::string& message, int code, const std::string& detail) {
  // The full text is formatted before the lock is taken, and the caller gets the same text that is
  // logged.
  const std::string text = common::FormatErrorText(message, code, detail);
  std::lock_guard lock(mutex_);
  ShowError(text, ConsoleWording(message, code, detail));
  return text;
}

common::BoxAnswer ConsoleUi::ShowAppMessage(const std::string& text, const std::string& caption, common::BoxKind kind) {
  {
    std::lock_guard lock(mutex_);
    if (caption == store::kErrorCaption) {
      ShowError(text, ConsoleWording(text, 0, {}));
    } else if (caption == "Error") {
      ++failureCount_;
      WriteLine("sorvane-cli: " + ConsoleWording(text, 0, {}));
    } else if (verbose_) {
      WriteLine(caption + ": " + text);
    }
  }
  // Reached after the lock is released. Every Yes/No question is answered No without waiting for
  // anyone; all other box kinds get OK.
  switch (kind.buttons) {
    case common::BoxButtons::YesNo:
    case common::BoxButtons::YesNoCancel:
      return common::BoxAnswer::No;
    default:
      return common::BoxAnswer::Ok;
  }
}

std::string ConsoleUi::AccountStatus(const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(account);
  return it == accounts_.end() ? std::string() : it->second;
}

int ConsoleUi::progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

std::string ConsoleUi::statusLine() const {
  std::lock_guard lock(mutex_);
  return statusLine_;
}

bool ConsoleUi::listChanged() const {
  std::lock_guard lock(mutex_);
  return listChanged_;
}

int ConsoleUi::errorCount() const {
  std::lock_guard lock(mutex_);
  return errorCount_;
}

int ConsoleUi::failureCount() const {
  std::lock_guard lock(mutex_);
  return failureCount_;
}

std::string ConsoleUi::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

}  // namespace sorvane::cli
