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
inline constexpr int kHostNotFound = EHOSTUNREACH;
inline constexpr int kNotConnected = ENOTCONN;
// TLS failures (handshake, certificate, refused STARTTLS); the transport's
// ErrorText() names the reason.
inline constexpr int kTlsFailure = EPROTO;
}  // namespace socket_error

}  // namespace sorvane::common
