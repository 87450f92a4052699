#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::store {

inline constexpr const char* kMiscConfigFileName = "misc.cfg";
inline constexpr size_t kBannerBytes = 20480;
inline constexpr const char* kDefaultSponsorUrl = "https://www.example.com/sorvane-voravovi/";

// What misc.cfg supplies: the address of the "Go to Sponsor's Web Site"
// button and the banner's pixel data.
struct MiscConfig {
  std::string sponsorUrl = kDefaultSponsorUrl;
  // kBannerBytes bytes of 32-bit pixels (the file's bytes, zero-filled), or
  // empty: the banner keeps its built-in pixels.
  std::vector<uint8_t> bannerPixels;
};

// Reads misc.cfg's bytes: line 1 is ignored; line 2, when not empty, is the
// sponsor address in Base64 (taken only when it decodes to an http or https
// address, the only kind the button may open); line 3 is read and not used,
// and when it is empty the file ends there; the rest, up to kBannerBytes,
// is the banner's pixel data.
void ReadMiscConfig(std::string_view bytes, MiscConfig& misc);

// Reads misc.cfg at `path`; a missing or unreadable file changes nothing.
void LoadMiscConfig(MiscConfig& misc, const std::string& path = kMiscConfigFileName);

// The banner data for a bitmap of the given colour depth: as it is for 32
// bits per pixel; for 16 every second byte (the first half of the result
// counts, the rest is zero); empty for any other depth, which then keeps
// its built-in pixels.
std::vector<uint8_t> BannerPixelsForDepth(const std::vector<uint8_t>& pixels, int bitsPerPixel);

}  // namespace sorvane::store
