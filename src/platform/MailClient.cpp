/*
 * Finds the desktop's handler for mailto links and its command line. FindDefaultMailClient asks
 * xdg-mime for the handler's desktop file id, finds that file among the application folders and
 * reads it whole. DesktopEntryCommand then takes the first Exec key inside the [Desktop Entry]
 * group. WithoutFieldCodes strips that key's field codes.
 */
#include "platform/MailClient.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace sorvane::platform {
namespace {

constexpr int kQueryTimeoutMs = 5000;

// Only blanks, tabs and CR are trimmed. Trimming CR handles files with CR LF line ends, since
// lines are split on LF alone.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Removes the field codes: a "%" and the letter after it; "%%" is a "%".
std::string WithoutFieldCodes(std::string_view exec) {
  std::string out;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%') {
      out += exec[i];
    } else if (i + 1 < exec.size()) {
      // The letter after a "%" is dropped with it, and a lone "%" at the very end is dropped too.
      // Examples: "mailer -compose %u" gives "mailer -compose "; "50%% off" gives "50% off".
      if (exec[++i] == '%') out += '%';
    }
  }
  // Blanks left where a code stood at the end.
  return std::string(Trim(out));
}

}  // namespace

std::string DesktopEntryCommand(std::string_view entry) {
  bool inEntryGroup = false;
  while (!entry.empty()) {
    const size_t end = entry.find('\n');
    std::string_view line = Trim(entry.substr(0, end));
    entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      // Any other group header ends the group, so Exec keys in groups such as "[Desktop Action
      // new]" are skipped.
      inEntryGroup = line == "[Desktop Entry]";
      continue;
    }
    // The key name is compared with case. Blanks between "Exec" and "=" are allowed.
    if (!inEntryGroup || line.substr(0, 4) != "Exec") continue;
    std::string_view rest = Trim(line.substr(4));
    if (rest.empty() || rest.front() != '=') continue;  // "ExecFoo=", "Exec[de]=" are other keys
    return WithoutFieldCodes(Trim(rest.substr(1)));
  }
  return {};
}

std::optional<std::string> FindDefaultMailClient() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
  // A query that runs longer than 5 s, crashes or exits with a non-zero code gives no result.
  if (!query.waitForFinished(kQueryTimeoutMs) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
    return std::nullopt;
  const QString id = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
  // An id that holds "/" is refused instead of being looked up as a path.
  if (id.isEmpty() || id.contains(QLatin1Char('/'))) return std::nullopt;
  // A desktop file id "vendor-name.desktop" may live as vendor/name.desktop.
  QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
  // Example: "org-mail.desktop", if not found as it is, is looked up again as "org/mail.desktop".
  // Every "-" is replaced.
  if (path.isEmpty() && id.contains(QLatin1Char('-')))
    path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                  QString(id).replace(QLatin1Char('-'), QLatin1Char('/')));
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  std::string command = DesktopEntryCommand(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (command.empty()) return std::nullopt;
  return command;
}

}  // namespace sorvane::platform
