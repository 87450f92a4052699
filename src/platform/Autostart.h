#pragma once

#include <filesystem>
#include <string>

namespace sorvane::platform {

// "Start with the desktop": an XDG autostart entry that the desktop runs at
// log-in, $XDG_CONFIG_HOME/autostart/org.sorvane.Voravovi.desktop
// (~/.config when XDG_CONFIG_HOME is not an absolute path).
std::filesystem::path AutostartEntryPath();

// Whether the desktop starts the program: its entry exists, names a
// command and is not switched off ("Hidden=true").
bool StartsWithDesktop();

// With `on`, writes the entry (replacing it whole) so that the desktop runs
// `program`, the program's path, with "-minimized"; without, removes it.
// Returns false, with `error` saying why, when the entry could not be
// written or removed, or `program` cannot stand in an entry (control
// characters, not UTF-8, not an absolute path).
bool SetStartWithDesktop(bool on, const std::string& program, std::string& error);

}  // namespace sorvane::platform
