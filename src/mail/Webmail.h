#pragma once

namespace sorvane::mail {

// Accounts whose user name holds this domain are read through the local
// webmail proxy, which adds 31 bytes to every listed size.
inline constexpr const char* kWebmailDomain = "hotmail.com";
inline constexpr const char* kWebmailProxyHost = "127.0.0.1";
inline constexpr int kWebmailProxyPort = 45012;
inline constexpr int kWebmailSizeSurplus = 31;

}  // namespace sorvane::mail
