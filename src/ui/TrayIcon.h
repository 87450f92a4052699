#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace sorvane::ui {

// The tray icon's look: the green new-mail icon while the servers hold more
// mail than the user has seen.
struct TrayLook {
  bool newMail = false;
  QString tip;
};
// The look for new mail (the engine's totals say) and a check running.
TrayLook LookOfTray(bool newMail, bool checking);

// The program's icon, normal or new-mail: the icon theme's when installed,
// else one drawn here.
QIcon ProgramIcon(bool newMail);

// The tray icon with its menu ("Check Mail", "Close"); a double click asks
// for the main window. Shows nothing where the desktop has no tray: the
// program then works with its window alone.
class TrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  // Shows the icon when the desktop has a tray; returns whether it did.
  bool Show();
  void Hide();
  void Update(const TrayLook& look);
  const TrayLook& look() const { return look_; }
  QMenu* menu() const { return menu_; }

 signals:
  void showRequested();
  void checkMailRequested();
  void closeRequested();

 private:
  QSystemTrayIcon* icon_;
  QMenu* menu_;
  TrayLook look_;
};

}  // namespace sorvane::ui
