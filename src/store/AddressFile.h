#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "model/AddressList.h"

namespace sorvane::store {

// Called with each line a list file reader takes, trimmed.
using LineHandler = std::function<void(const std::string& line)>;
// Keeps a user interface alive during a long read; may be empty.
using Pump = std::function<void()>;

// friend.dat, contacts.dat, whitelist.dat (and URL.dat, whose lines the URL
// list takes apart): lines of at most 1023 bytes, each trimmed and handed
// on, empty ones too (the lists ignore them). `pump` runs after every
// `pumpEvery` lines.
void ReadTextLines(std::string_view bytes, const LineHandler& handle, const Pump& pump = {}, int pumpEvery = 10);

// friend.dat, contacts.dat, whitelist.dat, reject.dat: each entry's text and
// CR LF, from the head of the list; an empty list is a single blank.
std::string FormatAddressFile(const model::AddressList& list);

}  // namespace sorvane::store
