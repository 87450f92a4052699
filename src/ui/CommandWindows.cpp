/*
 * Qt versions of the command windows. WidgetCommandWindow counts the wait cursors it pushed so
 * each one gets popped, passes reloads and redraws to callbacks that may be empty, and opens files
 * through the desktop. WidgetSaveFileDialog asks for the path to save to.
 */
#include "ui/CommandWindows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QUrl>

#include "platform/DisplayText.h"

namespace sorvane::ui {

// Pops every wait cursor this object still holds, so none stays on the application after the
// window object goes.
WidgetCommandWindow::~WidgetCommandWindow() {
  while (waitCursors_ > 0) ShowWaitCursor(false);
}

void WidgetCommandWindow::ShowWaitCursor(bool shown) {
  if (shown) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++waitCursors_;
  } else if (waitCursors_ > 0) {
    QApplication::restoreOverrideCursor();
    --waitCursors_;
  }
}

void WidgetCommandWindow::ReloadQuarantineList() {
  if (reloadQuarantine_) reloadQuarantine_();
}

void WidgetCommandWindow::RedrawMessageList() {
  if (redrawList_) redrawList_();
}

void WidgetCommandWindow::OpenFile(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::optional<std::string> WidgetSaveFileDialog::AskSavePath(const std::string& folder,
                                                             const std::string& proposedName) {
  // A relative folder is taken from the current folder; mkpath also creates any missing parent
  // folders.
  const QString start = QDir::current().absoluteFilePath(QString::fromStdString(folder));
  QDir().mkpath(start);
  const QString path = QFileDialog::getSaveFileName(parent_, "Save Attachment",
                                                    QDir(start).filePath(platform::DisplayText(proposedName, "")));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return std::nullopt;
  // encodeName gives the path in the file system's local encoding.
  return QFile::encodeName(path).toStdString();
}

}  // namespace sorvane::ui
