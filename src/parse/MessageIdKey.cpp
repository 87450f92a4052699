/*
 * Upper-cases a record's header text and cuts out its Message-ID line as the key.
 */
#include "parse/MessageIdKey.h"

#include "common/TextUtil.h"

namespace sorvane::parse {

std::string MessageIdKey(const model::MailMessage* message) {
  if (message == nullptr) return {};
  std::string upper = common::ToUpper(message->headerText);
  size_t start = upper.find("MESSAGE-ID");
  if (start == std::string::npos) return upper;
  std::string key = upper.substr(start, upper.find('\r', start) - start);
  // Lines ending in LF alone are cut here.
  return key.substr(0, key.find('\n'));
}

}  // namespace sorvane::parse
