#pragma once

#include <cstddef>
#include <string_view>

namespace sorvane::filter {

// What a mailing list adds to the mail it passes on, as the learning filter
// sees it.
//
// A list server relays its junk as it relays its good mail: the hops from
// the list server to the reader and the footer the server appends are the
// same on both. Counted as clues of their own they outweigh the words of the
// message, and junk posted to a list passes as the list's mail.

// The hops of list mail that are read: the first ones (the lowest Received
// fields), from the poster to the list, and the last one, into the reader's
// mailbox; those between are the list's own. The reader's hop is on all of
// the reader's mail: left out of list mail only, it would lean junk and
// count against the reader's other good mail.
inline constexpr size_t kListOriginHops = 2;
inline constexpr size_t kReaderHops = 1;
// A list footer: a delimiter line ("-- " or one starting with "___") in the
// last kMaxListFooterBytes of a text, with at most kMaxListFooterLines
// non-empty lines after it.
inline constexpr size_t kMaxListFooterLines = 5;
inline constexpr size_t kMaxListFooterBytes = 1000;

// Whether the header text (of a whole message) holds a field that a list
// server adds: List-Id, List-Post, X-BeenThere, Mailing-List or
// X-Mailman-Version. List-Unsubscribe alone is not one: newsletters come
// with it straight from their senders.
bool IsListMail(std::string_view headerText);
// Whether a header field of that name (any case) is one of those.
bool IsListField(std::string_view fieldName);

// Where the footer of a list starts in a text (at its delimiter line);
// text.size() when it has none.
size_t ListFooterStart(std::string_view text);

}  // namespace sorvane::filter
