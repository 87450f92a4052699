#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace sorvane::store {

// The main window's saved rectangle; left -1 means "no saved placement".
struct WindowRect {
  int32_t left = -1;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

inline constexpr int kColumnCount = 25;

// The application's settings, each at the value it has when its source is
// missing. The first group lives in sorvane.cfg (the DNSBL zones, the
// inactive dictionaries and the accounts are kept by their owners), the
// second in the settings file (one value each, same names), the last in
// misc.cfg or nowhere.
struct AppConfig {
  // sorvane.cfg
  int32_t checkMail = 0;  // minutes between automatic checks; 0 = none
  int32_t quarantine = 1;
  int32_t skipVirusQuarantine = 1;  // stored as a "-" after the Quarantine value when 0
  int32_t quarantineDays = 7;
  std::string quarantinePath = "Quarantine";
  std::string smtpServer;
  int32_t authenticate = 0;
  std::string authLogin;
  std::string authPasswd;  // clear text in memory, scrambled in the file
  int32_t autoDelete = 0;
  int32_t showTextOnly = 0;
  int32_t learningFilter = 1;  // the learning filter judges messages (it learns either way)

  // Settings file ("WindowInfo", "WindowMaximized", ...)
  WindowRect windowInfo;
  int32_t windowMaximized = 0;
  std::string emailClient;
  std::string notifySound = "notify.wav";  // "" = no sound; "notify.wav" only when the value is missing
  std::string fromName;
  std::string fromAddress;
  int32_t tutorial = 0;  // 99 = no longer offered
  int32_t tutCount = 0;
  int32_t doNotShowExit = 0;
  int32_t showSimple = 1;
  std::array<int32_t, kColumnCount> colWidths = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t messageListHeight = 200;
  // Records are kept in the message cache between runs (1) or fetched
  // afresh every run (0). Kept here rather than in sorvane.cfg, whose keys
  // are fixed: a reader of the settings file passes over a value it does
  // not know.
  int32_t messageCache = 1;
  // A PEM file of certificate authorities trusted for POP3 and SMTP over
  // TLS besides the system's; "" for none.
  std::string trustedCertificates;

  // Not stored: the desktop's mail program, found at start-up.
  std::string defaultMailClient;
  // Not stored: the files that existed but could not be read at the last
  // LoadAll. SaveAll never replaces them, so what they hold is not lost.
  std::set<std::string> unreadableFiles;
  // Not stored: the password vault's keys of the accounts and the SMTP login
  // as sorvane.cfg had them at the last LoadAll or SaveAll. A key no longer
  // in use at the next SaveAll has its password removed from the vault.
  std::set<std::string> passwordKeys;
};

}  // namespace sorvane::store
