/*
 * Answers a POP3 client one line at a time over an in-memory mailbox, with Handle as the only
 * entry point. Handle trims the line end, upper-cases the verb and answers CAPA, QUIT and PASS
 * itself. It passes the remaining words to HandleAuthorization or HandleTransaction according to
 * state_. DELE only sets a flag in deleted_, which runs parallel to mailbox_; RSET clears the
 * flags, and QUIT in the transaction state drops the flagged messages. Numbers in commands and
 * replies are 1-based, and MessageIndex turns them into 0-based indices, refusing deleted
 * messages.
 */
#include "mail/Pop3Responder.h"

#include <utility>

#include "common/TextUtil.h"

namespace sorvane::mail {

namespace {

constexpr const char* kEnd = ".\r\n";

// Appends text line by line, doubling a "." at the start of any line.
void AppendDotStuffed(std::string& out, std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // end points one past the LF, so each line keeps its own line end, and a last line without LF
    // runs to the end of the text; for example "a\n.b" becomes "a\n..b".
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (text[start] == '.') out += '.';
    out.append(text.substr(start, end - start));
    start = end;
  }
}

// Top uses this to find the blank line between header and body, so a bare LF counts as well as CR
// LF.
bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// Runs of spaces and tabs separate words, so "1  2" gives two words and leading or trailing blanks
// give no empty words.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// A decimal number of at most nine digits; -1 for anything else.
long ParseCount(const std::string& text) {
  // Nine digits keep the value under 1,000,000,000, which fits in a long of any size the language
  // allows.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return common::ParseLong(text);
}

}  // namespace

Pop3Responder::Pop3Responder(std::vector<Message> mailbox, std::string user, std::string password)
    : mailbox_(std::move(mailbox)), user_(std::move(user)), password_(std::move(password)) {
  for (Message& message : mailbox_) {
    // An empty text stays empty; only non-empty text without a final LF gets CR LF.
    if (!message.text.empty() && message.text.back() != '\n') message.text += "\r\n";
  }
  // deleted_ must stay the same length as mailbox_, because every index into it comes from
  // mailbox_.
  deleted_.assign(mailbox_.size(), false);
}

std::string Pop3Responder::Greeting() const { return "+OK POP3 server ready\r\n"; }

std::string Pop3Responder::NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // The i == 0 test keeps text[i - 1] in range; "a\nb" becomes "a\r\nb", and "\r\n" is left as
    // it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string Pop3Responder::Handle(std::string_view commandLine) {
  while (!commandLine.empty() && (commandLine.back() == '\n' || commandLine.back() == '\r')) {
    commandLine.remove_suffix(1);
  }
  size_t space = commandLine.find(' ');
  // With no space, substr(0, npos) takes the whole line as the verb; only the verb is upper-cased,
  // so the arguments keep their case for the exact uid and password compares.
  std::string verb = common::ToUpper(commandLine.substr(0, space));
  std::string_view rest = space == std::string_view::npos ? std::string_view{} : commandLine.substr(space + 1);

  // This comes before every verb, so after QUIT even CAPA and QUIT get the error.
  if (state_ == State::Ended) return "-ERR session has ended\r\n";
  if (verb == "CAPA") return "+OK Capability list follows\r\nTOP\r\nUIDL\r\nUSER\r\n.\r\n";
  if (verb == "QUIT") {
    quitRequested_ = true;
    if (state_ == State::Transaction) {
      std::vector<Message> kept;
      // Kept messages keep their order, so numbers shift: with three messages and the second
      // deleted, the old third becomes number 2.
      for (size_t i = 0; i < mailbox_.size(); ++i) {
        if (!deleted_[i]) kept.push_back(std::move(mailbox_[i]));
      }
      mailbox_ = std::move(kept);
      deleted_.assign(mailbox_.size(), false);
    }
    state_ = State::Ended;
    return "+OK bye\r\n";
  }
  if (state_ == State::Authorization && verb == "PASS") {
    // The password is the rest of the line: it may hold spaces.
    if (!userGiven_) return "-ERR send USER first\r\n";
    // Cleared on every PASS, so after a failed PASS the client must send USER again.
    userGiven_ = false;
    if (!userMatches_ || rest != password_) return "-ERR invalid user name or password\r\n";
    state_ = State::Transaction;
    return "+OK maildrop ready\r\n";
  }
  std::vector<std::string> args = SplitWords(rest);
  if (state_ == State::Authorization) return HandleAuthorization(verb, args);
  return HandleTransaction(verb, args);
}

