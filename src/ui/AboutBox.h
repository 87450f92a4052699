#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace sorvane::ui {

// The About box's text: the program's name, its version and what it does.
QString AboutText(const QString& version);

// The About box over `parent`, open without blocking (window-modal); it is
// deleted when closed.
QMessageBox* OpenAboutBox(QWidget* parent);

}  // namespace sorvane::ui
