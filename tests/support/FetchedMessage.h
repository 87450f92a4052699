#pragma once

#include <string>

#include "model/ListStore.h"

namespace sorvane::test {

// Appends a record to the store's chain as the POP3 session leaves it after
// TOP: header lines, body lines, raw text, `hasHeaders`. `text` may use LF
// or CR LF line ends. The caller holds the store lock.
model::MailMessage& AddFetchedMessage(model::ListStore& store, const std::string& uid, const std::string& text,
                                      const std::string& account = "Home");

}  // namespace sorvane::test
