#include "ui/WindowPlacement.h"

#include <cstdint>

namespace sorvane::ui {
namespace {

// How much of a saved window must lie on a screen for it to open there:
// enough of its top to take hold of it and enough to see it is the window.
constexpr int kVisibleWidth = 120;
constexpr int kVisibleHeight = 60;

// The saved rectangle as Qt's, or empty when it is not usable: no saved
// placement (left = -1), or corners that a screen's int coordinates do not
// hold. The difference of two saved numbers can exceed an int.
QRect SavedRect(const store::WindowRect& saved) {
  if (saved.left < 0) return {};
  const int64_t width = int64_t{saved.right} - saved.left;
  const int64_t height = int64_t{saved.bottom} - saved.top;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return {};
  return {saved.left, saved.top, static_cast<int>(width), static_cast<int>(height)};
}

// Its top edge lies on the screen: at or below the screen's top, and above
// its bottom by the visible part.
bool ShowsOn(const QRect& window, const QRect& screen) {
  const QRect visible = window.intersected(screen);
  return window.top() >= screen.top() && visible.width() >= kVisibleWidth && visible.height() >= kVisibleHeight;
}

}  // namespace

QRect MainWindowGeometry(const store::WindowRect& saved, const QList<QRect>& screens) {
  if (screens.isEmpty()) return {};
  const QRect window = SavedRect(saved);
  if (!window.isEmpty()) {
    for (const QRect& screen : screens) {
      if (!ShowsOn(window, screen)) continue;
      return {window.topLeft(), window.size().boundedTo(screen.size())};
    }
  }
  const QRect& primary = screens.front();
  QRect centred(QPoint(), primary.size() * 3 / 4);
  centred.moveCenter(primary.center());
  return centred;
}

}  // namespace sorvane::ui
