#include "filter/Tokenizer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "filter/ListMail.h"
#include "parse/Entities.h"
#include "parse/HtmlToText.h"
#include "parse/PartText.h"
#include "parse/UrlNormalizer.h"

namespace sorvane::filter {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Header fields whose values are read word by word, and under which prefix.
// The parsed sender, recipients and subject are taken as well; the fields
// again, as the parsed ones hold the first line that looks like them.
// Left out are the fields that only repeat what other tokens say already:
// a mailing list's Sender, Return-Path, List-Id and Precedence name the list
// that its recipient address, relays and footer link name too, and
// Content-Type the parts' types taken below. Each copy of one fact would
// count as a clue of its own and outweigh the words of the message: spam
// posted to a list would pass as the list's mail.
struct ValueField {
  std::string_view name;  // lower case
  std::string_view prefix;
  bool namesOnly = false;  // only words with a dot: host names and addresses
};
constexpr std::array<ValueField, 10> kValueFields = {{
    {"from", "hdr:from:"},
    {"to", "hdr:to:"},
    {"cc", "hdr:cc:"},
    {"reply-to", "hdr:reply-to:"},
    {"x-mailer", "hdr:x-mailer:"},
    {"user-agent", "hdr:user-agent:"},
    {"message-id", "hdr:message-id:"},
    {"organization", "hdr:organization:"},
    {"x-priority", "hdr:x-priority:"},
    {"received", "rcvd:", true},
}};
constexpr const ValueField* kReceived = &kValueFields.back();

// The subject's words; with the text's (no prefix), the words that are paired.
constexpr std::string_view kSubjectPrefix = "subj:";
constexpr std::string_view kSenderDomainPrefix = "fromdom:";

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool IsJoiner(char c) { return c == '-' || c == '.' || c == '\'' || c == '_' || c == '@'; }

std::string_view DomainOf(std::string_view address) {
  const size_t at = address.rfind('@');
  return at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
}

uint64_t HashMore(uint64_t hash, std::string_view text) {
  for (char c : text) {
    hash ^= static_cast<unsigned char>(Folded(c));
    hash *= kFnvPrime;
  }
  return hash;
}

// Collects token hashes, and the pairs of the words of the subject and the
// text; the text of a token is never built.
struct HashSink {
  explicit HashSink(bool pairing) : pairing(pairing) { words.tokens.reserve(1024); }

  MessageWords words;
  bool pairing;
  std::array<TokenHash, kPairReach> recent{};  // the words before, latest first
  size_t paired = 0;

  void Add(std::string_view prefix, std::string_view token) {
    const TokenHash hash = HashMore(HashMore(kFnvOffset, prefix), token);
    words.tokens.push_back(hash);
    if (pairing && (prefix.empty() || prefix == kSubjectPrefix) && paired < kMaxPairedWords) Pair(hash);
  }

  void Pair(TokenHash word) {
    for (size_t back = 0; back < kPairReach && back < paired; ++back) {
      const uint64_t mixed = (recent[back] * kFnvPrime) ^ (word + back);
      words.pairs.push_back(static_cast<WordPairHash>(mixed ^ (mixed >> 32)));
    }
    std::copy_backward(recent.begin(), recent.end() - 1, recent.end());
    recent[0] = word;
    ++paired;
  }
};

struct TextSink {
  std::vector<std::string> tokens;
  void Add(std::string_view prefix, std::string_view token) {
    std::string& text = tokens.emplace_back(prefix);
    for (char c : token) text += Folded(c);
  }
};

// Walks the parts of a message and hands each token to the sink, until the
// cap on tokens is reached.
template <class Sink>
class TokenWalker {
 public:
  explicit TokenWalker(Sink& sink) : sink_(sink) {}

  bool listMail() const { return listMail_; }

  void Walk(const model::MailMessage& message) {
    Words(kSubjectPrefix, message.subject);
    if (!message.fromAddress.empty()) {
      Add("from:", message.fromAddress);
      const std::string_view domain = DomainOf(message.fromAddress);
      if (!domain.empty()) Add(kSenderDomainPrefix, domain);
    }
    Words("fromname:", message.fromName);
    Words("to:", message.toList);
    HeaderFields(std::string_view(message.headerText).substr(0, kMaxHeaderBytes));
    if (listMail_) NoteListFooter(message);
    for (const model::AddressEntry& url : message.urls) {
      const std::string normalised = parse::NormalizeUrl(url.text);
      if (normalised.empty() || InListFooter(url.text)) continue;
      Add("link:", normalised);
      Words("url:", url.text);
    }
    for (const model::MimePart& part : message.parts) PartLabels(part);
    if (message.parts.empty()) Words("", message.bodyText);
    for (const model::MimePart& part : message.parts) PartText(part);
  }

 private:
  bool Full() const { return made_ >= kMaxTokensPerMessage; }

  void Add(std::string_view prefix, std::string_view token) {
    if (Full()) return;
    ++made_;
    sink_.Add(prefix, token.substr(0, kMaxTokenLength));
  }

