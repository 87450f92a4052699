/*
 * Sets up real widgets for the UI tests and provides two helpers that drive them. A googletest
 * global environment creates the single QApplication before any test runs and destroys it after
 * all tests finish. WaitFor spins a local event loop until a condition holds. BoxAnswerer polls on
 * a timer for the active modal QMessageBox and clicks an answer. Both helpers rely on timers and
 * event loops, so they only work while that application exists.
 */
#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPushButton>

#include <memory>

namespace sorvane::test {
namespace {

constexpr int kPollMs = 5;
constexpr int kAnswerPollMs = 20;

// Real widgets without a display: one application object for the whole test
// program.
class WidgetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Offscreen is used unless the environment already chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QApplication keeps references to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    // Otherwise closing the last window of one test would quit the application that later tests
    // still need.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // A condition that already holds returns at once, without running any events.
  if (done()) return true;
  QDeadlineTimer deadline(timeout.count());
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  poll.start();
  loop.exec();
  // The answer is the condition itself, so a timeout reached just as it became true still counts
  // as success.
  return done();
}

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton button, bool tickCheckBox)
    : button_(button), tickCheckBox_(tickCheckBox) {
  connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Answer);
  timer_.start(kAnswerPollMs);
}

void BoxAnswerer::Answer() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  boxes.push_back({box->windowTitle(), box->text()});
  if (tickCheckBox_ && box->checkBox() != nullptr) box->checkBox()->setChecked(true);
  QAbstractButton* choice = box->button(button_);
  // If the requested button is missing, the box's only button is clicked, or failing that its
  // escape button.
  if (choice == nullptr && box->buttons().size() == 1) choice = box->buttons().front();
  if (choice == nullptr) choice = box->escapeButton();
  if (choice != nullptr) choice->click();
}

QString BoxAnswerer::Transcript() const {
  QString text;
  for (const Box& box : boxes) text += box.title + ": " + box.text + "\n";
  return text;
}

}  // namespace sorvane::test
