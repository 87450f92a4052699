/*
 * Reads and checks what a person gives: settings values, passwords and yes/no answers from the
 * input stream, and bounded whole numbers. A settings value is trimmed, must be free of control
 * bytes and within a length limit, and may also have to be a server address. While a password is
 * read at a terminal, EchoOff turns the echo off and sets handlers for the ending signals. It
 * shares savedTerminal with RestoreTerminalAndDie, so the terminal gets its settings back whether
 * the read ends normally or a signal ends the program.
 */
#include "cli/CommandInput.h"

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <csignal>

#include "cli/ConsoleText.h"
#include "common/ControlBytes.h"
#include "common/TextUtil.h"

namespace sorvane::cli {

namespace {
// The file's lines hold 1023 bytes, the key or the TABs in front included.
constexpr size_t kLongestField = 1000;
// Signals that end the program while a password is typed.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// The terminal's settings before the echo went off; put back by a signal.
struct termios savedTerminal;

// Puts the settings back, then re-raises the signal under its default action, so the program ends
// as the signal would have ended it.
void RestoreTerminalAndDie(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Switches the terminal's echo off for its life.
class EchoOff {
 public:
  EchoOff() {
    // When standard input is no terminal this fails and nothing is changed, so active_ stays
    // false.
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    for (int signal : kEndingSignals) std::signal(signal, RestoreTerminalAndDie);
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the prompt's line ends when Enter is pressed.
    quiet.c_lflag |= ECHONL;
    // TCSANOW: what was typed already is the password, not to be thrown away.
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (common::IsControlByte(c)) return true;
  return false;
}

}  // namespace

std::optional<std::string> ConfigField(const std::string& what, const std::string& value, bool mayBeEmpty,
                                       std::string& problem) {
  // The checks run on the trimmed text, which is also what is returned: a value of only spaces
  // counts as empty.
  const std::string text = common::Trimmed(value);
  if (HasControlByte(text)) {
    problem = what + " must not hold control characters (TAB, line ends, ...): '" + common::EscapeControlBytes(text) + "'";
  } else if (text.size() > kLongestField) {
    problem = what + " is longer than " + std::to_string(kLongestField) + " characters";
  } else if (text.empty() && !mayBeEmpty) {
    problem = what + " must not be empty";
  } else {
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> ServerField(const std::string& what, const std::string& value,
                                       const common::ServerScheme& scheme, std::string& problem) {
  std::optional<std::string> text = ConfigField(what, value, false, problem);
  if (!text) return std::nullopt;
  if (!common::ParseServerAddress(*text, scheme)) {
    problem = what + " '" + *text + "' is not a server address: write host, host:port (1 to 65535), " +
              scheme.implicitTls + "://host[:port] or " + scheme.startTls + "://host[:port]";
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> ReadSecretLine(std::istream& in) {
  std::string line;
  // None only when input ended with nothing read; an empty line gives "", and a last line without
  // a newline is still returned.
  if (!std::getline(in, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> ReadPassword(const CommandContext& context, const std::string& whom) {
  if (!context.interactive) return ReadSecretLine(context.io.in);
  // The echo goes off before the prompt shows: nothing typed after it is echoed.
  EchoOff echoOff;
  context.io.err << ConsoleText("Password for " + whom + ": ") << std::flush;
  return ReadSecretLine(context.io.in);
}

bool Confirm(const CommandContext& context, const std::string& question) {
  if (!context.interactive) return false;
  context.io.err << ConsoleText(question) << " [y/N] " << std::flush;
  const std::optional<std::string> answer = ReadSecretLine(context.io.in);
  // Any answer starting with y or Y is yes, so "yes" and "Yep" agree; an empty line or end of
  // input declines.
  return answer && !answer->empty() && (answer->front() == 'y' || answer->front() == 'Y');
}

std::optional<int32_t> WholeNumber(const std::string& text, int32_t low, int32_t high) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  // Leading spaces, a '+' and trailing text all fail. For low 1 and high 3600, "120" gives 120,
  // while "12x", " 120" and "0" give none.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace sorvane::cli
