// Where the main window opens: the saved placement while a screen shows it,
// else three quarters of the primary screen.
#include <gtest/gtest.h>

#include <climits>

#include "ui/WindowPlacement.h"

namespace sorvane::ui {
namespace {

const QRect kPrimary(0, 0, 1920, 1040);        // the free area under a 40-pixel panel
const QRect kRightMonitor(1920, 0, 1280, 1024);
const QRect kDefault(240, 130, 1440, 780);     // three quarters of kPrimary, centred

TEST(WindowPlacementTest, TheSavedPlacementIsUsedWhileAScreenShowsIt) {
  const struct {
    const char* what;
    store::WindowRect saved;
    QList<QRect> screens;
    QRect expected;
  } cases[] = {
      {"first start", {-1, 0, 0, 0}, {kPrimary}, kDefault},
      {"on the primary screen", {100, 50, 900, 650}, {kPrimary}, QRect(100, 50, 800, 600)},
      {"on the second monitor", {2000, 100, 2800, 700}, {kPrimary, kRightMonitor}, QRect(2000, 100, 800, 600)},
      {"on a monitor unplugged since", {2000, 100, 2800, 700}, {kPrimary}, kDefault},
      {"mostly off the right edge, but reachable", {1700, 100, 2500, 700}, {kPrimary}, QRect(1700, 100, 800, 600)},
      {"only a sliver on screen", {1850, 100, 2650, 700}, {kPrimary}, kDefault},
      {"its title bar below the screen", {100, 1100, 900, 1700}, {kPrimary}, kDefault},
      {"its top above the screen", {100, -300, 900, 500}, {kPrimary}, kDefault},
      {"larger than its screen", {0, 0, 5000, 4000}, {kPrimary}, QRect(0, 0, 1920, 1040)},
      {"corners no int difference holds", {0, INT_MIN, 800, INT_MAX}, {kPrimary}, kDefault},
      {"corners at the far end", {INT_MAX - 10, 0, INT_MAX, 600}, {kPrimary}, kDefault},
      {"no screen", {100, 50, 900, 650}, {}, QRect()},
  };
  for (const auto& c : cases) EXPECT_EQ(MainWindowGeometry(c.saved, c.screens), c.expected) << c.what;
}

}  // namespace
}  // namespace sorvane::ui
