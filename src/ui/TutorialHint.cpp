/*
 * Draws the tutorial hint as an overlay child that covers the whole window. BoxRect sizes the
 * word-wrapped text and places it beside the target control, and ArrowTip picks the point of the
 * control nearest the box's centre. paintEvent draws the arrow before the box and works out every
 * position again on each paint. One event filter watches the window for resizes and the target for
 * moves, resizes, shows and hides. ShowTutorialStep maps a GettingStarted step to ShowHint or
 * HideHint.
 */
#include "ui/TutorialHint.h"

#include <QEvent>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace sorvane::ui {
namespace {

constexpr int kPadding = 10;
constexpr int kMaxTextWidth = 380;
// Room between the box and its control, for the arrow.
constexpr int kArrowRoom = 36;
constexpr qreal kArrowHead = 12;
constexpr qreal kArrowHeadAngle = 0.45;  // radians either side of the shaft
const QColor kArrowColour(0xC0, 0x39, 0x2B);

// Moves box without resizing it so that it lies within area. When box is wider or taller than
// area, the max keeps the upper bound at area's start, so the box sticks to the left or top edge.
// Example: area left 0, right 99, box width 30 at left 90: clamp(90, 0, 70) gives 70.
QRect InsideOf(QRect box, const QRect& area) {
  box.moveLeft(std::clamp(box.left(), area.left(), std::max(area.left(), area.right() + 1 - box.width())));
  box.moveTop(std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() + 1 - box.height())));
  return box;
}

// The point where the line from the box's centre towards `towards` leaves the box.
QPointF EdgeOfBox(const QRectF& box, const QPointF& towards) {
  const QPointF centre = box.center();
  const QPointF d = towards - centre;
  if (d.isNull()) return centre;
  // Each factor scales the offset to reach a vertical or horizontal edge; 1e9 means no limit on an
  // axis the offset does not move along. The smallest factor, capped at 1, wins, so a point inside
  // the box is returned unchanged. Example: box 100x40, towards 200 right and 10 down: sx 0.25, sy
  // 2, giving the edge point 50 right and 2.5 down.
  const qreal sx = d.x() != 0 ? (box.width() / 2) / std::abs(d.x()) : 1e9;
  const qreal sy = d.y() != 0 ? (box.height() / 2) / std::abs(d.y()) : 1e9;
  return centre + d * std::min({sx, sy, qreal(1)});
}

}  // namespace

TutorialHint::TutorialHint(QWidget* window) : QWidget(window) {
  // Mouse events pass through to the controls underneath and the overlay takes no focus, so the
  // window stays usable; the filter on the window keeps the overlay's size in step with it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  window->installEventFilter(this);
  setGeometry(window->rect());
  hide();
}

void TutorialHint::ShowHint(const QString& text, QWidget* target) {
  text_ = text;
  Watch(target);
  // The geometry is reset here as well as on resize, and raise puts the overlay above any children
  // added since it was built.
  setGeometry(parentWidget()->rect());
  raise();
  show();
  update();
}

void TutorialHint::HideHint() {
  Watch(nullptr);
  text_.clear();
  hide();
}

void TutorialHint::Watch(QWidget* target) {
  // The old target's filter is removed so its moves stop triggering repaints. target_ is a
  // QPointer, so a deleted control reads as null.
  if (target_) target_->removeEventFilter(this);
  target_ = target;
  if (target_) target_->installEventFilter(this);
}

QRect TutorialHint::TargetRect() const {
  // A hidden target gives a null rect, just like no target: the box is centred and no arrow is
  // drawn.
  if (!target_ || !target_->isVisible()) return {};
  return QRect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
}