  // Each word of `text`, under `prefix`.
  void Words(std::string_view prefix, std::string_view text) {
    WordsWhere(prefix, text, [](std::string_view) { return true; });
  }

  // Each word of `text` that `wanted` accepts, under `prefix`.
  template <class Wanted>
  void WordsWhere(std::string_view prefix, std::string_view text, const Wanted& wanted) {
    size_t i = 0;
    while (i < text.size() && !Full()) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (!IsWordByte(c) && !(c == '$' && i + 1 < text.size() && IsWordByte(text[i + 1]))) {
        ++i;
        continue;
      }
      const size_t start = i++;
      while (i < text.size()) {
        if (IsWordByte(text[i])) {
          ++i;
        } else if (IsJoiner(text[i]) && i + 1 < text.size() && IsWordByte(text[i + 1])) {
          i += 2;
        } else {
          break;
        }
      }
      const std::string_view word = text.substr(start, i - start);
      if (wanted(word)) Word(prefix, word);
    }
  }

  void Word(std::string_view prefix, std::string_view word) {
    if (word.size() > kMaxWordLength) {
      char skip[16];
      const int length = std::snprintf(skip, sizeof skip, "%c %zu", Folded(word[0]), word.size() / 10 * 10);
      Add(std::string(prefix) + "skip:", std::string_view(skip, static_cast<size_t>(length)));
      return;
    }
    if (word.size() < kMinWordLength) return;
    Add(prefix, word);
  }

  // The words of the values of the header fields in kValueFields, and
  // whether the message is list mail; of list mail not the hops of the list
  // itself. Received fields come latest hop first, and the list's own hops
  // lie between the reader's and the poster's: which ones they are is known
  // only when all are counted, so the hops are read last.
  void HeaderFields(std::string_view header) {
    std::vector<std::string_view> hops;  // each Received field's value, its lines joined
    const ValueField* field = nullptr;   // of the line being read; null: not taken
    size_t position = 0;
    // Read to the end, past the cap on tokens: whether it is list mail must
    // not depend on how many words came before.
    while (position < header.size()) {
      const size_t end = std::min(header.find('\n', position), header.size());
      std::string_view line = header.substr(position, end - position);
      position = end + 1;
      if (line.empty()) continue;
      if (line[0] != ' ' && line[0] != '\t') {
        const size_t colon = line.find(':');
        field = nullptr;
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        if (IsListField(name)) listMail_ = true;
        field = FieldNamed(name);
        line.remove_prefix(colon + 1);
        if (field == kReceived) {
          hops.push_back(line);
          continue;
        }
      } else if (field == kReceived) {
        // A line of the field's value, right after the ones before it.
        hops.back() = std::string_view(hops.back().data(), line.data() + line.size() - hops.back().data());
        continue;
      }
      if (field != nullptr) FieldWords(*field, line);
    }
    const size_t listHopsEnd = listMail_ && hops.size() > kListOriginHops ? hops.size() - kListOriginHops : 0;
    for (size_t hop = 0; hop < hops.size(); ++hop)
      if (hop < kReaderHops || hop >= listHopsEnd) FieldWords(*kReceived, hops[hop]);
  }

  static const ValueField* FieldNamed(std::string_view name) {
    for (const ValueField& field : kValueFields) {
      if (name.size() != field.name.size()) continue;
      size_t i = 0;
      while (i < name.size() && Folded(name[i]) == field.name[i]) ++i;
      if (i == name.size()) return &field;
    }
    return nullptr;
  }

  void FieldWords(const ValueField& field, std::string_view text) {
    if (!field.namesOnly) {
      Words(field.prefix, text);
      return;
    }
    // Host names and addresses only: the words with a dot.
    WordsWhere(field.prefix, text, [](std::string_view word) { return word.find('.') != std::string_view::npos; });
  }

  // A part's type, character set and attachment name.
  void PartLabels(const model::MimePart& part) {
    if (!part.contentType.empty()) Add("type:", part.contentType);
    const size_t charset = CharsetAt(part.headers);
    if (charset != std::string::npos) {
      std::string_view value = std::string_view(part.headers).substr(charset);
      value = value.substr(0, value.find_first_of("\"'; \t\r\n"));
      if (!value.empty() && value.size() <= kMaxWordLength) Add("charset:", value);
    }
    if (!part.name.empty()) {
      Words("name:", part.name);
      const size_t dot = part.name.rfind('.');
      if (dot != std::string::npos && part.name.size() - dot <= 6) Add("ext:", part.name.substr(dot + 1));
    }
  }

  // Where the value of "charset=" starts in a part's header lines (without
  // an opening quote); npos when there is none.
  static size_t CharsetAt(const std::string& headers) {
    static constexpr std::string_view kKey = "charset=";
    for (size_t at = 0; at + kKey.size() <= headers.size(); ++at) {
      size_t k = 0;
      while (k < kKey.size() && Folded(headers[at + k]) == kKey[k]) ++k;
      if (k < kKey.size()) continue;
      at += kKey.size();
      if (at < headers.size() && headers[at] == '"') ++at;
      return at;
    }
    return std::string::npos;
  }

