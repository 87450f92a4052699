#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform {

// The command line of a desktop entry (a .desktop file): the Exec key of its
// [Desktop Entry] group with the field codes (%u, %U, %f, %F, %i, %c, %k,
// ...) removed and "%%" read as "%". Empty when it has none.
std::string DesktopEntryCommand(std::string_view entry);

// The desktop's default mail program: the handler of "mailto:" links that
// `xdg-mime` names, as the command line of its desktop entry. None when any
// step fails (no xdg-mime, no handler, no entry), which leaves the caller's
// value as it was.
std::optional<std::string> FindDefaultMailClient();

}  // namespace sorvane::platform
