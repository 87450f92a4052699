#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/AddressEntry.h"
#include "model/MailMessage.h"

namespace sorvane::parse {

// The steps of AnalyzeBody, apart for testing.

// Every link in `text` that starts with "http:" or "www." and ends before a
// LF, blank, double quote, "<" or ">", put at the front of `urls` in the
// order found (so the last one found is first). A link running to the end of
// the text is not taken. Collection stops at kMaxLinks links or once the
// links hold kMaxLinkText bytes.
inline constexpr size_t kMaxLinks = 1000;
inline constexpr size_t kMaxLinkText = 256 * 1024;
void CollectLinks(std::string_view text, std::vector<model::AddressEntry>& urls);

// `text` without its tags ("<" to ">"; an unclosed "<" keeps the rest), and
// in `lineCount` the LFs outside tags that are not followed by another LF.
std::string RemoveMarkup(std::string_view text, int& lineCount);

// The body checksum over message.workText; sets checksum, checkText and
// attachmentName.
void ComputeBodyChecksum(model::MailMessage& message, int lineCount);

}  // namespace sorvane::parse
