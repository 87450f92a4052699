#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace sorvane::test {

// Runs the event loop until done() holds (looked at every few milliseconds)
// or the time is up; whether done() held.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Answers the modal message boxes the code under test opens while it lives:
// ticks "Do not show this message again" when asked to, clicks `button` (or
// the box's only button) and keeps each box's title and text.
class BoxAnswerer : public QObject {
 public:
  explicit BoxAnswerer(QMessageBox::StandardButton button, bool tickCheckBox = false);
  // How the boxes from now on are answered.
  void AnswerWith(QMessageBox::StandardButton button, bool tickCheckBox = false) {
    button_ = button;
    tickCheckBox_ = tickCheckBox;
  }

  struct Box {
    QString title;
    QString text;
  };
  std::vector<Box> boxes;
  // The texts of the boxes, one a line, for failure messages.
  QString Transcript() const;

 private:
  void Answer();

  QMessageBox::StandardButton button_;
  bool tickCheckBox_;
  QTimer timer_;
};

}  // namespace sorvane::test
