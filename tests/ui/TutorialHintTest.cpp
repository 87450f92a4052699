/*
 * Checks TutorialHint, an overlay child of a test window with three controls at fixed places.
 * BoxRect and ArrowTip are read in window coordinates and compared with each control's rectangle.
 * ShowTutorialStep is driven by a GettingStarted whose progress lives in a plain int32 setting,
 * with ControlFor mapping targets to controls.
 */
#include "ui/TutorialHint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>


namespace sorvane::ui {
namespace {

// A window with the controls the hints point at.
class TutorialHintTest : public ::testing::Test {
 protected:
  TutorialHintTest() {
    window.resize(800, 600);
    checkMail.setGeometry(20, 20, 110, 30);
    bins.setGeometry(20, 380, 200, 200);
    stop.setGeometry(680, 20, 100, 30);
    window.show();
  }

  // Maps the control's origin into window coordinates so it can be compared with BoxRect and
  // ArrowTip.
  QRect InWindow(const QWidget& control) const { return QRect(control.mapTo(&window, QPoint(0, 0)), control.size()); }

  // Only two targets have a control here; any other gets nullptr.
  QWidget* ControlFor(TutorialTarget target) {
    switch (target) {
      case TutorialTarget::CheckMailButton:
        return &checkMail;
      case TutorialTarget::BinsList:
        return &bins;
      default:
        return nullptr;
    }
  }

  QWidget window;
  QPushButton checkMail{"Check Mail", &window};
  QListWidget bins{&window};
  QPushButton stop{"Stop Tutorial", &window};
  TutorialHint hint{&window};
};

// The box stands by its control without covering it, the arrow ends on it,
// and clicks still reach the control under the hint.
TEST_F(TutorialHintTest, PointsAtItsControlAndLetsClicksThrough) {
  for (QWidget* control : {static_cast<QWidget*>(&checkMail), static_cast<QWidget*>(&bins)}) {
    hint.ShowHint("Start by Checking your Mail", control);
    ASSERT_TRUE(hint.isVisible());
    const QRect box = hint.BoxRect();
    EXPECT_TRUE(window.rect().contains(box)) << box.x() << "," << box.y();
    EXPECT_FALSE(box.intersects(InWindow(*control)));
    EXPECT_TRUE(InWindow(*control).contains(hint.ArrowTip()));
    // childAt at the control's centre must still find the control, not the hint drawn over it.
    QWidget* clicked = window.childAt(InWindow(*control).center());
    EXPECT_TRUE(clicked == control || control->isAncestorOf(clicked));
  }

  // What is painted: the arrow's colour half-way along it.
  const QImage picture = window.grab().toImage();
  // The picture is taken after the loop, so it samples the arrow to the bins list halfway between
  // the box centre and the tip, where the colour is expected to be clearly red.
  const QPoint middle = (hint.BoxRect().center() + hint.ArrowTip()) / 2;
  const QColor colour = picture.pixelColor(middle);
  EXPECT_GT(colour.red(), colour.green() + 60) << colour.name().toStdString();
}

TEST_F(TutorialHintTest, FollowsTheWindowAndItsControl) {
  hint.ShowHint("Click on a message to select and view it.", &checkMail);
  window.resize(1000, 700);
  // After a resize the hint covers exactly the whole window.
  EXPECT_EQ(hint.geometry(), window.rect());
  checkMail.move(600, 500);
  EXPECT_TRUE(InWindow(checkMail).contains(hint.ArrowTip()));
  EXPECT_FALSE(hint.BoxRect().intersects(InWindow(checkMail)));

  // Without a control: the box alone, in the middle.
  hint.ShowHint("Now we need to wait", nullptr);
  // With no control the tip is null and the box is centred in the window.
  EXPECT_TRUE(hint.ArrowTip().isNull());
  EXPECT_EQ(hint.BoxRect().center(), window.rect().center());
}

TEST_F(TutorialHintTest, ShowTutorialStepShowsTheCurrentHintAndTheStopButton) {
  // The setting starts at 0. StopTutorial writes kFinished into it, and the hint and the stop
  // button are then hidden.
  std::int32_t setting = 0;
  GettingStarted tutorial(setting);
  auto controlFor = [this](TutorialTarget target) { return ControlFor(target); };

  ShowTutorialStep(tutorial, false, hint, &stop, controlFor);
  EXPECT_TRUE(hint.isVisible());
  EXPECT_EQ(hint.text(), "Start by Checking your Mail");
  EXPECT_TRUE(InWindow(checkMail).contains(hint.ArrowTip()));
  EXPECT_TRUE(stop.isVisible());

  tutorial.On(TutorialEvent::CheckMail);
  ShowTutorialStep(tutorial, false, hint, &stop, controlFor);
  EXPECT_TRUE(hint.text().endsWith("Click on 'Unmarked' to continue."));
  EXPECT_TRUE(InWindow(bins).contains(hint.ArrowTip()));

  tutorial.On(TutorialEvent::StopTutorial);
  ShowTutorialStep(tutorial, false, hint, &stop, controlFor);
  EXPECT_FALSE(hint.isVisible());
  EXPECT_FALSE(stop.isVisible());
  EXPECT_EQ(setting, GettingStarted::kFinished);
}

}  // namespace
}  // namespace sorvane::ui
