/*
 * Creates, reads and removes the XDG autostart entry. AutostartEntryPath finds its location from
 * XDG_CONFIG_HOME or HOME. StartsWithDesktop reads at most kMaxEntryLines lines, looking for a
 * non-empty Exec= and an exact "Hidden=true". SetStartWithDesktop either removes the file, or
 * checks the program path and writes a fixed entry through QSaveFile. The Exec value is escaped in
 * two layers, in this order: first ExecArgument quotes it as a command-line argument, then
 * EntryValue escapes it as an entry value.
 */
#include "platform/Autostart.h"

#include <QSaveFile>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "common/ControlBytes.h"
#include "common/TextUtil.h"
#include "common/Utf8Text.h"

namespace sorvane::platform {
namespace {

constexpr const char* kEntryName = "org.sorvane.Voravovi.desktop";
// A longer entry is not ours; it is not read further.
constexpr size_t kMaxEntryLines = 200;

// One argument of an Exec line: quoted when it holds a character the
// desktop's command line reserves, with `"`, `` ` ``, `$` and `\` escaped
// inside the quotes; "%" doubled, as Exec reserves it for field codes.
std::string ExecArgument(const std::string& argument) {
  // Example: "/opt/my app/run" holds a blank, so it becomes "\"/opt/my app/run\"". "/usr/bin/x%y"
  // holds no reserved character, so it stays unquoted and becomes "/usr/bin/x%%y".
  const bool quoted = argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string out = quoted ? "\"" : "";
  for (char c : argument) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

// A value of a desktop entry: its own escape for the backslash.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    // This second layer doubles every backslash again, so a `\$` written by ExecArgument appears
    // as `\\$` in the file. Reading the entry value turns `\\` back into one backslash before the
    // Exec line is split into arguments.
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (common::IsControlByte(c)) return true;
  return false;
}

}  // namespace

std::filesystem::path AutostartEntryPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path config;
  // A relative or empty XDG_CONFIG_HOME is ignored. If HOME is unset as well, the result is the
  // relative path ".config/autostart/...".
  if (configHome && std::filesystem::path(configHome).is_absolute()) {
    config = configHome;
  } else {
    const char* home = std::getenv("HOME");
    config = std::filesystem::path(home ? home : "") / ".config";
  }
  return config / "autostart" / kEntryName;
}

bool StartsWithDesktop() {
  std::ifstream entry(AutostartEntryPath());
  bool command = false;
  std::string line;
  // A file that cannot be opened yields no lines, so the result is false. A "Hidden=true" within
  // the first 200 lines wins even if it comes after an Exec line; lines after that are never read.
  for (size_t count = 0; count < kMaxEntryLines && std::getline(entry, line); ++count) {
    const std::string text = common::Trimmed(line);
    // The "Exec=" prefix is matched without regard to case. An Exec key with only blanks after "="
    // does not count as a command.
    if (common::StartsWithNoCase(text, "Exec=") && !common::Trimmed(text.substr(5)).empty()) command = true;
    if (text == "Hidden=true") return false;
  }
  return command;
}

bool SetStartWithDesktop(bool on, const std::string& program, std::string& error) {
  const std::filesystem::path path = AutostartEntryPath();
  std::error_code failure;
  // std::filesystem::remove reports no error for a file that does not exist, so switching off an
  // absent entry succeeds.
  if (!on) {
    std::filesystem::remove(path, failure);
    if (failure) error = "Unable to remove '" + path.string() + "': " + failure.message();
    return !failure;
  }
  if (program.empty() || program[0] != '/' || HasControlByte(program) || !common::IsUtf8(program)) {
    error = "The program's path '" + common::EscapeControlBytes(program) + "' cannot be started by the desktop";
    return false;
  }
  // A failure here is kept in `failure` and checked first in the condition below, so nothing is
  // opened or written and the message names this error.
  std::filesystem::create_directories(path.parent_path(), failure);
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Sorvane Voravovi\n"
      "Comment=Starts Sorvane Voravovi minimized when you log in\n"
      "Exec=" +
      EntryValue(ExecArgument(program) + " -minimized") +
      "\n"
      "Icon=org.sorvane.Voravovi\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed write
  // leaves any earlier entry as it was.
  QSaveFile file(QString::fromStdString(path.string()));
  if (failure || !file.open(QIODevice::WriteOnly) ||
      file.write(entry.data(), static_cast<qint64>(entry.size())) != static_cast<qint64>(entry.size()) ||
      !file.commit()) {
    error =
        "Unable to write '" + path.string() + "': " + (failure ? failure.message() : file.errorString().toStdString());
    return false;
  }
  return true;
}

}  // namespace sorvane::platform
