#pragma once

#include <string>

#include "model/MimePart.h"
#include "parse/Decoders.h"

namespace sorvane::parse {

// A part's content as text: its decoded bytes when it was decoded (up to a
// NUL, as text), else its text.
inline std::string PartText(const model::MimePart& part) {
  return part.decoded.empty() ? part.text : CutAtNul(part.decoded);
}

// Appends a part's name to a ", "-separated list.
inline void AddName(std::string& names, const std::string& name) {
  if (name.empty()) return;
  if (!names.empty()) names += ", ";
  names += name;
}

inline constexpr const char* kAttachmentsLabel = "\r\n\r\nAttachment(s):";

}  // namespace sorvane::parse
