/*
 * Builds the About box's text from the application version and shows it as a message box with the
 * program's icon.
 */
#include "ui/AboutBox.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "ui/AppIcons.h"

namespace sorvane::ui {

QString AboutText(const QString& version) {
  // An empty application version shows "(development build)" in its place.
  return QStringLiteral("Sorvane Voravovi %1\n\nA junk-mail filter and mail previewer: it checks your POP3 "
                        "mailboxes, sorts out the junk and removes it from the server before your mail program "
                        "fetches the rest.")
      .arg(version.isEmpty() ? QStringLiteral("(development build)") : version);
}

QMessageBox* OpenAboutBox(QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Sorvane"),
                              AboutText(QCoreApplication::applicationVersion()), QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setIconPixmap(ApplicationIcon().pixmap(64, 64));
  // With WA_DeleteOnClose and open(), the box frees itself once closed, so the returned pointer is
  // only good while the box is shown.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return box;
}

}  // namespace sorvane::ui
