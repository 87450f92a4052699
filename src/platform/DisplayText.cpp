/*
 * Turns message bytes into a QString through the UTF-8 text that common::ToUtf8 returns.
 */
#include "platform/DisplayText.h"

#include "common/Utf8Text.h"

namespace sorvane::platform {

QString DisplayText(const std::string& bytes, const std::string& charset) {
  return QString::fromStdString(common::ToUtf8(bytes, charset));
}

}  // namespace sorvane::platform
