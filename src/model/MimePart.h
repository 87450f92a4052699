#pragma once

#include <cstdint>
#include <string>

namespace sorvane::model {

// One MIME part of a message body.
struct MimePart {
  std::string text;           // raw piece; after decoding only its body
  int32_t decodedLength = 0;  // raw length, then the decoded byte count
  std::string contentType;    // lower case, without parameters
  std::string headers;        // the part's header lines, each ending in LF
  std::string name;           // attachment name, empty for other parts
  std::string encoding;       // transfer encoding, upper case
  std::string decoded;        // decoded bytes of a Base64 or quoted-printable part
};

}  // namespace sorvane::model
