/*
 * Splits the command line with QProcess's quoting rules and starts its first word detached in "."
 * with the rest as arguments.
 */
#include "ui/MailProgram.h"

#include <QProcess>
#include <QStringList>

namespace sorvane::ui {

bool LaunchMailProgram(const std::string& commandLine) {
  QStringList words = QProcess::splitCommand(QString::fromStdString(commandLine));
  if (words.isEmpty()) return false;
  const QString program = words.takeFirst();
  return QProcess::startDetached(program, words, QStringLiteral("."));
}

}  // namespace sorvane::ui
