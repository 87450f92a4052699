#pragma once

#include <string>

namespace sorvane::ui {

// Starts the user's mail program from its command line (the configured
// command, else the desktop's: an Exec line with its field codes removed),
// in the data folder, detached: it is not waited for and outlives this
// program. False when the command is empty or the program could not start.
bool LaunchMailProgram(const std::string& commandLine);

}  // namespace sorvane::ui
