/*
 * Parses misc.cfg line by line with LineReader. The second line may replace the default sponsor
 * address. A non-empty third line lets the remaining bytes become banner pixels, which
 * BannerPixelsForDepth narrows for a 16-bit bitmap.
 */
#include "store/MiscConfig.h"

#include <algorithm>

#include "common/TextUtil.h"
#include "parse/Decoders.h"
#include "store/FileIo.h"
#include "store/LineReader.h"

namespace sorvane::store {
namespace {

constexpr size_t kLineLength = 1023;

bool IsWebAddress(const std::string& text) {
  return common::StartsWithNoCase(text, "http://") || common::StartsWithNoCase(text, "https://");
}

}  // namespace

void ReadMiscConfig(std::string_view bytes, MiscConfig& misc) {
  LineReader reader(bytes);
  std::string line;
  reader.Next(line, kLineLength);  // line 1
  reader.Next(line, kLineLength);  // line 2
  if (!line.empty()) {
    std::string address = parse::CutAtNul(parse::DecodeBase64(common::Trimmed(line)));
    // An address that holds a CR or LF, or that is not http or https, is refused, and the default
    // stays.
    if (IsWebAddress(address) && address.find_first_of("\r\n") == std::string::npos)
      misc.sponsorUrl = std::move(address);
  }
  reader.Next(line, kLineLength);  // line 3: marks whether pixel data follow
  if (common::Trimmed(line).empty()) return;

  // The pixels start just past the third line; a shorter rest leaves the tail zero, a longer one
  // is cut at kBannerBytes.
  const std::string_view rest = bytes.substr(reader.position());
  misc.bannerPixels.assign(kBannerBytes, 0);
  std::copy_n(rest.begin(), std::min(rest.size(), kBannerBytes), misc.bannerPixels.begin());
}

void LoadMiscConfig(MiscConfig& misc, const std::string& path) {
  std::string bytes;
  if (ReadWholeFile(path, bytes) == 0) ReadMiscConfig(bytes, misc);
}

std::vector<uint8_t> BannerPixelsForDepth(const std::vector<uint8_t>& pixels, int bitsPerPixel) {
  if (bitsPerPixel == 32) return pixels;
  if (bitsPerPixel != 16) return {};
  std::vector<uint8_t> out(pixels.size(), 0);
  // For example, 8 bytes give out[0..3] = bytes 0, 2, 4, 6 and out[4..7] zero.
  for (size_t i = 0; 2 * i < pixels.size(); ++i) out[i] = pixels[2 * i];
  return out;
}

}  // namespace sorvane::store
