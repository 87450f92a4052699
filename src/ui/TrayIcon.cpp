/*
 * Builds the tray icon and its menu. LookOfTray turns the new-mail and running-check facts into a
 * TrayLook, and Update applies that look to the icon. Update replaces the icon only when the
 * new-mail flag changes or no icon has been set yet; the tooltip is set every time. The menu
 * actions and clicks on the icon are passed on as the class's own signals.
 */
#include "ui/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/AppIcons.h"

namespace sorvane::ui {
namespace {

constexpr const char* kTip = "Sorvane";
constexpr const char* kNewMailTip = "Sorvane - New Mail";
constexpr const char* kCheckingTip = "Sorvane - Checking Mail";

}  // namespace

TrayLook LookOfTray(bool newMail, bool checking) {
  // New mail takes precedence over a running check: when both are true, the tip is the new-mail
  // one.
  if (newMail) return {true, kNewMailTip};
  return {false, checking ? kCheckingTip : kTip};
}

QIcon ProgramIcon(bool newMail) { return newMail ? NewMailIcon() : ApplicationIcon(); }

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu) {
  menu_->addAction("Check Mail", this, &TrayIcon::checkMailRequested);
  menu_->addSeparator();
  menu_->addAction("Close", this, &TrayIcon::closeRequested);
  icon_->setContextMenu(menu_);
  // look_ starts with newMail false, but the icon is still null here, so this first Update sets
  // the normal icon.
  Update({false, kTip});
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Both a double click and a single click (Trigger) ask for the main window; the context-menu
    // click is left to the menu.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) emit showRequested();
  });
}

TrayIcon::~TrayIcon() {
  icon_->hide();
  // menu_ was made without a parent, so it is deleted here; icon_ is a child of this object and
  // goes with it.
  delete menu_;
}

bool TrayIcon::Show() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon_->show();
  return true;
}

void TrayIcon::Hide() { icon_->hide(); }

void TrayIcon::Update(const TrayLook& look) {
  if (look_.newMail != look.newMail || icon_->icon().isNull()) icon_->setIcon(ProgramIcon(look.newMail));
  look_ = look;
  icon_->setToolTip(look.tip);
}

}  // namespace sorvane::ui
