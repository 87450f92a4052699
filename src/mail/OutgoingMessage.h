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
  // Sent as it stands: a text from a POP3 transfer still carries the
  // server's dot-stuffing, and composed lines are stuffed by their composer.
  std::string text;
  // A restore: the quarantine copy whose index entry is marked "Restored".
  std::string quarantinePath;
};

}  // namespace sorvane::mail
