#pragma once

#include <string>
#include <string_view>

namespace sorvane::mail {

// The file name of a message's quarantine copy: its unique id with each of
// < " ' > + / { } ( ) % & ! \ @ * : ; ? ^ ` replaced by "Z"; an empty
// result is "1". A server's id is not trusted beyond that: control bytes
// also become "Z", a name made only of dots gets "Z" for each dot, and the
// name is cut to kMaxNameLength bytes, so it always names a plain file in
// the folder.
std::string QuarantineFileName(std::string_view uid);

// folder + "/" + name (no doubled slash); the name alone for an empty folder.
std::string JoinPath(const std::string& folder, const std::string& name);

inline constexpr size_t kMaxNameLength = 200;

}  // namespace sorvane::mail
