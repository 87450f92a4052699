/*
 * Keeps the search text in upper case, plus a cursor next_ that points at the record after the
 * last hit. Each FindNext passes both to FindInMessages, with a filter that keeps only records the
 * table shows. A hit is selected and the cursor moves past it. When nothing is found, a box is
 * shown and the cursor is reset, so the next search starts at the top.
 */
#include "ui/FindMessage.h"

#include <QApplication>
#include <QInputDialog>

#include "common/BoxKind.h"
#include "common/TextUtil.h"
#include "ui/MessageBoxes.h"
#include "ui/MessageTable.h"

namespace sorvane::ui {

FindMessage::FindMessage(model::ListStore& store, MessageTable& table, QWidget* window)
    : QObject(window), store_(store), table_(table), window_(window) {}

void FindMessage::Ask() {
  bool ok = false;
  const QString text = QInputDialog::getText(window_, "Find", "Find", QLineEdit::Normal,
                                             QString::fromStdString(text_), &ok);
  // A cancel or an empty text leaves both the old text and the cursor unchanged.
  if (!ok || text.isEmpty()) return;
  FindFromTop(text.toStdString());
}

void FindMessage::FindFromTop(const std::string& text) {
  text_ = common::ToUpper(text);
  next_.reset();
  FindNext();
}

void FindMessage::FindNext() {
  // With no text yet, F3 opens the dialog instead of searching.
  if (text_.empty()) {
    Ask();
    return;
  }
  std::optional<app::SearchHit> hit;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The filter uses RowOf, so messages not shown in the current bin are skipped.
    hit = app::FindInMessages(store_, text_, next_,
                              [this](const app::MessageKey& key) { return table_.RowOf(key) >= 0; });
    QApplication::restoreOverrideCursor();
  }
  if (hit) {
    table_.SelectRow(table_.RowOf(hit->key));
    table_.setFocus();
    next_ = app::RecordAfter(store_, hit->key);
    // After the last record the next search finds nothing, then starts over.
    if (!next_) next_ = app::MessageKey{{}, -1, {}};
    return;
  }
  ShowMessageBox(window_, "No more instances of '" + text_ + "' found.", "Not Found", common::BoxButtons::Ok);
  table_.setFocus();
  // With no cursor, the next search starts from the first record.
  next_.reset();
}

}  // namespace sorvane::ui
