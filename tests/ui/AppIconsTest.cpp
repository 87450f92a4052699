#include "ui/AppIcons.h"

#include <gtest/gtest.h>

#include <QImage>


namespace sorvane::ui {
namespace {

bool Greenish(const QColor& colour) {
  return colour.green() > colour.red() + 40 && colour.green() > colour.blue() + 40;
}

// The tray tells new mail by colour: the new-mail icon's envelope is green,
// the program's is not, at the tray's size and at the largest.
TEST(AppIcons, TheNewMailIconIsTheGreenOneInEverySize) {
  const QIcon normal = ApplicationIcon();
  const QIcon newMail = NewMailIcon();
  for (const QIcon* icon : {&normal, &newMail}) {
    EXPECT_EQ(icon->availableSizes().size(), 8);
    EXPECT_TRUE(icon->availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon->availableSizes().contains(QSize(256, 256)));
  }
  for (int size : {16, 22, 256}) {
    // A point of the envelope's body, clear of its flap and the shield.
    const QPoint body(size * 3 / 16, size * 9 / 16);
    EXPECT_TRUE(Greenish(newMail.pixmap(size).toImage().pixelColor(body))) << size;
    EXPECT_FALSE(Greenish(normal.pixmap(size).toImage().pixelColor(body))) << size;
    EXPECT_GT(normal.pixmap(size).toImage().pixelColor(body).alpha(), 200) << size;
  }
}

}  // namespace
}  // namespace sorvane::ui
