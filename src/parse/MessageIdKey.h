#pragma once

#include <string>

#include "model/MailMessage.h"

namespace sorvane::parse {

// The key by which the POP3 session recognises a message it has seen: the
// upper-cased header text from "MESSAGE-ID" up to the line end, or the whole
// upper-cased header text when there is none; "" for a null record.
std::string MessageIdKey(const model::MailMessage* message);

}  // namespace sorvane::parse
