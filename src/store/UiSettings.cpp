/*
 * Maps the application configuration to named values of the settings file and back, and loads or
 * saves that file with error reporting. ApplySettings reads each value into the config only when
 * it is present and not too long, so the config keeps its own fields for the rest; it also checks
 * the window size, counts tutorial starts and converts column widths of the older layout.
 * StoreSettings writes every value, zeroing the first two column widths first. On load a missing
 * file is returned without a report; other failures are reported with the system's reason and the
 * absolute path.
 */
#include "store/UiSettings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace sorvane::store {
namespace {

constexpr size_t kTextCapacity = 1024;
constexpr int32_t kTutorialDone = 99;
constexpr int32_t kTutorialStarts = 3;
constexpr int32_t kMinimumWindowHeight = 200;
constexpr int32_t kMinimumWindowWidth = 300;

const char* const kRightsMessage =
    "Insufficient rights to open Sorvane registry key!\nChange user rights of service user.\n";
const char* const kOpenMessage = "Unable to open Sorvane registry key.";

// Little-endian 32-bit numbers, as the values are stored.
void ToBytes(const int32_t* values, size_t count, unsigned char* bytes) {
  for (size_t i = 0; i < count; ++i) {
    const auto bits = static_cast<uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
}

void FromBytes(const unsigned char* bytes, size_t count, int32_t* values) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
    values[i] = static_cast<int32_t>(bits);
  }
}

// Reads a binary value into `count` numbers: a shorter value fills only the
// bytes it has, a longer one is not read at all.
bool ReadNumbers(const SettingsFile& file, const char* name, int32_t* values, size_t count) {
  const auto value = file.Get(name);
  if (!value || value->size() > count * 4) return false;
  std::vector<unsigned char> bytes(count * 4);
  ToBytes(values, count, bytes.data());
  // The current values were laid into the buffer first, so a short value replaces only its leading
  // bytes: a 2-byte value 10 00 over 0x12345678 gives 0x12340010.
  std::memcpy(bytes.data(), value->data(), value->size());
  FromBytes(bytes.data(), count, values);
  return true;
}

bool ReadNumber(const SettingsFile& file, const char* name, int32_t& value) {
  return ReadNumbers(file, name, &value, 1);
}

// A text value up to its first NUL; one longer than the field is not read.
bool ReadText(const SettingsFile& file, const char* name, std::string& text) {
  const auto value = file.Get(name);
  if (!value || value->size() > kTextCapacity) return false;
  // With no NUL, find gives npos and substr keeps the whole value.
  text = value->substr(0, value->find('\0'));
  return true;
}

void StoreNumbers(SettingsFile& file, const char* name, const int32_t* values, size_t count) {
  std::string bytes(count * 4, '\0');
  ToBytes(values, count, reinterpret_cast<unsigned char*>(bytes.data()));
  file.SetBinary(name, bytes);
}

// The texts stay the program's own; the system's reason says which file
// could not be read or written, and where.
void ReportOpenFailure(common::ErrorReporter& errors, int error, const std::string& path, bool writing) {
  std::error_code ignored;
  // The error_code overload of absolute gives an empty path on failure, and the error is dropped.
  const std::string where = std::filesystem::absolute(path, ignored).string();
  const std::string detail =
      std::string(std::strerror(error)) + ": cannot " + (writing ? "write " : "read ") + where;
  // Permission errors get the rights message, and every other error gets the general one.
  errors.ReportError(error == EACCES || error == EPERM ? kRightsMessage : kOpenMessage, error, detail);
}

}  // namespace

