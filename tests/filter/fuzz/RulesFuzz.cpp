// libFuzzer target: "rules.dat" of any content is read, written out again
// and evaluated against a message made from the same bytes.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "filter/Rules.h"

using namespace sorvane;

namespace {

// One file per process, reused for every input.
const std::string& RulesPath() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-rules-fuzz-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (std::FILE* file = std::fopen(RulesPath().c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
  }
  model::ListStore store;
  if (!filter::LoadRules(store, RulesPath())) return 0;
  std::string text;
  for (const model::CustomRule& rule : store.rules.items) {
    if (rule.id.size() != 3) std::abort();
    text += filter::FormatRuleLine(rule, false);
    for (const model::CustomRule& child : rule.children) {
      if (!child.children.empty()) std::abort();  // conditions hold no conditions
      text += filter::FormatRuleLine(child, true);
    }
  }
  model::MailMessage message;
  message.subject = input.substr(0, input.size() / 4);
  message.headerText = input;
  message.fromAddress = input.substr(input.size() / 2);
  message.workText = text;
  filter::RuleSet rules(store);
  rules.FirstMatch(message);
  return 0;
}
