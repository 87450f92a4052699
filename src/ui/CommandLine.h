#pragma once

#include <QStringList>

namespace sorvane::ui {

inline constexpr const char* kUsageText =
    "Sorvane Usage:\n\tSorvane\t\t\tRun Sorvane\n\tSorvane -Minimized\t\tStart Minimized\n";

struct CommandLine {
  bool minimized = false;
  // A parameter other than "-Minimized" was given: the usage text is shown
  // and the program ends.
  bool showUsage = false;
};

// The desktop program's parameters (the program name and Qt's own options
// left out): "-Minimized" in any letter case; empty parameters are skipped.
CommandLine ParseCommandLine(const QStringList& parameters);

}  // namespace sorvane::ui
