#pragma once

#include <QListWidget>

namespace sorvane::ui {

// The colour legend ("Legend"): one sample row per state a message can be
// in, each in the colour the message list gives such a message. The first
// group shows the simple colours (every junk category alike), the second
// why a message was junked.
class ColourLegend : public QListWidget {
 public:
  explicit ColourLegend(QWidget* parent = nullptr);
};

}  // namespace sorvane::ui
