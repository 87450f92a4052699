#pragma once

#include <QPoint>
#include <QTextBrowser>

namespace sorvane::ui {

// The formatted view of a message. It loads nothing from anywhere: no
// network address, no file, no relative name. Only images held inline by the
// page itself ("data:" addresses of an image type, at most
// kMaxInlineImageBytes) are shown. Links never navigate: activating one
// emits linkClicked with its address and its visible text.
class SafeBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  // Bounds the decoding of one inline image.
  static constexpr qsizetype kMaxInlineImageBytes = 4 * 1024 * 1024;

  explicit SafeBrowser(QWidget* parent = nullptr);

  // An inline image's bytes; for everything else an empty, non-null value,
  // so that the document does not go looking for the resource itself.
  QVariant loadResource(int type, const QUrl& name) override;

 signals:
  void linkClicked(const QUrl& url, const QString& visibleText);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The text of the link `href` around the document position `position`.
  QString LinkText(int position, const QString& href) const;

  QPoint lastPress_;
};

}  // namespace sorvane::ui
