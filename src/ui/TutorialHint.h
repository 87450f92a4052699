#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/GettingStarted.h"

namespace sorvane::ui {

// The tutorial's hint over the main window: a framed box with the hint's
// text, placed near the control the user should use next, and an arrow from
// the box to that control. It covers the whole window but lets every click
// and key through to the controls below, and follows the window's size and
// the control's place.
class TutorialHint : public QWidget {
  Q_OBJECT

 public:
  explicit TutorialHint(QWidget* window);

  // Shows `text` near `target` (a control of the window) with an arrow to
  // it; with no target, the box alone in the middle of the window.
  void ShowHint(const QString& text, QWidget* target);
  void HideHint();

  QString text() const { return text_; }
  // Where the box and the arrow's tip are, in the window's coordinates;
  // the tip is null without a target.
  QRect BoxRect() const;
  QPoint ArrowTip() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect TargetRect() const;
  void Watch(QWidget* target);

  QString text_;
  QPointer<QWidget> target_;
};

// Shows the tutorial's current step: its hint on `hint` pointing at the
// control that `controlFor` gives for its target (hidden when the tutorial
// is finished), and the "Stop Tutorial" button unless it is finished.
void ShowTutorialStep(const GettingStarted& tutorial, bool automaticCheck, TutorialHint& hint, QWidget* stopButton,
                      const std::function<QWidget*(TutorialTarget)>& controlFor);

}  // namespace sorvane::ui