void ApplySettings(const SettingsFile& file, AppConfig& config) {
  // left starts at -1 instead of its current value, so without a stored WindowInfo it is -1 while
  // the other three keep the config's values.
  int32_t window[4] = {-1, config.windowInfo.top, config.windowInfo.right, config.windowInfo.bottom};
  ReadNumbers(file, "WindowInfo", window, 4);
  config.windowInfo = {window[0], window[1], window[2], window[3]};
  WindowRect& rect = config.windowInfo;
  // -1 in left marks no usable position; the 64-bit subtraction cannot overflow. E.g. left 0 and
  // right 250 is under 300 wide, so left becomes -1.
  if (rect.left != -1 && (static_cast<int64_t>(rect.bottom) - rect.top < kMinimumWindowHeight ||
                          static_cast<int64_t>(rect.right) - rect.left < kMinimumWindowWidth))
    rect.left = -1;

  ReadNumber(file, "WindowMaximized", config.windowMaximized);
  ReadText(file, "emailClient", config.emailClient);
  // The default sound is used only when the value is missing or too long and no sound was set
  // before.
  if (!ReadText(file, "NotifySound", config.notifySound) && config.notifySound.empty())
    config.notifySound = "notify.wav";
  ReadText(file, "FromName", config.fromName);
  ReadText(file, "FromAddress", config.fromAddress);
  ReadText(file, "TrustedCertificates", config.trustedCertificates);

  ReadNumber(file, "Tutorial", config.tutorial);
  config.tutCount = 0;
  // Unless the tutorial is done, every load counts one more start; e.g. a stored TutCount of 3
  // becomes 4, more than 3 starts, so the tutorial is marked done and the count reset.
  if (config.tutorial != kTutorialDone) {
    config.tutorial = 0;
    ReadNumber(file, "TutCount", config.tutCount);
    if (++config.tutCount > kTutorialStarts) {
      config.tutorial = kTutorialDone;
      config.tutCount = 0;
    }
  }

  ReadNumber(file, "DoNotShowExit", config.doNotShowExit);
  ReadNumber(file, "ShowSimple", config.showSimple);

  auto& widths = config.colWidths;
  // A nonzero second width marks the earlier layout, since StoreSettings writes zero there. Widths
  // from index 1 move up one place and the second takes the first's width, e.g. 50,80,90,70
  // becomes 50,50,80,90; the last old width drops out.
  if (ReadNumbers(file, "ColWidths", widths.data(), widths.size()) && widths[1] != 0) {
    // The earlier layout had one column fewer after the first.
    for (size_t i = widths.size() - 1; i > 1; --i) widths[i] = widths[i - 1];
    widths[1] = widths[0];
  }
  ReadNumber(file, "MessageListHeight", config.messageListHeight);
  ReadNumber(file, "MessageCache", config.messageCache);
}

void StoreSettings(AppConfig& config, SettingsFile& file) {
  const WindowRect& rect = config.windowInfo;
  const int32_t window[4] = {rect.left, rect.top, rect.right, rect.bottom};
  StoreNumbers(file, "WindowInfo", window, 4);
  file.SetNumber("WindowMaximized", config.windowMaximized);
  file.SetText("emailClient", config.emailClient);
  file.SetText("NotifySound", config.notifySound);
  file.SetText("FromName", config.fromName);
  file.SetText("FromAddress", config.fromAddress);
  file.SetText("TrustedCertificates", config.trustedCertificates);
  file.SetNumber("Tutorial", config.tutorial);
  file.SetNumber("TutCount", config.tutCount);
  file.SetNumber("DoNotShowExit", config.doNotShowExit);
  file.SetNumber("ShowSimple", config.showSimple);
  // The first two widths are zeroed in the config itself, and the zero second width is what
  // ApplySettings tests for the layout.
  config.colWidths[0] = 0;
  config.colWidths[1] = 0;
  StoreNumbers(file, "ColWidths", config.colWidths.data(), config.colWidths.size());
  file.SetNumber("MessageListHeight", config.messageListHeight);
  file.SetNumber("MessageCache", config.messageCache);
}

int LoadSettings(AppConfig& config, common::ErrorReporter& errors, const std::string& path) {
  SettingsFile file;
  const int error = file.Load(path);
  // A missing file is not reported: the config keeps its values and the caller gets ENOENT.
  if (error == ENOENT) return error;
  if (error != 0) {
    ReportOpenFailure(errors, error, path, false);
    return error;
  }
  ApplySettings(file, config);
  return 0;
}

bool SaveSettings(AppConfig& config, common::ErrorReporter& errors, const std::string& path,
                  const BeforeReplace& beforeReplace) {
  SettingsFile file;
  // Starts from an empty settings file, so only the values written by StoreSettings are saved, and
  // any other names in the existing file are lost when it is replaced.
  StoreSettings(config, file);
  const int error = file.Save(path, beforeReplace);
  if (error != 0) ReportOpenFailure(errors, error, path, true);
  return error == 0;
}

}  // namespace sorvane::store
