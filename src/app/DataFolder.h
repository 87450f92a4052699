#pragma once

#include <string>

namespace sorvane::app {

// Finds the data folder (sorvane.cfg, the list files, quarantine, logs) and
// makes it the current folder: `given` when not empty (the command line's
// --data-dir), else $SORVANE_DATA_DIR, else the executable's folder when it
// holds sorvane.cfg (a portable installation), else
// $XDG_DATA_HOME/sorvane-voravovi (~/.local/share/...), created when missing.
// The folder is private: created 0700, and made 0700 when the user owns it
// and others could enter it.
// Returns the folder, or "" with `error` naming the folder at fault.
std::string EnterDataFolder(const std::string& given, std::string& error);

}  // namespace sorvane::app
