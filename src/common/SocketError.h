#pragma once

#include <cerrno>

namespace sorvane::common {

// Socket error codes reported by transports. They are the platform's errno
// values, so the error reporter can add the system's text for each one.
namespace socket_error {
inline constexpr int kWouldBlock = EWOULDBLOCK;
inline constexpr int kConnectionReset = ECONNRESET;
inline constexpr int kConnectionAborted = ECONNABORTED;
inline constexpr int kInvalidArgument = EINVAL;
inline constexpr int kConnectionRefused = ECONNREFUSED;
inline constexpr int kTimedOut = ETIMEDOUT;
// The server's name has no address. A failed name look-up has no errno
// value: this code lies above every errno, and a report made with it
// carries the transport's text instead of a number (FormatErrorText).
inline constexpr int kHostNotFound = 0x10000;
inline constexpr int kNotConnected = ENOTCONN;
// TLS failures (handshake, certificate, refused STARTTLS); the transport's
// ErrorText() names the reason.
inline constexpr int kTlsFailure = EPROTO;
}  // namespace socket_error

}  // namespace sorvane::common
