#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/MailMessage.h"

namespace sorvane::filter {

// The learning filter's view of a message: the words it is made of, each
// with a prefix that says where it was found ("subj:", "from:", "hdr:to:",
// "rcvd:", "url:", ... and none for the text), ASCII letters folded
// to lower case.
//
// What is taken, in this order (so that the cap below cuts the text first):
// the subject; the sender's address, domain and display name; the
// recipients; the values of a few header fields (the host names and
// addresses of the Received lines); each link whole (normalised, as the URL
// list keeps it) and word by word; the parts' content types, character sets
// and attachment names; the text of the text parts and of the HTML parts
// (without their markup). Of list mail (ListMail.h) the Received lines of
// the list's own hops and the links of its footer are left out.
//
// A word is a run of letters, digits and 8-bit bytes, joined across "-",
// ".", "'", "_" and "@" that stand between two of them, with a leading "$".
// Words shorter than kMinWordLength are left out; a word longer than
// kMaxWordLength becomes a token that says only its first byte and its
// length in tens ("skip:x 40"), as long runs of encoded or foreign text are
// a sign in themselves.

// Bounds on the work for one message, whatever its size.
inline constexpr size_t kMaxTokensPerMessage = 12000;  // tokens made; the rest of the message is not read
inline constexpr size_t kMinWordLength = 3;
inline constexpr size_t kMaxWordLength = 30;
inline constexpr size_t kMaxHeaderBytes = 65536;  // of the header text read
inline constexpr size_t kMaxTokenLength = 200;    // a whole field taken as one token (a link, an address) is cut

// A token's identity in the filter's memory and its database: a 64-bit hash
// of its text (FNV-1a). It never changes, as stored counts rely on it.
using TokenHash = uint64_t;
TokenHash HashToken(std::string_view text);

// A pair of words of the subject or the text that stand next to each other
// or one apart, with how far apart: for the model (LinearModel.h), which
// then reads "free software" apart from "free money". Kept with a lesson, so
// in 32 bits.
using WordPairHash = uint32_t;
inline constexpr size_t kMaxPairedWords = 1000;  // of the subject and the text, in order
inline constexpr size_t kPairReach = 2;          // a word pairs with the next this many

// A message's tokens, distinct and sorted, and its word pairs in the order
// made, repeats included (the model drops them; sorting cost a twentieth of
// classifying a message).
struct MessageWords {
  std::vector<TokenHash> tokens;
  std::vector<WordPairHash> pairs;
  bool listMail = false;  // ListMail.h
};
// Of a message with its headers parsed and body analysed.
MessageWords TokenizeMessage(const model::MailMessage& message);
// Its tokens alone, without the work of pairing its words.
std::vector<TokenHash> MessageTokens(const model::MailMessage& message);

// The tokens as text, in the order made, repeats included: for tests and
// for looking at what the filter sees.
std::vector<std::string> MessageTokenTexts(const model::MailMessage& message);

// The token of the sender's domain ("fromdom:"), which a lesson counts;
// none when the sender has no domain.
std::optional<TokenHash> SenderDomainToken(const model::MailMessage& message);

// The token of a normalised link; a message's links are taken under it.
TokenHash LinkToken(std::string_view normalisedUrl);

}  // namespace sorvane::filter
