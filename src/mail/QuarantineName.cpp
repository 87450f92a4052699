/*
 * Turns a message's unique id into the file name of its quarantine copy, and joins folder and name
 * into one path.
 */
#include "mail/QuarantineName.h"

namespace sorvane::mail {

namespace {
constexpr std::string_view kReplaced = "<\"'>+/{}()%&!\\@*:;?^`";
}  // namespace

std::string QuarantineFileName(std::string_view uid) {
  std::string name;
  name.reserve(uid.size());
  for (char c : uid) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F;
    name += control || kReplaced.find(c) != std::string_view::npos ? 'Z' : c;
  }
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  // An empty name also passes this test and stays empty here, so the next line is what turns it
  // into "1".
  if (name.find_first_not_of('.') == std::string::npos) name.assign(name.size(), 'Z');
  if (name.empty()) name.assign(1, '1');
  return name;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace sorvane::mail
