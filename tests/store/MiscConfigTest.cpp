/*
 * Checks ReadMiscConfig, which decodes a sponsor address from Base64 on the second line and takes
 * banner bytes from after the third line, and BannerPixelsForDepth, which fits those bytes to a
 * bitmap depth.
 */
#include <gtest/gtest.h>

#include <string>

#include "parse/Decoders.h"
#include "store/MiscConfig.h"

namespace sorvane::store {
namespace {

std::string File(const std::string& line2, const std::string& line3, const std::string& rest = "") {
  // The first line is never read, so any text will do there.
  return "ignored first line\r\n" + line2 + "\r\n" + line3 + "\r\n" + rest;
}

TEST(MiscConfig, SponsorAddressComesFromTheSecondLine) {
  MiscConfig misc;
  // Spaces around the Base64 text must be trimmed before decoding.
  ReadMiscConfig(File("  " + parse::EncodeBase64("https://sponsor.example/x") + "  ", ""), misc);
  EXPECT_EQ(misc.sponsorUrl, "https://sponsor.example/x");
  EXPECT_TRUE(misc.bannerPixels.empty());  // an empty third line ends the file
}

TEST(MiscConfig, OnlyWebAddressesReplaceTheDefault) {
  // File, script, bare path and empty addresses all leave the default in place, as does an empty
  // file.
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", ""}) {
    MiscConfig misc;
    ReadMiscConfig(File(parse::EncodeBase64(address), ""), misc);
    EXPECT_EQ(misc.sponsorUrl, kDefaultSponsorUrl) << address;
  }
  MiscConfig empty;
  ReadMiscConfig("", empty);
  EXPECT_EQ(empty.sponsorUrl, kDefaultSponsorUrl);
}

TEST(MiscConfig, BannerDataFollowTheThirdLineZeroFilledAndCapped) {
  MiscConfig misc;
  // The third line's own text is not banner data: the three bytes after it are, and the rest is
  // zero-filled to kBannerBytes.
  ReadMiscConfig(File("", "eA==", "\x01\x02\x03"), misc);
  ASSERT_EQ(misc.bannerPixels.size(), kBannerBytes);
  EXPECT_EQ(misc.bannerPixels[0], 1);
  EXPECT_EQ(misc.bannerPixels[2], 3);
  EXPECT_EQ(misc.bannerPixels[3], 0);

  // Data longer than kBannerBytes is cut to that length.
  ReadMiscConfig(File("", "x", std::string(kBannerBytes + 100, '\x07')), misc);
  ASSERT_EQ(misc.bannerPixels.size(), kBannerBytes);
  EXPECT_EQ(misc.bannerPixels.back(), 7);
}

TEST(MiscConfig, BannerPixelsFitTheBitmapDepthOrAreNotUsed) {
  std::vector<uint8_t> pixels(kBannerBytes, 0);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(BannerPixelsForDepth(pixels, 32), pixels);
  // At depth 16 each output byte j is source byte 2j, so sixteen[1] is 2; the second half is zero.
  const std::vector<uint8_t> sixteen = BannerPixelsForDepth(pixels, 16);
  ASSERT_EQ(sixteen.size(), kBannerBytes);
  EXPECT_EQ(sixteen[1], 2);
  EXPECT_EQ(sixteen[kBannerBytes / 2 - 1], static_cast<uint8_t>(kBannerBytes - 2));
  EXPECT_EQ(sixteen[kBannerBytes / 2], 0);
  // A depth of 24 gets no banner at all.
  EXPECT_TRUE(BannerPixelsForDepth(pixels, 24).empty());
}

}  // namespace
}  // namespace sorvane::store
