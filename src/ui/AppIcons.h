#pragma once

#include <QIcon>

namespace sorvane::ui {

// The program's icon (windows, menus, the tray) and the tray's green icon
// for new mail, each in every size drawn for it; built into the program, so
// they show without an installed icon theme.
QIcon ApplicationIcon();
QIcon NewMailIcon();

}  // namespace sorvane::ui
