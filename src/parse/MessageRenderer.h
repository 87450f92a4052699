#pragma once

#include <string>

#include "model/MailMessage.h"

namespace sorvane::parse {

// The message as an HTML page for the message view: its HTML part, else its
// text parts (or body) between "<pre>" and "</pre>", then any forwarded
// message parts and the attachment names. Scripts are turned into comments,
// and the page cannot make a viewer fetch anything: it opens with a
// Content-Security-Policy that allows no remote content, and remote-loading
// attributes and elements are renamed so that they do nothing. The parts of
// a record whose analysis was released are split again for the page.
std::string RenderMessageHtml(const model::MailMessage& message);

// Writes RenderMessageHtml(message) to "message.html" in `folder` (through a
// temporary file renamed over it). Returns the file's full path, "" when it
// could not be written.
std::string WriteMessageHtml(const model::MailMessage& message, const std::string& folder);

// The message as plain text for the text-only view: text parts as they are,
// HTML parts without their markup, forwarded messages after "<p>", the
// attachment names; cut after 65536 characters ("..." follows); character
// entities and decimal references replaced by their Latin-1 bytes. Parts as
// for RenderMessageHtml.
std::string RenderMessageText(const model::MailMessage& message);

}  // namespace sorvane::parse
