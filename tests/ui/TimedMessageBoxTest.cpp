#include "ui/TimedMessageBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "store/ErrorLog.h"
#include "store/MessageBoxView.h"
#include "ui/TimedBoxView.h"

namespace sorvane::ui {
namespace {

using store::kAnswerCancel;
using store::kAnswerNo;
using store::kAnswerOk;
using store::kAnswerYes;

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
  TimedMessageBox box("Connection lost", "Sorvane Error", store::kTypeOk, 3, true);
  DoNotShowAgain(box)->setChecked(true);
  const store::BoxOutcome outcome = box.Ask();
  EXPECT_EQ(outcome.result, kAnswerCancel);
  EXPECT_FALSE(outcome.doNotShowAgain.has_value());
}

TEST_F(TimedMessageBoxTest, CountsDownInWholeSecondsAndTakesOverANewerText) {
  std::string latest;
  TimedMessageBox box("first", "Sorvane Error", store::kTypeOk, 50);
  box.FollowLatestText([&] { return latest; });
  box.show();
  EXPECT_TRUE(box.findChild<QLabel*>("countdown")->isVisible());
  EXPECT_FALSE(DoNotShowAgain(box)->isVisible());  // not offered

  box.Tick();
  EXPECT_EQ(Countdown(box), "Message will go away in 4 seconds");  // (50 - 1) / 10
  for (int i = 0; i < 20; ++i) box.Tick();
  EXPECT_EQ(Countdown(box), "Message will go away in 2 seconds");

  // An error reported meanwhile: the box shows the collection and counts anew.
  latest = "first\r\nsecond";
  box.Tick();
  EXPECT_EQ(Text(box), "first\nsecond");
  EXPECT_EQ(Countdown(box), "Message will go away in 5 seconds");
  for (int i = 0; i < 49; ++i) box.Tick();
  EXPECT_TRUE(box.isVisible());
  box.Tick();
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.outcome().result, kAnswerCancel);
}

TEST_F(TimedMessageBoxTest, ButtonsAnswerByTheirPlaceAndTakeTheCheckBox) {
  struct Case {
    const char* name;
    int type;
    QStringList buttons;
    const char* pressed;
    bool checked;
    int result;
  } cases[] = {
      {"ok-with-check-box", store::kTypeOk, {"OK"}, "OK", true, kAnswerOk},
      {"yes", store::kTypeYesNo | store::kIconQuestion, {"Yes", "No"}, "Yes", false, kAnswerYes},
      {"no", store::kTypeYesNo, {"Yes", "No"}, "No", true, kAnswerNo},
      {"cancel-button",
       store::kTypeYesNoCancel | store::kIconExclamation,
       {"Yes", "No", "Cancel"},
       "Cancel",
       true,
       kAnswerCancel},
  };
  for (const Case& c : cases) {
    TimedMessageBox box("Exit Sorvane?", "Exit?", c.type, 0, true);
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

TEST_F(TimedMessageBoxTest, EscapeAndTheCloseBoxAnswerCancelWithoutTheCheckBox) {
  TimedMessageBox escaped("Exit Sorvane?", "Exit?", store::kTypeYesNo, 0, true);
  escaped.show();
  DoNotShowAgain(escaped)->setChecked(true);
  QTest::keyClick(&escaped, Qt::Key_Escape);
  EXPECT_FALSE(escaped.isVisible());
  EXPECT_EQ(escaped.outcome().result, kAnswerCancel);
  EXPECT_FALSE(escaped.outcome().doNotShowAgain.has_value());

  TimedMessageBox closed("Exit Sorvane?", "Exit?", store::kTypeYesNo, 0, true);
  closed.show();
  DoNotShowAgain(closed)->setChecked(true);
  closed.close();
  EXPECT_EQ(closed.outcome().result, kAnswerCancel);
  EXPECT_FALSE(closed.outcome().doNotShowAgain.has_value());

  // Enter presses the first button.
  TimedMessageBox entered("Exit Sorvane?", "Exit?", store::kTypeYesNo);
  entered.show();
  QTest::keyClick(&entered, Qt::Key_Return);
  EXPECT_EQ(entered.outcome().result, kAnswerYes);
}

TEST_F(TimedMessageBoxTest, SitsByTheCentreOfTheMainWindowOrOfTheScreen) {
  const QPoint offset(-150, -30);
  QWidget window;
  window.setGeometry(100, 100, 500, 400);
  window.show();
  {
    TimedMessageBox box("text", "Message", store::kTypeOk, 0, false, &window);
    box.show();
    EXPECT_EQ(box.pos(), window.frameGeometry().center() + offset);
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box.windowTitle(), "Message");
  }
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  window.showMinimized();
  for (QWidget* parent : {&window, static_cast<QWidget*>(nullptr)}) {
    TimedMessageBox box("text", "Message", store::kTypeOk, 0, false, parent);
    box.show();
    EXPECT_EQ(box.pos(), screen.center() + offset);
  }
}

// The error reporter's boxes: an error reported while its box is open adds
// to that box instead of opening another.
TEST_F(TimedMessageBoxTest, TheErrorBoxShowsTheErrorsReportedWhileItIsOpen) {
  TimedBoxView view;
  store::AppErrorReporter reporter(view, "");
  view.FollowLatestText([&] { return reporter.PendingErrors(); });

  QString shown;
  QTimer::singleShot(0, [&] { reporter.ShowAppMessage("Second error", store::kErrorCaption, store::kTypeOk); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<TimedMessageBox*>(QApplication::activeModalWidget());
    if (!box || !Text(*box).contains("Second error")) return;
    shown = Text(*box);
    QTest::mouseClick(Button(*box, "OK"), Qt::LeftButton);
  });
  poll.start(20);
  EXPECT_EQ(reporter.ShowAppMessage("First error", store::kErrorCaption, store::kTypeOk), kAnswerOk);
  EXPECT_EQ(shown, "First error\nSecond error");
}

}  // namespace
}  // namespace sorvane::ui
