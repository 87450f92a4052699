#pragma once

#include <QList>
#include <QRect>

#include "store/AppConfig.h"

namespace sorvane::ui {

// Where the main window opens, given the free area of each screen (the
// primary screen first). The saved rectangle is used when its top edge and
// a good part of it lie on one of the screens: a window saved on a monitor
// that has been unplugged since, or with coordinates no screen has, would
// open out of sight, and the user could not reach its title bar to move it.
// It is made no larger than that screen. Otherwise, and at the first start,
// the window takes three quarters of the primary screen, centred. Empty
// when there is no screen: the window keeps the size it asks for.
QRect MainWindowGeometry(const store::WindowRect& saved, const QList<QRect>& screens);

}  // namespace sorvane::ui