  static bool IsPlainText(const model::MimePart& part) {
    const std::string& type = part.contentType;
    return type == "text/plain" || type == "text" || (type.empty() && part.name.empty());
  }

  // A plain text part's text: its own bytes when they need no decoding,
  // else decoded into `decoded`.
  static std::string_view PlainText(const model::MimePart& part, std::string& decoded) {
    if (part.decoded.empty()) return part.text;
    decoded = parse::PartText(part);
    return decoded;
  }

  // The footer that a list server appended: to the text of the message's
  // last plain text part.
  void NoteListFooter(const model::MailMessage& message) {
    std::string decoded;
    std::string_view text;
    if (message.parts.empty()) text = message.bodyText;
    for (auto part = message.parts.rbegin(); part != message.parts.rend() && text.empty(); ++part)
      if (IsPlainText(*part)) text = PlainText(*part, decoded);
    listFooter_ = text.substr(ListFooterStart(text));
  }

  // A link of the list's footer (to its archive and subscription page) is
  // the same on all of its mail.
  bool InListFooter(std::string_view url) const {
    return !listFooter_.empty() && listFooter_.find(url) != std::string::npos;
  }

  void PartText(const model::MimePart& part) {
    if (Full()) return;
    const std::string& type = part.contentType;
    if (type == "text/html") {
      // Only the text: the words of the markup (tag and attribute names,
      // colours, sizes) say "HTML" dozens of times over, and newsletters
      // that people asked for are HTML as much as junk is.
      Words("", parse::DecodeEntities(parse::HtmlToText(parse::PartText(part)).text));
    } else if (type == "message/rfc822") {
      Words("", parse::HtmlToText(parse::PartText(part)).text);
    } else if (IsPlainText(part)) {
      std::string decoded;
      Words("", PlainText(part, decoded));
    }
  }

  Sink& sink_;
  size_t made_ = 0;
  bool listMail_ = false;
  std::string listFooter_;  // of list mail
};

}  // namespace

TokenHash HashToken(std::string_view text) { return HashMore(kFnvOffset, text); }

namespace {

// Sorts token hashes, which are spread evenly: one pass deals them out by
// their top byte, and only each heap of a few is sorted. One sort of them
// all spent most of its time in mispredicted comparisons.
void SortHashes(std::vector<TokenHash>& hashes) {
  constexpr int kShift = 56;
  std::array<size_t, 257> heapStart{};
  for (TokenHash hash : hashes) ++heapStart[(hash >> kShift) + 1];
  for (size_t heap = 1; heap < heapStart.size(); ++heap) heapStart[heap] += heapStart[heap - 1];
  std::array<size_t, 256> next;
  std::copy(heapStart.begin(), heapStart.end() - 1, next.begin());
  std::vector<TokenHash> dealt(hashes.size());
  for (TokenHash hash : hashes) dealt[next[hash >> kShift]++] = hash;
  for (size_t heap = 0; heap + 1 < heapStart.size(); ++heap)
    std::sort(dealt.begin() + static_cast<ptrdiff_t>(heapStart[heap]),
              dealt.begin() + static_cast<ptrdiff_t>(heapStart[heap + 1]));
  hashes.swap(dealt);
}

MessageWords Tokenize(const model::MailMessage& message, bool pairing) {
  HashSink sink(pairing);
  TokenWalker<HashSink> walker(sink);
  walker.Walk(message);
  sink.words.listMail = walker.listMail();
  std::vector<TokenHash>& tokens = sink.words.tokens;
  SortHashes(tokens);
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return std::move(sink.words);
}

}  // namespace

MessageWords TokenizeMessage(const model::MailMessage& message) { return Tokenize(message, true); }

std::vector<TokenHash> MessageTokens(const model::MailMessage& message) {
  return std::move(Tokenize(message, false).tokens);
}

std::vector<std::string> MessageTokenTexts(const model::MailMessage& message) {
  TextSink sink;
  TokenWalker<TextSink>(sink).Walk(message);
  return std::move(sink.tokens);
}

namespace {

// The token a walk makes of `text` under `prefix`.
TokenHash PrefixedToken(std::string_view prefix, std::string_view text) {
  return HashMore(HashMore(kFnvOffset, prefix), text.substr(0, kMaxTokenLength));
}

}  // namespace

std::optional<TokenHash> SenderDomainToken(const model::MailMessage& message) {
  const std::string_view domain = DomainOf(message.fromAddress);
  if (domain.empty()) return std::nullopt;
  return PrefixedToken(kSenderDomainPrefix, domain);
}

TokenHash LinkToken(std::string_view normalisedUrl) { return PrefixedToken("link:", normalisedUrl); }

}  // namespace sorvane::filter
