#pragma once

#include <QColor>
#include <QListWidgetItem>
#include <QTableWidgetItem>

#include <cstdint>

namespace sorvane::ui {

// A colour value of the lists (0x00BBGGRR) as a colour.
inline QColor FromBgr(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Paints an item's background in the colour (0: the list's own) with text
// that stays readable on it.
template <typename Item>
void PaintItem(Item& item, uint32_t colour) {
  if (colour == 0) {
    item.setData(Qt::BackgroundRole, QVariant());
    item.setData(Qt::ForegroundRole, QVariant());
    return;
  }
  const QColor background = FromBgr(colour);
  item.setBackground(background);
  item.setForeground(background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
}

}  // namespace sorvane::ui
