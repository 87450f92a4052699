/*
 * Shows a message as rich text without fetching anything. loadResource decodes only inline image
 * data, and link activation becomes the linkClicked signal instead of navigation. mousePressEvent
 * keeps the press point so the anchorClicked handler can find the link that was hit, and LinkText
 * gathers that link's visible text.
 */
#include "ui/SafeBrowser.h"

#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace sorvane::ui {
namespace {

// The bytes of a "data:image/...;base64," address; empty for any other.
QByteArray InlineImage(const QUrl& name) {
  if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) return {};
  const QByteArray text = name.toEncoded();
  const qsizetype comma = text.indexOf(',');
  if (comma < 0) return {};
  const QByteArray header = text.left(comma).toLower();
  if (!header.startsWith("data:image/") || !header.endsWith(";base64")) return {};
  const qsizetype encodedSize = text.size() - comma - 1;
  // The size is checked before decoding: every 4 base64 characters give 3 bytes, so 8 MiB of text
  // (about 6 MiB decoded) is refused undecoded.
  if (encodedSize / 4 * 3 > SafeBrowser::kMaxInlineImageBytes) return {};
  const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
  return QByteArray::fromBase64(payload);
}

}  // namespace

SafeBrowser::SafeBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    const QString href = url.toString();
    const QTextCursor selected = textCursor();
    // When the cursor's selection lies on this link, as when it is chosen from the keyboard, its
    // start is used; otherwise the point of the last press is used.
    const int position = selected.hasSelection() && selected.charFormat().anchorHref() == href
                             ? selected.selectionStart()
                             : cursorForPosition(lastPress_).position();
    emit linkClicked(url, LinkText(position, href));
  });
}

QVariant SafeBrowser::loadResource(int type, const QUrl& name) {
  if (type == QTextDocument::ImageResource) {
    QByteArray image = InlineImage(name);
    if (!image.isEmpty()) return image;
  }
  return QByteArray("");
}

void SafeBrowser::mousePressEvent(QMouseEvent* event) {
  lastPress_ = event->position().toPoint();
  QTextBrowser::mousePressEvent(event);
}

QString SafeBrowser::LinkText(int position, const QString& href) const {
  const QTextBlock block = document()->findBlock(position);
  QString run;
  bool holdsPosition = false;
  // Collects adjacent fragments with this href into one run, restarting after any other fragment
  // until a run covers the position.
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (fragment.charFormat().anchorHref() != href) {
      if (holdsPosition) break;
      run.clear();
      continue;
    }
    run += fragment.text();
    holdsPosition = holdsPosition || (position >= fragment.position() && position <= fragment.position() + fragment.length());
  }
  return holdsPosition ? run : QString();
}

}  // namespace sorvane::ui
