/*
 * Exercises TimedMessageBox, a dialog with a countdown label named "countdown", an optional
 * do-not-show-again check box and a row of buttons. The helpers find these children by type, or by
 * that name, and read their text. The countdown value is in ticks and is shown as whole seconds,
 * ticks divided by ten. FollowLatestText lets each Tick pick up newer text. The last test wires
 * the box through TimedBoxView into AppErrorReporter, whose ShowAppMessage blocks in the box's
 * modal loop.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "common/BoxKind.h"
#include "store/ErrorLog.h"
#include "ui/TimedBoxView.h"
#include "ui/TimedMessageBox.h"

namespace sorvane::ui {
namespace {

using common::BoxAnswer;
using common::BoxButtons;
using common::BoxIcon;

class TimedMessageBoxTest : public ::testing::Test {
 protected:
  static QStringList ButtonTexts(const TimedMessageBox& box) {
    QStringList texts;
    for (const QPushButton* button : box.findChildren<QPushButton*>()) texts << button->text();
    return texts;
  }
  static QPushButton* Button(const TimedMessageBox& box, const QString& text) {
    for (QPushButton* button : box.findChildren<QPushButton*>())
      if (button->text() == text) return button;
    return nullptr;
  }
  static QString Countdown(const TimedMessageBox& box) { return box.findChild<QLabel*>("countdown")->text(); }
  static QString Text(const TimedMessageBox& box) { return box.findChild<QPlainTextEdit*>()->toPlainText(); }
  static QCheckBox* DoNotShowAgain(const TimedMessageBox& box) { return box.findChild<QCheckBox*>(); }

};

// The box counts down on its own timer and closes as Cancel, whatever its
// buttons; a checked box is not taken then.
TEST_F(TimedMessageBoxTest, ClosesItselfAsCancelWhenTheCountdownRunsOut) {
  // Three ticks; Ask blocks until the countdown closes the box. The fifth argument offers the
  // check box, but a timeout leaves doNotShowAgain empty even though it was checked.
  TimedMessageBox box("Connection lost", "Sorvane Error", BoxButtons::Ok, 3, true);
  DoNotShowAgain(box)->setChecked(true);
  const store::BoxOutcome outcome = box.Ask();
  EXPECT_EQ(outcome.result, BoxAnswer::Cancel);
  EXPECT_FALSE(outcome.doNotShowAgain.has_value());
}

TEST_F(TimedMessageBoxTest, CountsDownInWholeSecondsAndTakesOverANewerText) {
  std::string latest;
  TimedMessageBox box("first", "Sorvane Error", BoxButtons::Ok, 50);
  box.FollowLatestText([&] { return latest; });
  box.show();
  EXPECT_TRUE(box.findChild<QLabel*>("countdown")->isVisible());
  EXPECT_FALSE(DoNotShowAgain(box)->isVisible());  // not offered

  box.Tick();
  EXPECT_EQ(Countdown(box), "Message will go away in 4 seconds");  // (50 - 1) / 10
  // After 21 ticks, 29 remain, which shows as 2 seconds.
  for (int i = 0; i < 20; ++i) box.Tick();
  EXPECT_EQ(Countdown(box), "Message will go away in 2 seconds");

  // An error reported meanwhile: the box shows the collection and counts anew.
  latest = "first\r\nsecond";
  // New text restarts the count at 50 and this tick does not spend one, so 50/10 shows 5. That is
  // why 49 more ticks leave the box open and the 50th closes it.
  box.Tick();
  EXPECT_EQ(Text(box), "first\nsecond");
  EXPECT_EQ(Countdown(box), "Message will go away in 5 seconds");
  for (int i = 0; i < 49; ++i) box.Tick();
  EXPECT_TRUE(box.isVisible());
  box.Tick();
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.outcome().result, BoxAnswer::Cancel);
}

// A kind is either buttons alone or buttons with an icon. A timeout of 0 hides the countdown. The
// answer comes from which button was pressed, and pressing any button records the check box state,
// checked or not.
TEST_F(TimedMessageBoxTest, ButtonsAnswerByTheirPlaceAndTakeTheCheckBox) {
  struct Case {
    const char* name;
    common::BoxKind kind;
    QStringList buttons;
    const char* pressed;
    bool checked;
    BoxAnswer result;
  } cases[] = {
      {"ok-with-check-box", BoxButtons::Ok, {"OK"}, "OK", true, BoxAnswer::Ok},
      {"yes", {BoxButtons::YesNo, BoxIcon::Question}, {"Yes", "No"}, "Yes", false, BoxAnswer::Yes},
      {"no", BoxButtons::YesNo, {"Yes", "No"}, "No", true, BoxAnswer::No},
      {"cancel-button",
       {BoxButtons::YesNoCancel, BoxIcon::Exclamation},
       {"Yes", "No", "Cancel"},
       "Cancel",
       true,
       BoxAnswer::Cancel},
  };
  for (const Case& c : cases) {
    TimedMessageBox box("Exit Sorvane?", "Exit?", c.kind, 0, true);
    box.show();
    EXPECT_EQ(ButtonTexts(box), c.buttons) << c.name;
    EXPECT_FALSE(box.findChild<QLabel*>("countdown")->isVisible()) << c.name;
    ASSERT_TRUE(DoNotShowAgain(box)->isVisible()) << c.name;
    DoNotShowAgain(box)->setChecked(c.checked);
    QTest::mouseClick(Button(box, c.pressed), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible()) << c.name;
    EXPECT_EQ(box.outcome().result, c.result) << c.name;
    EXPECT_EQ(box.outcome().doNotShowAgain, std::optional<bool>(c.checked)) << c.name;
  }
}

// Escape and closing the window both answer Cancel and leave the check-box value unset.
TEST_F(TimedMessageBoxTest, EscapeAndTheCloseBoxAnswerCancelWithoutTheCheckBox) {
  TimedMessageBox escaped("Exit Sorvane?", "Exit?", BoxButtons::YesNo, 0, true);
  escaped.show();
  DoNotShowAgain(escaped)->setChecked(true);
  QTest::keyClick(&escaped, Qt::Key_Escape);
  EXPECT_FALSE(escaped.isVisible());
  EXPECT_EQ(escaped.outcome().result, BoxAnswer::Cancel);
  EXPECT_FALSE(escaped.outcome().doNotShowAgain.has_value());

  TimedMessageBox closed("Exit Sorvane?", "Exit?", BoxButtons::YesNo, 0, true);
  closed.show();
  DoNotShowAgain(closed)->setChecked(true);
  closed.close();
  EXPECT_EQ(closed.outcome().result, BoxAnswer::Cancel);
  EXPECT_FALSE(closed.outcome().doNotShowAgain.has_value());

  // Enter presses the first button.
  TimedMessageBox entered("Exit Sorvane?", "Exit?", BoxButtons::YesNo);
  entered.show();
  QTest::keyClick(&entered, Qt::Key_Return);
  EXPECT_EQ(entered.outcome().result, BoxAnswer::Yes);
}

// The box's top-left sits at (-150, -30) from the centre of its parent's frame. A minimized parent
// or none uses the centre of the primary screen's available area instead.
TEST_F(TimedMessageBoxTest, SitsByTheCentreOfTheMainWindowOrOfTheScreen) {
  const QPoint offset(-150, -30);
  QWidget window;
  window.setGeometry(100, 100, 500, 400);
  window.show();
  {
    TimedMessageBox box("text", "Message", BoxButtons::Ok, 0, false, &window);
    box.show();
    EXPECT_EQ(box.pos(), window.frameGeometry().center() + offset);
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box.windowTitle(), "Message");
  }
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  window.showMinimized();
  for (QWidget* parent : {&window, static_cast<QWidget*>(nullptr)}) {
    TimedMessageBox box("text", "Message", BoxButtons::Ok, 0, false, parent);
    box.show();
    EXPECT_EQ(box.pos(), screen.center() + offset);
  }
}

// The error reporter's boxes: an error reported while its box is open adds
// to that box instead of opening another.
TEST_F(TimedMessageBoxTest, TheErrorBoxShowsTheErrorsReportedWhileItIsOpen) {
  // ShowAppMessage blocks in the box's modal loop. The zero-delay timer reports the second error
  // from inside that loop, and the view follows PendingErrors, so the open box takes it in. The
  // poll clicks OK only once "Second error" is shown.
  TimedBoxView view;
  store::AppErrorReporter reporter(view, "");
  view.FollowLatestText([&] { return reporter.PendingErrors(); });

  QString shown;
  QTimer::singleShot(0, [&] { reporter.ShowAppMessage("Second error", store::kErrorCaption, BoxButtons::Ok); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<TimedMessageBox*>(QApplication::activeModalWidget());
    if (!box || !Text(*box).contains("Second error")) return;
    shown = Text(*box);
    QTest::mouseClick(Button(*box, "OK"), Qt::LeftButton);
  });
  poll.start(20);
  EXPECT_EQ(reporter.ShowAppMessage("First error", store::kErrorCaption, BoxButtons::Ok), BoxAnswer::Ok);
  EXPECT_EQ(shown, "First error\nSecond error");
}

}  // namespace
}  // namespace sorvane::ui
