// libFuzzer target: the settings file and misc.cfg on any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/MiscConfig.h"
#include "store/SettingsFile.h"
#include "store/UiSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane::store;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SettingsFile file;
  file.Parse(bytes);
  AppConfig config;
  ApplySettings(file, config);
  // Whatever was understood is written so that it reads back the same.
  const std::string written = file.Format();
  SettingsFile again;
  again.Parse(written);
  if (again.Format() != written) std::abort();
  StoreSettings(config, again);

  MiscConfig misc;
  ReadMiscConfig(bytes, misc);
  if (!misc.bannerPixels.empty() && misc.bannerPixels.size() != kBannerBytes) std::abort();
  return 0;
}
