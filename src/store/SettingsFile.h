#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/FileIo.h"

namespace sorvane::store {

inline constexpr const char* kSettingsFileName = "settings.cfg";

// The settings file of the data folder, which holds what a registry key
// would: named values of bytes, each marked as text or binary. One value a
// line, CR LF after each:
//   NotifySound="notify.wav"        text, with \\ \" \r \n \t \xHH escapes
//   WindowInfo=hex:ffffffff00000000 binary, two hex digits a byte
// Numbers are 4-byte little-endian binary values. Lines of any other form
// are ignored; of two lines with one name the last counts.
class SettingsFile {
 public:
  // Reads the file: 0, or the error number (ENOENT when there is none yet).
  int Load(const std::string& path);
  // Replaces the file (atomically): 0, or the error number.
  int Save(const std::string& path, const BeforeReplace& beforeReplace = {}) const;

  void Parse(std::string_view bytes);
  std::string Format() const;

  // A value's bytes whatever its kind; none when it is missing.
  std::optional<std::string> Get(std::string_view name) const;
  void SetText(std::string_view name, std::string_view text);
  void SetBinary(std::string_view name, std::string_view bytes);
  void SetNumber(std::string_view name, int32_t value);
  bool empty() const { return values_.empty(); }

 private:
  struct Value {
    std::string name;
    bool binary = false;
    std::string bytes;
  };
  void Set(std::string_view name, bool binary, std::string_view bytes);

  std::vector<Value> values_;
};

}  // namespace sorvane::store
