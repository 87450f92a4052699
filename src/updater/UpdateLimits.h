#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane::updater {

// Bounds on what an update server sends, so that neither a hostile server
// nor anyone on the path can exhaust memory or fill the disk. Over a bound
// the update check ends with a message and nothing is installed.

// The listing's bytes, kept whole until its signature has been checked.
inline constexpr std::size_t kMaxListingBytes = 1 << 20;
// The listing's lines, ignored ones included.
inline constexpr std::size_t kMaxListingLines = 10000;
// One listed file.
inline constexpr std::int32_t kMaxFileSize = 256 << 20;
// All listed files together.
inline constexpr std::int64_t kMaxListedBytes = std::int64_t{1} << 30;

// An Ed25519 signature: exactly this many raw bytes.
inline constexpr std::size_t kSignatureSize = 64;

}  // namespace sorvane::updater
