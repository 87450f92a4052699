#include "platform/DisplayText.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace sorvane::platform {

QString DisplayText(const std::string& bytes, const std::string& charset) {
  const QByteArrayView data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (!charset.empty()) {
    QStringDecoder declared(charset.c_str(), QStringConverter::Flag::Stateless);
    if (declared.isValid()) return declared.decode(data);
  }
  // Stateless: a cut sequence at the end is an error, not pending input.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(data);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(data);
}

}  // namespace sorvane::platform
