#pragma once

#include <QString>
#include <QUrl>

namespace sorvane::ui {

// Whether a link of a message may be handed to the desktop at all: web
// pages and mail addresses only (no files, scripts, data or other schemes).
bool MayOpenLink(const QUrl& url);

// The host a link's visible text names ("www.example.com", "see
// https://example.com/x"), lower case without a leading "www."; empty when
// the text names none.
QString HostNamedIn(const QString& text);

// The question asked before a link opens: the real address in its encoded
// form (so a look-alike host shows as what it is) with the host in bold,
// and a warning when the link's visible text names another host. Rich text;
// everything taken from the message is escaped.
struct LinkQuestion {
  QString text;
  bool hostMismatch = false;
};
LinkQuestion AskAboutLink(const QUrl& url, const QString& visibleText);

}  // namespace sorvane::ui