std::string Pop3Responder::HandleAuthorization(const std::string& verb, const std::vector<std::string>& args) {
  if (verb == "USER") {
    if (args.size() != 1) return "-ERR USER needs one name\r\n";
    // Every name gets the same answer; a wrong one fails at PASS.
    userGiven_ = true;
    userMatches_ = args[0] == user_;
    return "+OK\r\n";
  }
  return "-ERR not allowed before login\r\n";
}

int Pop3Responder::MessageIndex(const std::string& argument, std::string& error) const {
  long number = ParseCount(argument);
  // ParseCount's -1 for bad input fails the < 1 test, so the cast only ever sees positive numbers.
  if (number < 1 || static_cast<size_t>(number) > mailbox_.size()) {
    error = "-ERR no such message\r\n";
    return -1;
  }
  if (deleted_[number - 1]) {
    error = "-ERR message " + std::to_string(number) + " already deleted\r\n";
    return -1;
  }
  return static_cast<int>(number - 1);
}

std::string Pop3Responder::ListLine(size_t index) const {
  // The size is the stored text, not the dot-stuffed bytes, so a reply can be longer than listed
  // when lines start with ".".
  return std::to_string(index + 1) + " " + std::to_string(mailbox_[index].text.size());
}

std::string Pop3Responder::UidlLine(size_t index) const {
  return std::to_string(index + 1) + " " + mailbox_[index].uid;
}

std::string Pop3Responder::Top(size_t index, long bodyLines) const {
  std::string_view text = mailbox_[index].text;
  size_t start = 0;
  bool inBody = false;
  long sent = 0;
  while (start < text.size()) {
    // Checked at the top of the loop, so the blank line itself is sent and not counted; with
    // bodyLines 0 the reply stops right after it, and text with no blank line is sent whole.
    if (inBody && sent >= bodyLines) break;
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    if (inBody) {
      ++sent;
    } else if (IsBlankLine(line)) {
      inBody = true;
    }
    start = end;
  }
  std::string reply = "+OK top of message follows\r\n";
  AppendDotStuffed(reply, text.substr(0, start));
  reply += kEnd;
  return reply;
}

std::string Pop3Responder::HandleTransaction(const std::string& verb, const std::vector<std::string>& args) {
  std::string error;
  if (verb == "STAT" || verb == "NOOP" || verb == "RSET") {
    if (!args.empty()) return "-ERR " + verb + " takes no argument\r\n";
    if (verb == "NOOP") return "+OK\r\n";
    // RSET then goes on to give the same count reply as STAT.
    if (verb == "RSET") deleted_.assign(mailbox_.size(), false);
    size_t count = 0;
    size_t octets = 0;
    for (size_t i = 0; i < mailbox_.size(); ++i) {
      if (deleted_[i]) continue;
      ++count;
      octets += mailbox_[i].text.size();
    }
    return "+OK " + std::to_string(count) + " " + std::to_string(octets) + "\r\n";
  }
  if (verb == "LIST" || verb == "UIDL") {
    if (args.size() > 1) return "-ERR " + verb + " takes at most one argument\r\n";
    auto line = [&](size_t i) { return verb == "LIST" ? ListLine(i) : UidlLine(i); };
    if (args.size() == 1) {
      int index = MessageIndex(args[0], error);
      if (index < 0) return error;
      return "+OK " + line(index) + "\r\n";
    }
    std::string reply = "+OK\r\n";
    for (size_t i = 0; i < mailbox_.size(); ++i) {
      // Deleted messages are left out but keep their numbers, so a listing can skip numbers.
      if (!deleted_[i]) reply += line(i) + "\r\n";
    }
    return reply + kEnd;
  }
  if (verb == "RETR" || verb == "DELE") {
    if (args.size() != 1) return "-ERR " + verb + " needs a message number\r\n";
    int index = MessageIndex(args[0], error);
    if (index < 0) return error;
    if (verb == "DELE") {
      deleted_[index] = true;
      // The reply repeats the argument as typed, for example "007".
      return "+OK message " + args[0] + " deleted\r\n";
    }
    std::string reply = "+OK " + std::to_string(mailbox_[index].text.size()) + " octets\r\n";
    AppendDotStuffed(reply, mailbox_[index].text);
    return reply + kEnd;
  }
  if (verb == "TOP") {
    if (args.size() != 2) return "-ERR TOP needs a message number and a line count\r\n";
    int index = MessageIndex(args[0], error);
    if (index < 0) return error;
    // "0" is a valid count; only malformed text gives -1.
    long lines = ParseCount(args[1]);
    if (lines < 0) return "-ERR bad line count\r\n";
    return Top(index, lines);
  }
  // PASS after login reaches here, because Handle takes PASS itself only in the authorization
  // state.
  if (verb == "USER" || verb == "PASS") return "-ERR already logged in\r\n";
  return "-ERR unknown command\r\n";
}

}  // namespace sorvane::mail
