#include "ui/TrayIcon.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace sorvane::ui {
namespace {

constexpr const char* kTip = "Sorvane";
constexpr const char* kNewMailTip = "Sorvane - New Mail";
constexpr const char* kCheckingTip = "Sorvane - Checking Mail";
constexpr const char* kThemeIcon = "sorvane-voravovi";
constexpr const char* kThemeNewMailIcon = "sorvane-voravovi-new-mail";

// An envelope on a rounded square, blue or (new mail) green.
QPixmap DrawIcon(int size, bool newMail) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 16.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(newMail ? QColor(0x2e, 0x9e, 0x44) : QColor(0x3b, 0x6e, 0xa5));
  painter.drawRoundedRect(QRectF(0, 0, size, size), 3 * unit, 3 * unit);
  const QRectF letter(2.5 * unit, 4.5 * unit, 11 * unit, 7.5 * unit);
  painter.setBrush(Qt::white);
  painter.drawRect(letter);
  QPen fold(newMail ? QColor(0x2e, 0x9e, 0x44) : QColor(0x3b, 0x6e, 0xa5), qMax<qreal>(1.0, unit));
  painter.setPen(fold);
  QPainterPath flap;
  flap.moveTo(letter.topLeft());
  flap.lineTo(letter.center().x(), letter.top() + letter.height() * 0.6);
  flap.lineTo(letter.topRight());
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(flap);
  return pixmap;
}

}  // namespace

TrayLook LookOfTray(int serversTotal, int& seenTotal, bool checking) {
  if (serversTotal > seenTotal) return {true, kNewMailTip};
  if (!checking) seenTotal = serversTotal;
  return {false, checking ? kCheckingTip : kTip};
}

QIcon ProgramIcon(bool newMail) {
  QIcon drawn;
  for (int size : {16, 22, 32, 48, 64}) drawn.addPixmap(DrawIcon(size, newMail));
  return QIcon::fromTheme(QString::fromLatin1(newMail ? kThemeNewMailIcon : kThemeIcon), drawn);
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu) {
  menu_->addAction("Check Mail", this, &TrayIcon::checkMailRequested);
  menu_->addSeparator();
  menu_->addAction("Close", this, &TrayIcon::closeRequested);
  icon_->setContextMenu(menu_);
  Update({false, kTip});
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) emit showRequested();
  });
}

TrayIcon::~TrayIcon() {
  icon_->hide();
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
