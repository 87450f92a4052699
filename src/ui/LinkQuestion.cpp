#include "ui/LinkQuestion.h"

#include <QRegularExpression>

namespace sorvane::ui {
namespace {

// Longer parts of an address are shown cut (its host always whole): a link
// can be made long enough to push the question off the screen.
constexpr qsizetype kMaxShownPart = 500;

// Only the start of a link's text is searched for a host name.
constexpr qsizetype kMaxLinkText = 300;

QString Elided(const QString& part) {
  return part.size() > kMaxShownPart ? part.left(kMaxShownPart) + QLatin1String("...") : part;
}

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
      QStringLiteral(R"((?:\b[a-z][a-z0-9+.-]*://)?(?:[^\s/@:]+@)?((?:[a-z0-9-]+\.)+[a-z]{2,63})\b)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kAddress.match(text.left(kMaxLinkText));
  return match.hasMatch() ? WithoutWww(match.captured(1)) : QString();
}

LinkQuestion AskAboutLink(const QUrl& url, const QString& visibleText) {
  LinkQuestion question;
  const QString host = QString::fromLatin1(QUrl::toAce(url.host()));
  QString shown;
  if (host.isEmpty()) {
    shown = Elided(QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded))).toHtmlEscaped();
  } else {
    // Built from the parts, so that a long user part or path never hides the host.
    shown = url.scheme().toHtmlEscaped() + QLatin1String("://");
    const QString user = url.userInfo(QUrl::FullyEncoded);
    if (!user.isEmpty()) shown += Elided(user).toHtmlEscaped() + QLatin1Char('@');
    shown += QLatin1String("<b>") + host.toHtmlEscaped() + QLatin1String("</b>");
    if (url.port() >= 0) shown += QLatin1Char(':') + QString::number(url.port());
    const QUrl rest = url.adjusted(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    shown += Elided(QString::fromLatin1(rest.toEncoded(QUrl::FullyEncoded))).toHtmlEscaped();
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
