#include "ui/LinkQuestion.h"

#include <QRegularExpression>

namespace sorvane::ui {
namespace {

QString WithoutWww(QString host) {
  host = host.toLower();
  if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
  while (host.endsWith(QLatin1Char('.'))) host.chop(1);
  return host;
}

// The link goes where the text says: the same host, or one under it.
bool SameSite(const QString& linkHost, const QString& named) {
  const QString host = WithoutWww(linkHost);
  return host == named || host.endsWith(QLatin1Char('.') + named);
}

}  // namespace

bool MayOpenLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString HostNamedIn(const QString& text) {
  // A scheme and host, or a bare name of two labels or more whose last
  // label is a letter-only top-level domain.
  static const QRegularExpression kAddress(
      QStringLiteral(R"((?:\b[a-z][a-z0-9+.-]*://)?(?:[^\s/@:]+@)?((?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z]{2,63})\b)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kAddress.match(text);
  return match.hasMatch() ? WithoutWww(match.captured(1)) : QString();
}

LinkQuestion AskAboutLink(const QUrl& url, const QString& visibleText) {
  LinkQuestion question;
  const QString encoded = QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
  const QString host = QString::fromLatin1(QUrl::toAce(url.host()));
  QString shown = encoded.toHtmlEscaped();
  if (!host.isEmpty()) {
    // The host stands after the scheme and any user part, before the port or path.
    const int authority = encoded.indexOf(QLatin1String("://"));
    if (authority >= 0) {
      int end = encoded.size();
      for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = encoded.indexOf(stop, authority + 3);
        if (at >= 0 && at < end) end = at;
      }
      const int userEnd = encoded.lastIndexOf(QLatin1Char('@'), end - 1);
      const int start = userEnd > authority ? userEnd + 1 : authority + 3;
      if (encoded.mid(start, host.size()).compare(host, Qt::CaseInsensitive) == 0) {
        shown = encoded.left(start).toHtmlEscaped() + QLatin1String("<b>") +
                encoded.mid(start, host.size()).toHtmlEscaped() + QLatin1String("</b>") +
                encoded.mid(start + host.size()).toHtmlEscaped();
      }
    }
  }
  question.text = QLatin1String("Open this link?<br><br>") + shown;
  const QString named = HostNamedIn(visibleText);
  if (!host.isEmpty() && !named.isEmpty() && !SameSite(host, named)) {
    question.hostMismatch = true;
    question.text += QLatin1String("<br><br><b>Warning:</b> the link's text names ") + named.toHtmlEscaped() +
                     QLatin1String(", but the link goes to ") + host.toHtmlEscaped() + QLatin1Char('.');
  }
  return question;
}

}  // namespace sorvane::ui
