// libFuzzer target: sorvane.cfg's reader and writer on any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane::store;
  AppConfig config;
  ConfigFileLists lists;
  ReadConfigFile(std::string_view(reinterpret_cast<const char*>(data), size), config, lists);
  const std::string written = FormatConfigFile(config, lists);
  // What the writer made reads back to the same numbers (the keys before
  // the first text value, which garbage may fill with anything). The
  // quarantine suffix sits at a fixed place that only one digit fits.
  const bool oneDigit = config.quarantine >= 0 && config.quarantine <= 9;
  AppConfig again;
  ConfigFileLists relisted;
  ReadConfigFile(written, again, relisted);
  if (again.checkMail != config.checkMail || again.quarantine != config.quarantine ||
      (oneDigit && again.skipVirusQuarantine != config.skipVirusQuarantine) ||
      again.quarantineDays != config.quarantineDays)
    std::abort();
  return 0;
}
