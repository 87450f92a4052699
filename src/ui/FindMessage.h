#pragma once

#include <QObject>

#include <optional>
#include <string>

#include "app/MessageSearch.h"
#include "model/ListStore.h"

namespace sorvane::ui {

class MessageTable;

// "Find Message" over the message list: the "Find" dialog asks for a text,
// and each search (also F3, "find next") selects the next message of the
// shown bin whose headers or text hold it. At the end "No more instances of
// '...' found." is shown and the next search starts from the top again.
class FindMessage : public QObject {
  Q_OBJECT

 public:
  FindMessage(model::ListStore& store, MessageTable& table, QWidget* window);

  // Asks for the text (the last one offered); OK searches from the top.
  void Ask();
  // Searches for `text` from the top, as OK in the dialog does.
  void FindFromTop(const std::string& text);
  // Searches again from the message after the last found one.
  void FindNext();
  const std::string& text() const { return text_; }

 private:
  model::ListStore& store_;
  MessageTable& table_;
  QWidget* window_;
  std::string text_;  // upper case
  std::optional<app::MessageKey> next_;
};

}  // namespace sorvane::ui
