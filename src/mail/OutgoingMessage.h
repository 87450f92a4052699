#pragma once

#include <string>

namespace sorvane::mail {

// Modes of a send: a restore (empty or "Restore") and the two user commands.
namespace send_mode {
inline constexpr const char* kRestore = "Restore";
inline constexpr const char* kForward = "Forward";
inline constexpr const char* kRedirect = "Redirect";
}  // namespace send_mode

// Whether a mode word means a restore.
inline bool IsRestoreMode(const std::string& mode) { return mode.empty() || mode == send_mode::kRestore; }

// One message to send: what an SMTP session reads of its record.
struct OutgoingMessage {
  // Both envelope addresses: the sender and the recipient are the same.
  std::string recipient;
  // The message itself, any line ends: the session sends it with CR LF
  // line ends and dot-stuffed.
  std::string text;
  // A restore: the quarantine copy whose index entry is marked "Restored".
  std::string quarantinePath;
};

}  // namespace sorvane::mail
