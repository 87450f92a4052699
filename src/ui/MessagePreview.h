#pragma once

#include <QStackedWidget>

class QPlainTextEdit;

namespace sorvane::ui {

class SafeBrowser;

// The preview of the selected message below the list: its page in a
// SafeBrowser, or its plain text in text-only mode. A link of the page opens
// in the desktop's browser or mail program only after the user saw the real
// address and said yes.
class MessagePreview : public QStackedWidget {
 public:
  explicit MessagePreview(QWidget* parent = nullptr);

  // `page` is the message's rendered page (its bytes), `text` its plain text.
  void ShowMessage(const std::string& page, const std::string& text);
  void Clear();
  void SetTextOnly(bool on);
  bool textOnly() const { return textOnly_; }
  SafeBrowser* browser() const { return browser_; }
  QPlainTextEdit* textView() const { return text_; }

 private:
  void OpenLink(const QUrl& url, const QString& visibleText);

  SafeBrowser* browser_;
  QPlainTextEdit* text_;
  bool textOnly_ = false;
};

}  // namespace sorvane::ui