QRect TutorialHint::BoxRect() const {
  const QRect area = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
  // The text wraps at kMaxTextWidth; the very tall bound keeps its height from being cut.
  const QRect textRect = fontMetrics().boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, text_);
  QRect box(QPoint(0, 0), textRect.size() + QSize(2 * kPadding, 2 * kPadding));
  const QRect target = TargetRect();
  if (target.isNull()) {
    box.moveCenter(area.center());
    return InsideOf(box, area);
  }
  // Below the control, above it, right of it, left of it: the first place
  // inside the window that leaves the control uncovered.
  QRect below = box, above = box, right = box, left = box;
  below.moveTopLeft({target.center().x() - box.width() / 2, target.bottom() + kArrowRoom});
  above.moveBottomLeft({target.center().x() - box.width() / 2, target.top() - kArrowRoom});
  right.moveTopLeft({target.right() + kArrowRoom, target.center().y() - box.height() / 2});
  left.moveTopRight({target.left() - kArrowRoom, target.center().y() - box.height() / 2});
  // First pass: the first side that lies wholly inside the padded area without being moved.
  for (const QRect& place : {below, above, right, left})
    if (area.contains(place)) return place;
  // Second pass: each side is pushed inside the area and taken if it still misses the control.
  // When all of them overlap it, below pushed inside is used, even though it covers the control.
  for (QRect place : {below, above, right, left}) {
    place = InsideOf(place, area);
    if (!place.intersects(target)) return place;
  }
  return InsideOf(below, area);
}

QPoint TutorialHint::ArrowTip() const {
  const QRect target = TargetRect();
  if (target.isNull()) return {};
  // The point of the control nearest to the box's centre.
  const QPoint centre = BoxRect().center();
  // Clamps each coordinate of the box's centre to the control's edges. Example: a centre below the
  // control and within its width gives a tip on the control's bottom edge at the centre's x.
  return {std::clamp(centre.x(), target.left(), target.right()), std::clamp(centre.y(), target.top(), target.bottom())};
}

bool TutorialHint::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only resizes of the window and changes to the watched control matter here; the event is always
  // passed on, never consumed.
  if (watched == parentWidget() && type == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  } else if (watched == target_ &&
             (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)) {
    update();
  }
  return QWidget::eventFilter(watched, event);
}

void TutorialHint::paintEvent(QPaintEvent*) {
  // Nothing is drawn without text, and HideHint clears the text.
  if (text_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect box = BoxRect();

  if (const QRect target = TargetRect(); !target.isNull()) {
    const QPointF tip = ArrowTip();
    const QPointF start = EdgeOfBox(box, tip);
    const QLineF shaft(start, tip);
    // When the box comes within one arrowhead length of the control, the arrow is left out, since
    // the head would not fit.
    if (shaft.length() > kArrowHead) {
      painter.setPen(QPen(kArrowColour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawLine(shaft);
      // The head's two back corners lie kArrowHeadAngle either side of the shaft's direction,
      // kArrowHead back from the tip, and are filled as a triangle.
      const qreal angle = std::atan2(tip.y() - start.y(), tip.x() - start.x());
      QPainterPath head;
      head.moveTo(tip);
      head.lineTo(tip - QPointF(std::cos(angle - kArrowHeadAngle), std::sin(angle - kArrowHeadAngle)) * kArrowHead);
      head.lineTo(tip - QPointF(std::cos(angle + kArrowHeadAngle), std::sin(angle + kArrowHeadAngle)) * kArrowHead);
      head.closeSubpath();
      painter.fillPath(head, kArrowColour);
    }
  }

  // The box is drawn after the arrow so it covers the start of the shaft. Insetting by one pixel
  // keeps the 2-pixel frame inside box.
  painter.setPen(QPen(palette().color(QPalette::ToolTipText), 2));
  painter.setBrush(palette().color(QPalette::ToolTipBase));
  painter.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 6, 6);
  painter.setPen(palette().color(QPalette::ToolTipText));
  painter.drawText(box.adjusted(kPadding, kPadding, -kPadding, -kPadding), Qt::TextWordWrap, text_);
}

void ShowTutorialStep(const GettingStarted& tutorial, bool automaticCheck, TutorialHint& hint, QWidget* stopButton,
                      const std::function<QWidget*(TutorialTarget)>& controlFor) {
  // With a null stopButton, its visibility is left to the caller, as TutorialGuide does through
  // its QAction.
  if (stopButton) stopButton->setVisible(tutorial.StopButtonShown());
  const std::optional<GettingStarted::Hint> current = tutorial.CurrentHint(automaticCheck);
  if (!current) {
    hint.HideHint();
    return;
  }
  // A step whose target is None skips the controlFor lookup, so its box shows centred.
  QWidget* target = current->target == TutorialTarget::None ? nullptr : controlFor(current->target);
  hint.ShowHint(QString::fromStdString(current->text), target);
}

}  // namespace sorvane::ui
