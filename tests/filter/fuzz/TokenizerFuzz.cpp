// libFuzzer target: the learning filter's tokens of a message as a hostile
// sender could write it. The caps hold, the hashes are those of the tokens'
// texts, and the walk finds list mail as the plain scan of the header does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "filter/ListMail.h"
#include "filter/Tokenizer.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"
#include "support/FuzzCheck.h"

using namespace sorvane;

// The longest prefix a token is given.
constexpr size_t kLongestPrefix = 32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  model::MailMessage message = parse::FetchAsTop(std::string(reinterpret_cast<const char*>(data), size));
  parse::ParseHeaders(message);
  parse::AnalyzeBody(message);

  const std::vector<std::string> texts = filter::MessageTokenTexts(message);
  FUZZ_CHECK(texts.size() <= filter::kMaxTokensPerMessage);
  std::vector<filter::TokenHash> expected;
  for (const std::string& text : texts) {
    FUZZ_CHECK(text.size() <= kLongestPrefix + filter::kMaxTokenLength);
    expected.push_back(filter::HashToken(text));
  }
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  const filter::MessageWords words = filter::TokenizeMessage(message);
  FUZZ_CHECK(words.tokens == expected);
  FUZZ_CHECK(words.pairs.size() <= filter::kMaxPairedWords * filter::kPairReach);
  const std::string_view header = std::string_view(message.headerText).substr(0, filter::kMaxHeaderBytes);
  FUZZ_CHECK(words.listMail == filter::IsListMail(header));
  return 0;
}
