#include "ui/MessagePreview.h"

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextDocument>

#include "platform/DisplayText.h"
#include "ui/LinkQuestion.h"
#include "ui/MessageBoxes.h"
#include "ui/SafeBrowser.h"

namespace sorvane::ui {
namespace {

// Bounds the scheme a refused link is named by.
constexpr qsizetype kMaxShownScheme = 40;

// The page in the character set its own <meta> declares, else as display
// text; CR LF as one line break (wrapped preformatted text would show two).
QString PageText(const std::string& page) {
  const QByteArrayView bytes(page.data(), static_cast<qsizetype>(page.size()));
  QString text;
  if (std::optional<QStringConverter::Encoding> declared = QStringConverter::encodingForHtml(bytes)) {
    QStringDecoder decoder(*declared, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
  } else {
    text = platform::DisplayText(page, "");
  }
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace

MessagePreview::MessagePreview(QWidget* parent) : QStackedWidget(parent), browser_(new SafeBrowser), text_(new QPlainTextEdit) {
  setObjectName("preview");
  browser_->setObjectName("previewPage");
  text_->setObjectName("previewText");
  text_->setReadOnly(true);
  // Text parts come as preformatted text: their long lines wrap too.
  browser_->document()->setDefaultStyleSheet("pre { white-space: pre-wrap; }");
  addWidget(browser_);
  addWidget(text_);
  connect(browser_, &SafeBrowser::linkClicked, this, &MessagePreview::OpenLink);
}

void MessagePreview::ShowMessage(const std::string& page, const std::string& text) {
  if (textOnly_) {
    browser_->clear();
    text_->setPlainText(platform::DisplayText(text, ""));
  } else {
    text_->clear();
    browser_->setHtml(PageText(page));
  }
}

void MessagePreview::Clear() {
  browser_->clear();
  text_->clear();
}

void MessagePreview::SetTextOnly(bool on) {
  textOnly_ = on;
  setCurrentWidget(on ? static_cast<QWidget*>(text_) : browser_);
}

void MessagePreview::OpenLink(const QUrl& url, const QString& visibleText) {
  if (!MayOpenLink(url)) {
    ShowMessageBox(this,
                   "This link cannot be opened from a message: " + url.scheme().left(kMaxShownScheme).toStdString(),
                   "Message", common::BoxButtons::Ok);
    return;
  }
  if (AskToOpenLink(this, AskAboutLink(url, visibleText))) QDesktopServices::openUrl(url);
}

}  // namespace sorvane::ui
