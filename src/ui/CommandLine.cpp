/*
 * Turns the program's parameters into a CommandLine. "-MINIMIZED" or "/MINIMIZED" in any letter
 * case sets minimized; any other non-empty parameter sets showUsage. Every parameter is read, even
 * after an unknown one.
 */
#include "ui/CommandLine.h"

namespace sorvane::ui {

CommandLine ParseCommandLine(const QStringList& parameters) {
  CommandLine line;
  for (const QString& parameter : parameters) {
    if (parameter.isEmpty()) continue;
    const QString upper = parameter.toUpper();
    if (upper == QLatin1String("-MINIMIZED") || upper == QLatin1String("/MINIMIZED")) {
      line.minimized = true;
    } else {
      line.showUsage = true;
    }
  }
  return line;
}

}  // namespace sorvane::ui
